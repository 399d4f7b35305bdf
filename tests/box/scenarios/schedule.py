"""The patient's schedule on a real system: a data partition that fills up, and a board whose
clock comes up days behind and is then set by the network's time."""
import json
import re
import time

from box import drop, look, ocr, screen_says, wait_unit
from steps import STATE, boot_to_shell

ORDER = 40

DAY_S = 86400
# The home screen's controls on the 1280x800 panel: the Weigh In button (the second main button)
# and the watch panel ("Watch Monitoring" and its status line).
WEIGH_IN_BUTTON = (389, 360)
WATCH_PANEL = (1130, 155)
# The dialogs' buttons, white on blue, which OCR does not read: the prompt's "Continue" and the
# start dialog's "Start".
PROMPT_CONTINUE = (640, 560)
DIALOG_START = (800, 560)
NOTICE_WORDS = ['tell your care team', 'could not be saved']


def guest_ms(m):
    return int(float(m.sh('date +%s.%N', timeout=30)) * 1000)


def restart_shell_with(m, members):
    """The shell stopped, the schedule file replaced by these members, the shell started again and
    drawing."""
    m.sh('systemctl stop tavra-shell.service', timeout=60)
    m.sh("printf '%%s' '%s' > %s && chown tavra:tavra %s && chmod 600 %s"
         % (json.dumps(members, separators=(',', ':')), STATE, STATE, STATE), timeout=30)
    m.sh('systemctl start tavra-shell.service', timeout=60)
    wait_unit(m, lambda s: s.get('ActiveState') == 'active', 120, 'the shell active again')
    deadline = time.monotonic() + 60
    while True:
        shot, kind = look(m, 'restarted')
        drop(shot)
        if kind == 'shell':
            break
        assert time.monotonic() < deadline, 'the restarted shell drew nothing'
        time.sleep(0.5)
    time.sleep(3)


def stored(m):
    return json.loads(m.sh('cat %s' % STATE, timeout=30))


def confirm_weigh_in(ctx, m):
    """Weigh In, then the prompt's "Continue"."""
    m.tap(*WEIGH_IN_BUTTON)
    png, words = screen_says(m, ['step on scale'], 20)
    assert png, 'no "Step on Scale" prompt after tapping Weigh In: %s' % words[:300]
    m.tap(*PROMPT_CONTINUE)
    deadline = time.monotonic() + 20
    while screen_says(m, ['step on scale'], 1)[0]:
        assert time.monotonic() < deadline, 'the prompt stayed after "Continue"'
        time.sleep(1)


def weigh_in_lit(m):
    """Whether the Weigh In button shows its green fill (it pulses: any of a few looks)."""
    for _ in range(6):
        shot, _ = look(m, 'weigh')
        r, g, b = shot.pixel(WEIGH_IN_BUTTON[0] - 80, WEIGH_IN_BUTTON[1] + 60)
        drop(shot)
        if g > 120 and g > r + 50 and g > b + 50:
            return True
        time.sleep(0.4)
    return False


def full_disk(ctx):
    m = ctx.machine_for('full-disk')
    ctx.step('boot to the shell')
    boot_to_shell(ctx, m)
    ctx.step('a 64 KiB file system on the state directory, the weigh-in due')
    m.sh('systemctl stop tavra-shell.service', timeout=60)
    m.sh('mount -t tmpfs -o size=64k,mode=0700 tavra-state /var/lib/tavra-shell && '
         'chown tavra:tavra /var/lib/tavra-shell', timeout=30)
    restart_shell_with(m, {'measure_weight_at': guest_ms(m) - 60000})
    png, _ = screen_says(m, NOTICE_WORDS, 3)
    assert not png, 'the notice shows before any save failed (%s)' % png
    ctx.step('the partition fills up; the weigh-in is confirmed by touch')
    m.sh('dd if=/dev/zero of=/var/lib/tavra-shell/filler bs=4k 2>/dev/null; true', timeout=60)
    before = stored(m)
    confirm_weigh_in(ctx, m)
    ctx.step('the home screen says the schedule was not saved')
    png, words = screen_says(m, NOTICE_WORDS, 20)
    assert png, 'no notice after a failed save; the panel read: %s' % words[:300]
    ctx.figure('full disk: the notice shows (%s)' % png)
    assert stored(m) == before, 'the file changed on a full disk: %s' % stored(m)
    ctx.step('space comes back: the next schedule poll saves, and the notice goes')
    m.sh('rm -f /var/lib/tavra-shell/filler', timeout=30)
    freed = time.monotonic()
    deadline = freed + 75
    while True:
        shot, _ = look(m, 'notice')
        png = shot.save_png(shot.path[:-4] + '.png')
        words = ' '.join(ocr(png).split())
        drop(shot)
        if not any(phrase in words for phrase in NOTICE_WORDS):
            break
        assert time.monotonic() < deadline, 'the notice stayed after space came back (%s)' % png
        time.sleep(2)
    ctx.figure('full disk: the notice went %.0f s after space came back' % (time.monotonic() - freed))
    now = stored(m)
    assert now.get('measure_weight_at', 0) > guest_ms(m) + 3 * DAY_S * 1000, \
        'the confirmed weigh-in is not on the disk: %s' % now


def step_clock_as_ntp(m, seconds):
    """clock_settime forward, then adjtimex with a small error and STA_UNSYNC cleared, as
    timesyncd does once it has the network's time: timedated then says synchronised."""
    script = r'''
import ctypes, struct, time
libc = ctypes.CDLL(None, use_errno=True)
class timespec(ctypes.Structure):
    _fields_ = [('tv_sec', ctypes.c_long), ('tv_nsec', ctypes.c_long)]
t = time.time() + %d
if libc.clock_settime(0, ctypes.byref(timespec(int(t), int((t %% 1) * 1e9)))) != 0:
    raise SystemExit('clock_settime: %%d' %% ctypes.get_errno())
buf = ctypes.create_string_buffer(512)
# struct timex: modes (u32) at 0, maxerror (long) at 24, esterror at 32, status (int) at 40.
struct.pack_into('I', buf, 0, 0x4 | 0x8 | 0x10)
struct.pack_into('q', buf, 24, 50000)
struct.pack_into('q', buf, 32, 10000)
struct.pack_into('i', buf, 40, 0)
if libc.adjtimex(buf) < 0:
    raise SystemExit('adjtimex: %%d' %% ctypes.get_errno())
''' % seconds
    m.sh("python3 - <<'EOF'\n%sEOF" % script, timeout=60)


def clock_step(ctx):
    m = ctx.machine_for('clock-step')
    ctx.step('boot to the shell')
    boot_to_shell(ctx, m)
    ctx.step('the clock and timesyncd\'s clock file 10 days behind (a board without a battery clock)')
    m.sh('systemctl stop tavra-shell.service systemd-timesyncd.service', timeout=60)
    m.sh('date -s @$(( $(date +%%s) - %d )) >/dev/null && touch -d @$(date +%%s) '
         '/var/lib/systemd/timesync/clock 2>/dev/null; true' % (10 * DAY_S), timeout=30)
    synced = m.sh('timedatectl show -p NTPSynchronized --value', timeout=30).strip()
    assert synced == 'no', 'timedated says the clock is synchronised after setting it back: %s' % synced
    restart_shell_with(m, {'protocol_till': 0, 'measure_weight_at': guest_ms(m) - 60000})
    ctx.step('the protocol started and the weigh-in confirmed by touch')
    m.tap(*WATCH_PANEL)
    png, words = screen_says(m, ['48 hour health'], 20)
    assert png, 'no start dialog after tapping the watch panel: %s' % words[:300]
    m.tap(*DIALOG_START)
    time.sleep(2)
    confirm_weigh_in(ctx, m)
    written = stored(m)
    assert set(written.get('provisional_dates', {})) >= {'protocol_till', 'measure_weight_at'}, \
        'the dates were not noted as provisional: %s' % written
    png, words = screen_says(m, ['48h', '49h'], 20)
    assert png and re.search(r'\bactive\b', words), \
        'the protocol does not show as active before the step: %s' % words[:300]
    ctx.step('the clock is set 10 days forward as NTP does')
    step_clock_as_ntp(m, 10 * DAY_S)
    stepped_at = guest_ms(m)
    png, words = screen_says(m, ['complete', 'remove your watch'], 15)
    assert not png, 'the protocol was declared complete at the step (%s): %s' % (png, words[:300])
    ctx.step('"Active" with the full countdown, the weigh-in not due, the dates moved')
    png, words = screen_says(m, ['48h'], 20)
    assert png and re.search(r'\bactive\b', words), \
        'no "Active" with 48h after the step; the panel read: %s' % words[:300]
    assert not weigh_in_lit(m), 'the Weigh In button is lit after the step'
    now = stored(m)
    assert now['protocol_till'] > stepped_at + 47 * 3600 * 1000, 'protocol_till not moved: %s' % now
    assert now['measure_weight_at'] > stepped_at + 3 * DAY_S * 1000, 'measure_weight_at not moved: %s' % now
    moved = m.sh('journalctl -b --no-pager -o cat -u tavra-shell.service | grep "Clock set by" || true',
                 timeout=30).strip()
    assert moved, 'no journal line about the moved dates'
    ctx.figure('clock step: %s' % moved.splitlines()[-1][:200])


SCENARIOS = {
    'full-disk': (full_disk, None),
    'clock-step': (clock_step, None),
}
