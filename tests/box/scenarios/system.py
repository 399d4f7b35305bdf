"""Boot, crashes and hangs, the touch controller, the sandbox: the device as a system."""
from box import drop
from steps import (boot_to_shell, boot_unwatched, exposure, kill_shell, panel_shows_shell_not_login,
                   shell_ready_with_watchdog, shell_runs_with_groups, started_at, still_on_tty1_without_login,
                   tap_changes_screen, touch_controller_resets, type_on_usb_keyboard, wait_first_frame,
                   wait_serial_login, watch_only_shell, SETTINGS_BUTTON)

ORDER = 10


def boot(ctx):
    m = ctx.machine_for('boot')
    ctx.step('power on, watch the panel until the first frame')
    m.start()
    first, shot = wait_first_frame(ctx, m)
    drop(shot)
    ctx.step('only the shell on the panel after the first frame')
    watch_only_shell(ctx, m, 20)
    ctx.step('the serial console\'s login prompt')
    login = wait_serial_login(m)
    m.wait_agent()
    # The serial log has no times of its own: the guest's journal says when its getty started.
    getty = started_at(m, 'serial-getty@*')
    ready = started_at(m, 'tavra-shell.service')
    ctx.figure('first frame %.1f s after QEMU started; in the guest\'s clock the shell was ready at %s s '
               'and the serial console\'s login prompt came at %s s%s'
               % (first, ready or '?', getty or '?', '' if login else ' (no prompt seen)'))
    ctx.step('READY=1 and the watchdog armed')
    shell_ready_with_watchdog(m)
    ctx.step('no login prompt on the panel')
    panel_shows_shell_not_login(m)


def crash_and_hang(ctx):
    m = ctx.machine_for('crash')
    ctx.step('boot to the first frame')
    state = boot_to_shell(ctx, m, timeout=120)
    for signal in ('SEGV', 'STOP'):
        state = kill_shell(ctx, m, signal, state)
        watch_only_shell(ctx, m, 6, what='after the restart,')
    ctx.step('a USB keyboard types into nothing')
    type_on_usb_keyboard(m)
    watch_only_shell(ctx, m, 8, what='after typing on a USB keyboard,')
    still_on_tty1_without_login(m)


def touch_reset(ctx):
    m = ctx.machine_for('touch')
    ctx.step('boot to the first frame')
    boot_to_shell(ctx, m, timeout=120)
    watch_only_shell(ctx, m, 3)
    ctx.step('the touch controller resets (the uinput device goes and comes back)')
    touch_controller_resets(m)
    ctx.step('a tap on the settings button opens the settings')
    tap_changes_screen(m, SETTINGS_BUTTON)


def sandbox(ctx):
    m = ctx.machine_for('sandbox')
    ctx.step('boot')
    boot_unwatched(ctx, m)
    ctx.step('systemd-analyze security in the booted system')
    score, line = exposure(ctx, m)
    assert score < 2.0, line
    ctx.step('the unit\'s groups exist and the running shell has them')
    shell_runs_with_groups(m, ('input', 'render', 'video'))


SCENARIOS = {
    'boot': (boot, None),
    'crash': (crash_and_hang, None),
    'touch': (touch_reset, None),
    'sandbox': (sandbox, None),
}
