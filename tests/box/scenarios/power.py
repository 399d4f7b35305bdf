"""Reboot and shutdown from the power page, and the refusals the panel must tell."""
from steps import (block_shutdown, boot_to_shell, reboot_by_touch, refused, remove_polkit_rule,
                   restore_polkit_rule, shutdown_by_touch, tap_power_row, unblock_shutdown)

ORDER = 20


def power(ctx):
    m = ctx.machine_for('power')
    ctx.step('boot to the shell')
    boot_to_shell(ctx, m)
    reboot_by_touch(ctx, m)
    ctx.step('a block inhibitor holds the reboot back, and the panel says so')
    block_shutdown(m)
    tap_power_row(ctx, m, 'Reboot')
    refused(ctx, m, 'with a block inhibitor')
    unblock_shutdown(m)
    ctx.step('without the polkit rule the reboot is refused, and the panel says so')
    remove_polkit_rule(m)
    tap_power_row(ctx, m, 'Reboot')
    refused(ctx, m, 'without the polkit rule')
    restore_polkit_rule(m)
    ctx.step('Shutdown ends QEMU')
    shutdown_by_touch(ctx, m)


SCENARIOS = {
    'power': (power, None),
}
