"""The box's scenarios. Each gets a fresh machine on a clean overlay of the installed system and
raises (BoxError or AssertionError) with what it saw when the device does not behave."""
import os
import shutil
import subprocess
import time

from box import BoxError, ocr, ocr_words

# The files each run gives the guest (the image's own files are in guest/).
SHARE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'share')
STATE = '/var/lib/tavra-shell/shared_preferences.json'

# Where the shell's controls are on the 1280x800 panel: the icons without words, and the home
# screen's main buttons, whose pulsing labels OCR does not read reliably.
SETTINGS_BUTTON = (1221, 59)
SURVEY_BUTTON = (138, 360)


def prepare_share(share, deb, devsim):
    """The files the guest reads from the host (a read-only 9p share): the package, a newer
    build of it for the upgrade, the simulated connectivity manager and the guest's scripts."""
    os.makedirs(share)
    shutil.copy(deb, os.path.join(share, 'tavra-shell.deb'))
    shutil.copy(devsim, os.path.join(share, 'tavra-devsim'))
    for f in os.listdir(SHARE):
        shutil.copy(os.path.join(SHARE, f), share)
    # The same build as a later version, as the maker's repository would serve the next one.
    unpacked = os.path.join(share, '.new')
    subprocess.run(['dpkg-deb', '-R', deb, unpacked], check=True)
    control = os.path.join(unpacked, 'DEBIAN', 'control')
    with open(control) as f:
        lines = f.read().splitlines()
    lines = [l + '+box1' if l.startswith('Version: ') else l for l in lines]
    with open(control, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    subprocess.run(['dpkg-deb', '-b', '-Zxz', unpacked, os.path.join(share, 'tavra-shell-new.deb')],
                   check=True, stdout=subprocess.DEVNULL)
    shutil.rmtree(unpacked)


# --- What the panel shows ------------------------------------------------------------------------

def look(m, label):
    """One screendump and its kind; early in a boot the display may not exist yet."""
    try:
        shot = m.screendump(label)
    except BoxError:
        return None, 'none'
    return shot, shot.kind()


def keep(shot, why):
    """A screen worth showing in a report, as PNG."""
    png = shot.save_png(shot.path[:-4] + '-' + why + '.png')
    return png


def drop(shot):
    if shot is not None and os.path.exists(shot.path):
        os.unlink(shot.path)


def unit_state(m):
    out = m.sh('systemctl show tavra-shell.service -p ActiveState -p SubState -p MainPID -p NRestarts '
               '-p WatchdogUSec -p WatchdogTimestampMonotonic -p ExecMainStatus', timeout=30)
    return dict(line.split('=', 1) for line in out.splitlines() if '=' in line)


def console_failure(shot, when):
    png = keep(shot, 'console')
    words = ' '.join(ocr(png).split())
    return AssertionError('%s the panel showed console text (%s): %s' % (when, png, words[:300] or '(no words read)'))


def wait_first_frame(ctx, m, timeout=600):
    """From power-on until the shell's first frame: the seconds since QEMU started. Boot output
    may show until then."""
    deadline = m.elapsed() + timeout
    last = None
    while m.elapsed() < deadline:
        if not m.running():
            raise BoxError('QEMU ended before the shell drew its first frame')
        t = m.elapsed()
        shot, kind = look(m, 'boot')
        if kind == 'shell':
            drop(last)
            return t, shot
        drop(last)
        last = shot
        time.sleep(0.5)
    if last is not None:
        keep(last, 'last')
    raise BoxError('no first frame of the shell in %d s (last screen: %s)' % (timeout, last and last.path))


def watch_only_shell(ctx, m, seconds, allow_blank=False, what='after the first frame'):
    """Every screen for the given seconds shows the shell (or, where allowed, nothing)."""
    end = m.elapsed() + seconds
    while m.elapsed() < end:
        shot, kind = look(m, 'watch')
        if kind == 'console' or (kind == 'blank' and not allow_blank):
            raise console_failure(shot, what)
        drop(shot)
        time.sleep(0.5)


def wait_unit(m, pred, timeout, what):
    deadline = time.monotonic() + timeout
    state = {}
    while time.monotonic() < deadline:
        try:
            state = unit_state(m)
            if pred(state):
                return state
        except BoxError:
            pass
        time.sleep(1)
    raise BoxError('%s: not within %d s (unit: %s)' % (what, timeout, state))


# --- Scenarios ----------------------------------------------------------------------------------

def boot(ctx):
    m = ctx.machine_for('boot')
    ctx.step('power on, watch the panel until the first frame')
    m.start()
    first, shot = wait_first_frame(ctx, m)
    drop(shot)
    ctx.step('only the shell on the panel after the first frame')
    watch_only_shell(ctx, m, 20)
    login = None
    ctx.step('the serial console\'s login prompt')
    deadline = m.elapsed() + 120
    while m.elapsed() < deadline:
        text = m.serial_text()
        if 'login:' in text:
            login = True
            break
        time.sleep(1)
    m.wait_agent()
    # The serial log has no times of its own: the guest's journal says when its getty started.
    getty = m.sh("journalctl -b -o short-monotonic --no-pager -u 'serial-getty@*' | "
                 "sed -n 's/^\\[ *\\([0-9.]*\\)\\].*Started.*/\\1/p' | head -1", timeout=30).strip()
    ready = m.sh("journalctl -b -o short-monotonic --no-pager -u tavra-shell.service | "
                 "sed -n 's/^\\[ *\\([0-9.]*\\)\\].*Started.*/\\1/p' | head -1", timeout=30).strip()
    ctx.figure('first frame %.1f s after QEMU started; in the guest\'s clock the shell was ready at %s s '
               'and the serial console\'s login prompt came at %s s%s'
               % (first, ready or '?', getty or '?', '' if login else ' (no prompt seen)'))
    ctx.step('READY=1 and the watchdog armed')
    state = unit_state(m)
    assert state.get('ActiveState') == 'active', 'the unit is %s' % state
    assert state.get('NRestarts') == '0', 'the shell restarted during boot: %s' % state
    assert state.get('WatchdogUSec', '0') not in ('0', 'infinity'), 'no watchdog: %s' % state
    assert state.get('WatchdogTimestampMonotonic', '0') != '0', 'the watchdog was never fed: %s' % state
    ctx.step('no login prompt on the panel')
    shot, kind = look(m, 'final')
    png = keep(shot, 'final')
    words = ocr(png)
    assert kind == 'shell' and 'login' not in words, 'the panel shows %s: %s' % (kind, ' '.join(words.split())[:300])


def crash_and_hang(ctx):
    m = ctx.machine_for('crash')
    ctx.step('boot to the first frame')
    m.start()
    wait_first_frame(ctx, m)
    m.wait_agent()
    state = wait_unit(m, lambda s: s.get('ActiveState') == 'active', 120, 'the shell active')
    for signal in ('SEGV', 'STOP'):
        pid = state['MainPID']
        restarts = int(state['NRestarts'])
        ctx.step('kill -%s the shell (pid %s)' % (signal, pid))
        began = m.elapsed()
        m.sh('kill -%s %s' % (signal, pid), timeout=30)
        # Until the new shell is up, the panel shows the old frame or nothing: never the console.
        deadline = m.elapsed() + 180
        back = None
        last_check = 0
        while m.elapsed() < deadline:
            shot, kind = look(m, 'restart')
            if kind == 'console':
                raise console_failure(shot, 'after kill -%s,' % signal)
            drop(shot)
            if m.elapsed() - last_check > 2:
                last_check = m.elapsed()
                try:
                    s = unit_state(m)
                except BoxError:
                    s = {}
                if s.get('ActiveState') == 'active' and s.get('MainPID') not in (pid, '0') and \
                        int(s.get('NRestarts', restarts)) > restarts:
                    back = m.elapsed()
                    state = s
                    break
            time.sleep(0.5)
        if back is None:
            raise BoxError('the shell did not come back after kill -%s' % signal)
        ctx.figure('kill -%s: a new shell ready %.1f s later (seen from the host)' % (signal, back - began))
        watch_only_shell(ctx, m, 6, what='after the restart,')
    ctx.step('a USB keyboard types into nothing')
    m.qmp.command('device_add', driver='usb-kbd', id='kbd')
    time.sleep(3)
    for keys in (['r'], ['o'], ['o'], ['t'], ['ret'], ['ctrl', 'alt', 'f2'], ['alt', 'f3']):
        m.qmp.command('send-key', keys=[{'type': 'qcode', 'data': k} for k in keys])
        time.sleep(0.3)
    watch_only_shell(ctx, m, 8, what='after typing on a USB keyboard,')
    active = m.sh('fgconsole 2>/dev/null || cat /sys/class/tty/tty0/active', timeout=30).strip()
    assert active in ('1', 'tty1'), 'the keyboard switched the panel to %s' % active
    sessions = m.sh('loginctl list-sessions --no-legend', timeout=30).strip()
    assert not sessions, 'a login session appeared: %s' % sessions


def touch_reset(ctx):
    m = ctx.machine_for('touch')
    ctx.step('boot to the first frame')
    m.start()
    wait_first_frame(ctx, m)
    m.wait_agent()
    wait_unit(m, lambda s: s.get('ActiveState') == 'active', 120, 'the shell active')
    watch_only_shell(ctx, m, 3)
    ctx.step('the touch controller resets (the uinput device goes and comes back)')
    m.agent.request('touch_remove')
    time.sleep(1)
    m.agent.request('touch_create')
    time.sleep(3)
    before, _ = look(m, 'before-tap')
    ctx.step('a tap on the settings button opens the settings')
    m.tap(*SETTINGS_BUTTON)
    deadline = m.elapsed() + 20
    changed = 0.0
    while m.elapsed() < deadline:
        time.sleep(1)
        after, _ = look(m, 'after-tap')
        changed = difference(before, after)
        if changed > 0.2:
            return
        drop(after)
    raise AssertionError('the tap after the reset changed %.1f%% of the screen (%s)'
                         % (changed * 100, keep(before, 'before')))


def difference(a, b, step=8):
    """Share of sampled pixels that differ between two screens."""
    if a is None or b is None or a.width != b.width:
        return 1.0
    diff = total = 0
    for y in range(0, a.height, step):
        for x in range(0, a.width, step):
            total += 1
            if a.pixel(x, y) != b.pixel(x, y):
                diff += 1
    return diff / total


def sandbox(ctx):
    m = ctx.machine_for('sandbox')
    ctx.step('boot')
    m.start()
    m.wait_agent()
    wait_unit(m, lambda s: s.get('ActiveState') == 'active', 300, 'the shell active')
    ctx.step('systemd-analyze security in the booted system')
    out = m.sh('systemd-analyze security --no-pager tavra-shell.service', timeout=120)
    overall = [l for l in out.splitlines() if 'Overall exposure level' in l]
    assert overall, out[-2000:]
    ctx.figure(overall[0].split('→')[-1].strip() if '→' in overall[0] else overall[0].strip())
    score = float(overall[0].split('exposure level for tavra-shell.service:')[1].split()[0])
    assert score < 2.0, overall[0]
    ctx.step('the unit\'s groups exist and the running shell has them')
    for group in ('input', 'render', 'video'):
        m.sh('getent group %s' % group, timeout=30)
    pid = unit_state(m)['MainPID']
    groups = m.sh('ps -o supgrp= -p %s' % pid, timeout=30).strip().split(',')
    for group in ('input', 'render', 'video'):
        assert group in groups, 'the shell runs without %s: %s' % (group, groups)


def find_text(m, word, label='find'):
    """Where a word stands on the panel now (its centre), or None."""
    shot, kind = look(m, label)
    if shot is None:
        return None
    png = shot.save_png(shot.path[:-4] + '.png')
    try:
        for text, x, y, w, h in ocr_words(png):
            if text.strip('.,:;!').lower() == word.lower():
                return x + w // 2, y + h // 2
    finally:
        drop(shot)
        os.unlink(png)
    return None


def tap_text(ctx, m, word, timeout=40):
    """Taps the word once it is on the panel (read by OCR, as a tester's eye would)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        where = find_text(m, word)
        if where:
            m.tap(*where)
            return where
        time.sleep(1)
    shot, _ = look(m, 'missing-' + word)
    raise AssertionError('"%s" never showed on the panel (%s)' % (word, keep(shot, 'missing')))


def screen_says(m, phrases, seconds):
    """Whether any of the phrases shows on the panel within the seconds (OCR, lower case)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        shot, _ = look(m, 'says')
        png = shot.save_png(shot.path[:-4] + '.png')
        words = ' '.join(ocr(png).split())
        drop(shot)
        for phrase in phrases:
            if phrase in words:
                return png, words
        os.unlink(png)
        time.sleep(0.5)
    return None, words


def boot_to_shell(ctx, m):
    m.start()
    wait_first_frame(ctx, m)
    m.wait_agent()
    return wait_unit(m, lambda s: s.get('ActiveState') == 'active', 300, 'the shell active')


def open_settings_page(ctx, m, entry, landmark):
    """The settings page of the menu entry, unless its landmark word shows already."""
    if find_text(m, landmark):
        return
    if not find_text(m, entry):
        m.tap(*SETTINGS_BUTTON)
    tap_text(ctx, m, entry)


def start_protocol(ctx, m):
    """The technician's "Activate Protocol" in the settings popup, as on a new patient's device."""
    m.tap(*SETTINGS_BUTTON)
    tap_text(ctx, m, 'Activate')


def open_power_page(ctx, m):
    open_settings_page(ctx, m, 'Power', 'Reboot')


def tap_power_row(ctx, m, row):
    open_power_page(ctx, m)
    tap_text(ctx, m, row)
    return time.monotonic()


def refused(ctx, m, why):
    """A refused reboot: no reset for 20 s, and the refusal in words on the panel."""
    since = time.monotonic()
    png, words = screen_says(m, ['could not restart', 'busy'], 25)
    assert png, '%s: no refusal on the panel; it read: %s' % (why, words[:300])
    ev = m.qmp.wait_event(['RESET', 'SHUTDOWN'], since=since, timeout=max(0.0, since + 20 - time.monotonic()))
    assert ev is None, '%s: the device restarted all the same' % why
    assert m.running(), '%s: QEMU ended' % why


def reboot_by_touch(ctx, m):
    """Reboot on the power page: QEMU sees the reset, and the shell comes back."""
    ctx.step('Reboot on the power page')
    since = time.monotonic()
    tapped = tap_power_row(ctx, m, 'Reboot')
    ev = m.qmp.wait_event(['RESET'], since=since, timeout=120)
    assert ev is not None, 'no reset within 120 s of the tap on Reboot'
    ctx.figure('Reboot: QEMU reset %.1f s after the tap' % (ev['host_time'] - tapped))
    ctx.step('the shell comes back after the reboot')
    uptime = m.wait_agent()['uptime']
    # The guest's uptime began after the reset (an emulated arm64 boot takes minutes to the agent).
    since_reset = time.monotonic() - ev['host_time']
    assert uptime < since_reset + 30, 'the guest did not restart (uptime %s, %.0f s after the reset)'         % (uptime, since_reset)
    wait_unit(m, lambda s: s.get('ActiveState') == 'active', 300, 'the shell active after the reboot')
    ctx.figure('Reboot: the shell active again %.1f s after the reset' % (time.monotonic() - ev['host_time']))
    watch_only_shell(ctx, m, 4, what='after the reboot,')


def power(ctx):
    m = ctx.machine_for('power')
    ctx.step('boot to the shell')
    boot_to_shell(ctx, m)
    reboot_by_touch(ctx, m)
    ctx.step('a block inhibitor holds the reboot back, and the panel says so')
    m.sh('systemd-run --unit=box-inhibit systemd-inhibit --what=shutdown --mode=block --who=box '
         '--why=test sleep 1000', timeout=30)
    tap_power_row(ctx, m, 'Reboot')
    refused(ctx, m, 'with a block inhibitor')
    m.sh('systemctl stop box-inhibit', timeout=30)
    ctx.step('without the polkit rule the reboot is refused, and the panel says so')
    rule = '/usr/share/polkit-1/rules.d/50-tavra-shell.rules'
    m.sh('mv %s /root/rule.bak && sleep 3' % rule, timeout=30)
    tap_power_row(ctx, m, 'Reboot')
    refused(ctx, m, 'without the polkit rule')
    m.sh('mv /root/rule.bak %s && sleep 3' % rule, timeout=30)
    ctx.step('Shutdown ends QEMU')
    since = time.monotonic()
    tap_power_row(ctx, m, 'Shutdown')
    ev = m.qmp.wait_event(['SHUTDOWN'], since=since, timeout=120)
    assert ev is not None, 'no power-off within 120 s of the tap on Shutdown'
    assert m.wait_exit(60), 'QEMU still runs after the guest powered off'
    ctx.figure('Shutdown: QEMU ended %.1f s after the tap' % (ev['host_time'] - since))


def upgrade(ctx):
    m = ctx.machine_for('upgrade')
    ctx.step('boot to the shell')
    state = boot_to_shell(ctx, m)
    old_pid = state['MainPID']
    m.sh("printf '\\n# provisioned on this device\\n' >> /etc/tavra-shell/tavra-shell.conf", timeout=30)
    before = m.sh('sha256sum /etc/tavra-shell/tavra-shell.conf', timeout=30)
    ctx.step('apt-get -y install of a newer package while the shell runs')
    rc, out = m.sh('DEBIAN_FRONTEND= apt-get -y install /mnt/box/tavra-shell-new.deb </dev/null',
                   timeout=600, check=False)
    assert rc == 0, 'the upgrade failed (%d):\n%s' % (rc, out[-2000:])
    assert 'Configuration file' not in out, 'the upgrade asked about a file:\n' + out[-2000:]
    version = m.sh("dpkg-query -W -f '${Version}' tavra-shell", timeout=30)
    assert version.endswith('+box1'), 'installed version %s' % version
    ctx.step('settings kept, the shell restarted on the new binary')
    assert m.sh('sha256sum /etc/tavra-shell/tavra-shell.conf', timeout=30) == before, 'the settings changed'
    state = wait_unit(m, lambda s: s.get('ActiveState') == 'active' and s.get('MainPID') not in (old_pid, '0'),
                      120, 'the shell restarted')
    exe = m.sh('readlink /proc/%s/exe' % state['MainPID'], timeout=30).strip()
    assert exe == '/usr/bin/tavra-shell', 'the shell runs %s' % exe
    ctx.step('apt-get purge')
    rc, out = m.sh('apt-get -y purge tavra-shell </dev/null', timeout=300, check=False)
    assert rc == 0, 'purge failed (%d):\n%s' % (rc, out[-2000:])
    left = m.sh('ls -d /etc/tavra-shell /usr/bin/tavra-shell /lib/systemd/system/tavra-shell.service '
                '2>/dev/null || true', timeout=30).strip()
    assert not left, 'purge left %s' % left
    rc, _ = m.sh('systemctl is-active tavra-shell.service', timeout=30, check=False)
    assert rc != 0, 'the shell still runs after the purge'


def power_cut(ctx):
    m = ctx.machine_for('powercut')
    ctx.step('boot to the shell, start the protocol, start the survey')
    boot_to_shell(ctx, m)
    start_protocol(ctx, m)
    time.sleep(2)
    m.tap(640, 790)  # outside the popup: it closes
    time.sleep(3)
    home, _ = look(m, 'home')
    m.tap(*SURVEY_BUTTON)
    deadline = time.monotonic() + 20
    while True:
        now, _ = look(m, 'survey')
        if difference(home, now) > 0.2:
            break
        assert time.monotonic() < deadline, 'the survey did not open (%s)' % keep(now, 'no-survey')
        drop(now)
    ctx.step('the power is cut while the survey\'s start writes the schedule')
    m.kill()
    ctx.step('the next boot')
    m = ctx.machine_for_disk(m, 'powercut-after')
    boot_to_shell(ctx, m)
    ctx.step('the schedule is valid JSON')
    out = m.sh("python3 -c 'import json,sys,time; d=json.load(open(sys.argv[1])); "
               "print(d.get(\"survey_at\"), int(time.time()*1000))' " + STATE, timeout=30, check=False)
    assert out[0] == 0, 'the schedule does not read after a power cut:\n%s' % out[1][-1000:]
    survey_at, now = out[1].split()
    ctx.step('the unfinished survey is due')
    assert survey_at != 'None' and int(survey_at) <= int(now), \
        'the survey is not due after a power cut mid-survey (survey_at %s, now %s)' % (survey_at, now)


# Letters of the on-screen keyboard's top row (q w e r t y u i o p): both passwords are typed from
# it, so one row's keys, found on the screen, are all a test needs.
TOP_ROW = 'qwertyuiop'
RIGHT_KEY = 'typewriter'
WRONG_KEY = 'prettywire'


def keyboard_row(m, timeout=30):
    """The centres of the top row's keys, from the letters OCR finds on them."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        shot, _ = look(m, 'keyboard')
        png = shot.save_png(shot.path[:-4] + '.png')
        found = {}
        for text, x, y, w, h in ocr_words(png):
            t = text.lower()
            if len(t) == 1 and t in TOP_ROW and y > shot.height // 2:
                found.setdefault(t, (x + w // 2, y + h // 2))
        drop(shot)
        if len(found) >= 2:
            # The keys are evenly spaced along one row: two of them give the rest.
            (a, (xa, ya)), (b, (xb, yb)) = sorted(found.items(), key=lambda kv: TOP_ROW.index(kv[0]))[:2]
            step = (xb - xa) / (TOP_ROW.index(b) - TOP_ROW.index(a))
            if step > 20:
                return {c: (int(xa + (TOP_ROW.index(c) - TOP_ROW.index(a)) * step), ya) for c in TOP_ROW}
        os.unlink(png)
        time.sleep(1)
    raise AssertionError('no on-screen keyboard found (%s)' % png)


def type_on_keyboard(m, keys, text):
    for c in text:
        m.tap(*keys[c], hold=0.05)
        time.sleep(0.15)


def open_wifi_page(ctx, m):
    open_settings_page(ctx, m, 'Wifi', 'Available')


def join(ctx, m, ssid_word, password):
    """Taps the network, types the password on the keyboard and taps Connect: the time of that
    tap."""
    open_wifi_page(ctx, m)
    tap_text(ctx, m, ssid_word, timeout=90)
    if password is None:
        return time.monotonic()
    keys = keyboard_row(m)
    type_on_keyboard(m, keys, password)
    tap_text(ctx, m, 'Connect')
    return time.monotonic()


def keep_journal(ctx, m, label):
    """NetworkManager's, the supplicant's and the shell's lines so far, kept beside the run for
    whoever reads a Wi-Fi failure."""
    path = os.path.join(ctx.work, 'wifi-%s.journal' % label)
    with open(path, 'w') as f:
        f.write(m.sh('journalctl -b -o short-monotonic --no-pager -u NetworkManager '
                     '-u wpa_supplicant -u tavra-shell', timeout=60))
    return path


def nm_device_state(m):
    return m.sh("nmcli -t -f GENERAL.STATE,IP4.ADDRESS device show wlan5 2>/dev/null || true", timeout=30)


def nm_marks(m, since):
    """NetworkManager's own need-auth and failed times on the device after `since` (the guest's
    clock), in seconds, from its journal."""
    nm = m.sh("journalctl -b -u NetworkManager -o cat --no-pager | "
              "sed -n 's/.*\\[\\([0-9.]*\\)\\] device (wlan5): state change: .* -> \\(need-auth\\|failed\\)"
              " (reason .\\(supplicant-disconnect\\|no-secrets\\|ssid-not-found\\|supplicant-timeout\\).*/\\1 \\2/p'",
              timeout=60).split()
    marks = {}
    for t, what in zip(nm[0::2], nm[1::2]):
        if float(t) >= since:
            marks.setdefault(what, float(t) - since)
    return marks


def guest_now(m):
    return float(m.sh('date +%s.%N', timeout=30))


def wrong_then_right(ctx, m, word, ssid):
    """A wrong key gives the re-entry sheet, never "out of range"; the right key typed on it gives
    the connected panel with the network's IPv4 address."""
    ctx.step('a wrong key on %s gives the re-entry sheet, never "out of range"' % ssid)
    tapped = join(ctx, m, word, WRONG_KEY)
    guest_tap = guest_now(m)
    png, words = screen_says(m, ['incorrect password', 'out of range', 'could not join'], 150)
    assert png and 'incorrect password' in words, \
        'a wrong key on %s: the panel read: %s' % (ssid, words[:300])
    sheet = time.monotonic() - tapped
    marks = nm_marks(m, guest_tap - 2)
    ctx.figure('%s wrong key: re-entry sheet on the panel %.1f s after the tap on Connect; '
               'NetworkManager\'s need-auth at %s s, failed at %s s (its journal)'
               % (ssid, sheet, '%.1f' % marks['need-auth'] if 'need-auth' in marks else '-',
                  '%.1f' % marks['failed'] if 'failed' in marks else '-'))
    ctx.step('the right key on the re-entry sheet joins %s, with an IPv4 address on the panel' % ssid)
    keys = keyboard_row(m)
    type_on_keyboard(m, keys, RIGHT_KEY)
    tap_text(ctx, m, 'Connect')
    png, words = screen_says(m, ['192.0.2.'], 150)
    keep_journal(ctx, m, 'right-key')
    assert png, 'the right key after a wrong one on %s: the panel read: %s (NetworkManager: %s)' % (
        ssid, words[:300], ' '.join(nm_device_state(m).split()))
    assert 'incorrect password' not in words, 'the re-entry sheet stayed over the joined network'


def left_from_elsewhere(ctx, m):
    """A disconnect from outside the page: the panel goes and the networks show again."""
    ctx.step('a disconnect from elsewhere takes the panel away')
    m.sh('nmcli device disconnect wlan5 || true', timeout=60)
    png, words = screen_says(m, ['available'], 60)
    assert png and '192.0.2.' not in words, \
        'after an outside disconnect the panel read: %s' % words[:300]


def boot_with_networks(ctx, name, rescan=True):
    """A fresh machine showing the shell, with the test networks up on the simulated radios and,
    unless the scenario scans itself, NetworkManager's list of them fresh."""
    m = ctx.machine_for(name)
    ctx.step('boot to the shell; the test networks on simulated radios')
    boot_to_shell(ctx, m)
    m.sh('bash /mnt/box/wifi-networks.sh up', timeout=120)
    if rescan:
        m.sh('nmcli device wifi rescan ifname wlan5 || true; sleep 5', timeout=60)
    return m


def wifi(ctx):
    m = boot_with_networks(ctx, 'wifi')
    wrong_then_right(ctx, m, 'WPA2', 'Box WPA2')
    left_from_elsewhere(ctx, m)

    ctx.step('joining a new network never shows a failure when the join succeeds')
    join(ctx, m, 'Open', None)
    png, words = screen_says(m, ['192.0.2.', 'could not', 'failed'], 150)
    assert png and '192.0.2.' in words and 'could not' not in words, \
        'joining the open network: the panel read: %s' % words[:300]


def wifi_more(ctx):
    m = boot_with_networks(ctx, 'wifi-more')
    for word, ssid in (('WPA3', 'Box WPA3'), ('Mixed', 'Box Mixed')):
        wrong_then_right(ctx, m, word, ssid)
        left_from_elsewhere(ctx, m)

    ctx.step('a network that never gives an address ends in words')
    tapped = join(ctx, m, 'Silent', RIGHT_KEY)
    png, words = screen_says(m, ['could not join'], 180)
    assert png and 'address' in words, 'no address: the panel read: %s' % words[:300]
    ctx.figure('no DHCP: told on the panel %.0f s after the tap on Connect' % (time.monotonic() - tapped))

    ctx.step('an access point switched off while its password is typed: the join ends in words')
    open_wifi_page(ctx, m)
    tap_text(ctx, m, 'WPA2', timeout=90)
    keys = keyboard_row(m)
    m.sh('bash /mnt/box/wifi-networks.sh ap-down "Box WPA2"', timeout=60)
    type_on_keyboard(m, keys, RIGHT_KEY)
    tap_text(ctx, m, 'Connect')
    tapped = time.monotonic()
    png, words = screen_says(m, ['could not join', 'incorrect password', '192.0.2.'], 180)
    assert png and 'could not join' in words, 'the access point gone: the panel read: %s' % words[:300]
    ctx.figure('access point gone: told on the panel %.0f s after the tap' % (time.monotonic() - tapped))

    ctx.step('NetworkManager restarted while the page is open: the networks are found again')
    m.sh('systemctl restart NetworkManager', timeout=120)
    png, words = screen_says(m, ['box open', 'box wpa2'], 120)
    assert png, 'after NetworkManager restarted the page read: %s' % words[:300]


def reset(ctx):
    m = ctx.machine_for('reset')
    ctx.step('boot to the shell; a patient\'s data: a started protocol, a Wi-Fi profile, the journal')
    boot_to_shell(ctx, m)
    start_protocol(ctx, m)
    m.sh('for i in $(seq 20); do [ -s %s ] && break; sleep 1; done; test -s %s' % (STATE, STATE), timeout=60)
    m.sh('nmcli connection add type wifi ifname "*" con-name "Patient Home" ssid "Patient Home" '
         'wifi-sec.key-mgmt wpa-psk wifi-sec.psk patientsecret autoconnect no', timeout=60)
    assert m.sh('journalctl --no-pager -u tavra-shell.service | grep -c "tavra-shell\\[" || true',
                timeout=60).strip() not in ('', '0'), 'no lines of the shell in the journal to begin with'
    ctx.step('tavra-shell-reset --yes')
    rc, out = m.sh('tavra-shell-reset --yes </dev/null', timeout=300, check=False)
    assert rc == 0, 'the reset failed (%d):\n%s' % (rc, out[-2000:])
    ctx.step('nothing of the patient is left: schedule, profiles, journal lines; the settings are')
    left = m.sh('ls -A /var/lib/tavra-shell /var/cache/tavra-shell 2>/dev/null | grep -v "^/" || true',
                timeout=30).strip()
    assert not left, 'the reset left files: %s' % left
    profiles = m.sh('nmcli -t -f NAME connection show', timeout=30)
    assert 'Patient Home' not in profiles, 'the patient\'s Wi-Fi profile is still there'
    assert not m.sh('grep -rl patientsecret /etc/NetworkManager/system-connections 2>/dev/null || true',
                    timeout=30).strip(), 'the patient\'s Wi-Fi password is still on the disk'
    old = m.sh('journalctl --no-pager -u tavra-shell.service -o cat | grep -c "protocol_dateTime" || true',
               timeout=60).strip()
    m.sh('test -f /etc/tavra-shell/tavra-shell.conf', timeout=30)
    ctx.step('the shell runs again')
    wait_unit(m, lambda s: s.get('ActiveState') == 'active', 120, 'the shell active after the reset')
    assert old in ('0', '1'), 'the journal still holds the earlier run\'s lines (%s)' % old


def reboot(ctx):
    m = ctx.machine_for('reboot')
    ctx.step('boot to the shell')
    boot_to_shell(ctx, m)
    reboot_by_touch(ctx, m)


def wifi_join(ctx):
    """One join on the real stack (NetworkManager, wpa_supplicant, hostapd, DHCP), made with nmcli,
    and the shell's Wi-Fi page showing the connected network with its address."""
    m = boot_with_networks(ctx, 'wifi-join', rescan=False)
    ctx.step('nmcli joins Box WPA2 with its key')
    began = time.monotonic()
    m.sh('for i in $(seq 30); do nmcli -t -f SSID device wifi list ifname wlan5 --rescan yes | '
         'grep -qx "Box WPA2" && break; sleep 2; done', timeout=150)
    rc, out = m.sh('nmcli --wait 120 device wifi connect "Box WPA2" password %s ifname wlan5' % RIGHT_KEY,
                   timeout=180, check=False)
    assert rc == 0, 'nmcli could not join Box WPA2 (%d): %s' % (rc, out[-1000:])
    state = nm_device_state(m)
    address = [w.split('/')[0] for w in state.replace(':', ' ').split() if w.startswith('192.0.2.')]
    assert address, 'joined without an IPv4 address from the access point: %s' % state
    ctx.figure('Wi-Fi: Box WPA2 joined with an address %.1f s after the scan began' % (time.monotonic() - began))
    ctx.step('the Wi-Fi page shows the connected network with its address (%s)' % address[0])
    open_settings_page(ctx, m, 'Wifi', 'Disconnect')
    png, words = screen_says(m, [address[0]], 90)
    assert png, 'the Wi-Fi page does not show the joined network\'s address; it read: %s' % words[:300]


SCENARIOS = {
    'boot': (boot, None),
    'crash': (crash_and_hang, None),
    'touch': (touch_reset, None),
    'sandbox': (sandbox, None),
    'power': (power, None),
    'upgrade': (upgrade, None),
    'powercut': (power_cut, None),
    'wifi': (wifi, None),
    'wifi-more': (wifi_more, None),
    'reset': (reset, None),
    'reboot': (reboot, None),
    'wifi-join': (wifi_join, None),
}
# Scenarios in files of their own use the helpers above.
import privacy  # noqa: E402

SCENARIOS['privacy'] = (privacy.privacy, None)
# wifi-more (about 6 minutes under emulation) runs when named, to keep ./dev test within its time;
# reboot and wifi-join are the arm64 board's short forms of power and wifi.
NOT_BY_DEFAULT = {'wifi-more', 'reboot', 'wifi-join'}
# An emulated arm64 board is several times slower than the amd64 box: its default run is the
# shortest that shows the package works there (the same scenarios, as power and wifi hold more).
DEFAULT_FOR_ARCH = {'arm64': ['boot', 'wifi-join', 'reboot']}
