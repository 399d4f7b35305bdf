"""The box's steps: what a tester does to the device and what they check on it, in the device's
own terms (boot to the shell, open a page, join by touch, ...). Scenario files are sequences of
these; each step raises (BoxError or AssertionError) with what it saw when the device does not
behave."""
import os
import time

from box import (BoxError, difference, drop, find_text, guest_now, keep, look, ocr, ocr_words,
                 screen_says, unit_state, wait_unit)

STATE = '/var/lib/tavra-shell/shared_preferences.json'

# Where the shell's controls are on the 1280x800 panel: the icons without words, and the home
# screen's main buttons, whose pulsing labels OCR does not read reliably.
SETTINGS_BUTTON = (1221, 59)
SURVEY_BUTTON = (138, 360)

# Letters of the on-screen keyboard's top row (q w e r t y u i o p): both passwords are typed from
# it, so one row's keys, found on the screen, are all a test needs.
TOP_ROW = 'qwertyuiop'
RIGHT_KEY = 'typewriter'
WRONG_KEY = 'prettywire'


# --- Boot ---------------------------------------------------------------------------------------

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


def boot_to_shell(ctx, m, timeout=300):
    """Power on, the shell's first frame, the agent, the unit active: the unit's state."""
    m.start()
    wait_first_frame(ctx, m)
    m.wait_agent()
    return wait_unit(m, lambda s: s.get('ActiveState') == 'active', timeout, 'the shell active')


def boot_unwatched(ctx, m):
    """Power on until the agent answers and the unit is active, without looking at the panel."""
    m.start()
    m.wait_agent()
    return wait_unit(m, lambda s: s.get('ActiveState') == 'active', 300, 'the shell active')


# The getty's prompt on the serial console: "<host name> login: " at the start of a line.
LOGIN_PROMPT = r'(?m)^\r?\S+ login: '


def watch_login_prompt(m):
    """A watch, from power-on, for the login prompt on the serial console itself."""
    return m.watch_serial(LOGIN_PROMPT)


def started_at(m, unit):
    """When the unit was started, in the guest's clock (seconds since its boot), from the journal;
    '' when it has not."""
    return m.sh("journalctl -b -o short-monotonic --no-pager -u '%s' | "
                "sed -n 's/^\\[ *\\([0-9.]*\\)\\].*Started.*/\\1/p' | head -1" % unit, timeout=30).strip()


def shell_ready_with_watchdog(m):
    """READY=1 came, no restart, the watchdog armed and fed."""
    state = unit_state(m)
    assert state.get('ActiveState') == 'active', 'the unit is %s' % state
    assert state.get('NRestarts') == '0', 'the shell restarted during boot: %s' % state
    assert state.get('WatchdogUSec', '0') not in ('0', 'infinity'), 'no watchdog: %s' % state
    assert state.get('WatchdogTimestampMonotonic', '0') != '0', 'the watchdog was never fed: %s' % state


def panel_shows_shell_not_login(m):
    shot, kind = look(m, 'final')
    png = keep(shot, 'final')
    words = ocr(png)
    assert kind == 'shell' and 'login' not in words, 'the panel shows %s: %s' % (kind, ' '.join(words.split())[:300])


# --- Crashes, hangs, keyboards, touch ------------------------------------------------------------

def kill_shell(ctx, m, signal, state):
    """kill -SIGNAL the running shell; until the new one is up the panel shows the old frame or
    nothing, never the console. The new shell's unit state."""
    pid = state['MainPID']
    restarts = int(state['NRestarts'])
    ctx.step('kill -%s the shell (pid %s)' % (signal, pid))
    began = m.elapsed()
    m.sh('kill -%s %s' % (signal, pid), timeout=30)
    deadline = m.elapsed() + 180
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
                ctx.figure('kill -%s: a new shell ready %.1f s later (seen from the host)'
                           % (signal, m.elapsed() - began))
                return s
        time.sleep(0.5)
    raise BoxError('the shell did not come back after kill -%s' % signal)


def type_on_usb_keyboard(m):
    """A USB keyboard plugged in, a login typed and the console switches pressed."""
    m.qmp.command('device_add', driver='usb-kbd', id='kbd')
    time.sleep(3)
    for keys in (['r'], ['o'], ['o'], ['t'], ['ret'], ['ctrl', 'alt', 'f2'], ['alt', 'f3']):
        m.qmp.command('send-key', keys=[{'type': 'qcode', 'data': k} for k in keys])
        time.sleep(0.3)


def still_on_tty1_without_login(m):
    active = m.sh('fgconsole 2>/dev/null || cat /sys/class/tty/tty0/active', timeout=30).strip()
    assert active in ('1', 'tty1'), 'the keyboard switched the panel to %s' % active
    sessions = m.sh('loginctl list-sessions --no-legend', timeout=30).strip()
    assert not sessions, 'a login session appeared: %s' % sessions


def touch_controller_resets(m):
    """The uinput touch device goes and comes back."""
    m.agent.request('touch_remove')
    time.sleep(1)
    m.agent.request('touch_create')
    time.sleep(3)


def tap_changes_screen(m, where, timeout=20):
    """A tap that changes a fifth of the screen or more within the seconds."""
    before, _ = look(m, 'before-tap')
    m.tap(*where)
    deadline = m.elapsed() + timeout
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


# --- The sandbox --------------------------------------------------------------------------------

def exposure(ctx, m):
    """systemd-analyze security's overall exposure line, as a figure, and its score."""
    out = m.sh('systemd-analyze security --no-pager tavra-shell.service', timeout=120)
    overall = [l for l in out.splitlines() if 'Overall exposure level' in l]
    assert overall, out[-2000:]
    ctx.figure(overall[0].split('→')[-1].strip() if '→' in overall[0] else overall[0].strip())
    return float(overall[0].split('exposure level for tavra-shell.service:')[1].split()[0]), overall[0]


def shell_runs_with_groups(m, groups):
    for group in groups:
        m.sh('getent group %s' % group, timeout=30)
    pid = unit_state(m)['MainPID']
    have = m.sh('ps -o supgrp= -p %s' % pid, timeout=30).strip().split(',')
    for group in groups:
        assert group in have, 'the shell runs without %s: %s' % (group, have)


# --- Touching the shell -------------------------------------------------------------------------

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


def close_popup(m):
    """A tap outside the popup closes it."""
    m.tap(640, 790)
    time.sleep(3)


def open_survey(m, timeout=20):
    """The survey button on the home screen: the survey's screen replaces it."""
    home, _ = look(m, 'home')
    m.tap(*SURVEY_BUTTON)
    deadline = time.monotonic() + timeout
    while True:
        now, _ = look(m, 'survey')
        if difference(home, now) > 0.2:
            break
        assert time.monotonic() < deadline, 'the survey did not open (%s)' % keep(now, 'no-survey')
        drop(now)


# --- Power --------------------------------------------------------------------------------------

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
    assert uptime < since_reset + 30, 'the guest did not restart (uptime %s, %.0f s after the reset)' \
        % (uptime, since_reset)
    wait_unit(m, lambda s: s.get('ActiveState') == 'active', 300, 'the shell active after the reboot')
    ctx.figure('Reboot: the shell active again %.1f s after the reset' % (time.monotonic() - ev['host_time']))
    watch_only_shell(ctx, m, 4, what='after the reboot,')


def block_shutdown(m):
    """A block inhibitor on shutdown, as a running update would hold."""
    m.sh('systemd-run --unit=box-inhibit systemd-inhibit --what=shutdown --mode=block --who=box '
         '--why=test sleep 1000', timeout=30)


def unblock_shutdown(m):
    m.sh('systemctl stop box-inhibit', timeout=30)


POLKIT_RULE = '/usr/share/polkit-1/rules.d/50-tavra-shell.rules'


def remove_polkit_rule(m):
    m.sh('mv %s /root/rule.bak && sleep 3' % POLKIT_RULE, timeout=30)


def restore_polkit_rule(m):
    m.sh('mv /root/rule.bak %s && sleep 3' % POLKIT_RULE, timeout=30)


def shutdown_by_touch(ctx, m):
    """Shutdown on the power page: the guest powers off and QEMU ends."""
    since = time.monotonic()
    tap_power_row(ctx, m, 'Shutdown')
    ev = m.qmp.wait_event(['SHUTDOWN'], since=since, timeout=120)
    assert ev is not None, 'no power-off within 120 s of the tap on Shutdown'
    assert m.wait_exit(60), 'QEMU still runs after the guest powered off'
    ctx.figure('Shutdown: QEMU ended %.1f s after the tap' % (ev['host_time'] - since))


# --- The package --------------------------------------------------------------------------------

CONF = '/etc/tavra-shell/tavra-shell.conf'


def provision_settings(m):
    """A line of the device maker's own in the settings file: its hash."""
    m.sh("printf '\\n# provisioned on this device\\n' >> %s" % CONF, timeout=30)
    return settings_hash(m)


def settings_hash(m):
    return m.sh('sha256sum %s' % CONF, timeout=30)


def upgrade_package(m):
    """apt-get -y install of the newer build, asking nothing."""
    rc, out = m.sh('DEBIAN_FRONTEND= apt-get -y install /mnt/box/tavra-shell-new.deb </dev/null',
                   timeout=600, check=False)
    assert rc == 0, 'the upgrade failed (%d):\n%s' % (rc, out[-2000:])
    assert 'Configuration file' not in out, 'the upgrade asked about a file:\n' + out[-2000:]
    version = m.sh("dpkg-query -W -f '${Version}' tavra-shell", timeout=30)
    assert version.endswith('+box1'), 'installed version %s' % version


def shell_restarted_on_new_binary(m, old_pid):
    state = wait_unit(m, lambda s: s.get('ActiveState') == 'active' and s.get('MainPID') not in (old_pid, '0'),
                      120, 'the shell restarted')
    exe = m.sh('readlink /proc/%s/exe' % state['MainPID'], timeout=30).strip()
    assert exe == '/usr/bin/tavra-shell', 'the shell runs %s' % exe


def purge_leaves_nothing(m):
    rc, out = m.sh('apt-get -y purge tavra-shell </dev/null', timeout=300, check=False)
    assert rc == 0, 'purge failed (%d):\n%s' % (rc, out[-2000:])
    left = m.sh('ls -d /etc/tavra-shell /usr/bin/tavra-shell /lib/systemd/system/tavra-shell.service '
                '2>/dev/null || true', timeout=30).strip()
    assert not left, 'purge left %s' % left
    rc, _ = m.sh('systemctl is-active tavra-shell.service', timeout=30, check=False)
    assert rc != 0, 'the shell still runs after the purge'


def schedule_after_power_cut(m):
    """The schedule reads as JSON: its survey_at and the guest's time now, in ms."""
    out = m.sh("python3 -c 'import json,sys,time; d=json.load(open(sys.argv[1])); "
               "print(d.get(\"survey_at\"), int(time.time()*1000))' " + STATE, timeout=30, check=False)
    assert out[0] == 0, 'the schedule does not read after a power cut:\n%s' % out[1][-1000:]
    return out[1].split()


# --- Wi-Fi --------------------------------------------------------------------------------------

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
    # The tabs are back: their segment or the rows under it (OCR may miss the white segment).
    png, words = screen_says(m, ['available', 'box open', 'box wpa3'], 60)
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


def access_point_up(m, ssid):
    m.sh('bash /mnt/box/wifi-networks.sh ap-up "%s"' % ssid, timeout=60)


def access_point_down(m, ssid):
    m.sh('bash /mnt/box/wifi-networks.sh ap-down "%s"' % ssid, timeout=60)


def nmcli_join(ctx, m, ssid, key):
    """nmcli, not the shell, joins the network once it is in the scan: its IPv4 address."""
    began = time.monotonic()
    m.sh('for i in $(seq 30); do nmcli -t -f SSID device wifi list ifname wlan5 --rescan yes | '
         'grep -qx "%s" && break; sleep 2; done' % ssid, timeout=150)
    rc, out = m.sh('nmcli --wait 120 device wifi connect "%s" password %s ifname wlan5' % (ssid, key),
                   timeout=180, check=False)
    assert rc == 0, 'nmcli could not join %s (%d): %s' % (ssid, rc, out[-1000:])
    state = nm_device_state(m)
    address = [w.split('/')[0] for w in state.replace(':', ' ').split() if w.startswith('192.0.2.')]
    assert address, 'joined without an IPv4 address from the access point: %s' % state
    ctx.figure('Wi-Fi: %s joined with an address %.1f s after the scan began' % (ssid, time.monotonic() - began))
    return address[0]


# --- A patient's data ---------------------------------------------------------------------------

def patient_data(ctx, m):
    """What a patient leaves on the device: a started protocol, a Wi-Fi profile with its key, the
    shell's journal lines."""
    start_protocol(ctx, m)
    m.sh('for i in $(seq 20); do [ -s %s ] && break; sleep 1; done; test -s %s' % (STATE, STATE), timeout=60)
    m.sh('nmcli connection add type wifi ifname "*" con-name "Patient Home" ssid "Patient Home" '
         'wifi-sec.key-mgmt wpa-psk wifi-sec.psk patientsecret autoconnect no', timeout=60)
    assert m.sh('journalctl --no-pager -u tavra-shell.service | grep -c "tavra-shell\\[" || true',
                timeout=60).strip() not in ('', '0'), 'no lines of the shell in the journal to begin with'


def reset_device(m):
    rc, out = m.sh('tavra-shell-reset --yes </dev/null', timeout=300, check=False)
    assert rc == 0, 'the reset failed (%d):\n%s' % (rc, out[-2000:])


def nothing_of_patient_left(m):
    """No files, no Wi-Fi profile or key; the settings stay. The count of the earlier run's
    protocol lines in the journal, checked once the shell runs again."""
    left = m.sh('ls -A /var/lib/tavra-shell /var/cache/tavra-shell 2>/dev/null | grep -v "^/" || true',
                timeout=30).strip()
    assert not left, 'the reset left files: %s' % left
    profiles = m.sh('nmcli -t -f NAME connection show', timeout=30)
    assert 'Patient Home' not in profiles, 'the patient\'s Wi-Fi profile is still there'
    assert not m.sh('grep -rl patientsecret /etc/NetworkManager/system-connections 2>/dev/null || true',
                    timeout=30).strip(), 'the patient\'s Wi-Fi password is still on the disk'
    old = m.sh('journalctl --no-pager -u tavra-shell.service -o cat | grep -c "protocol_dateTime" || true',
               timeout=60).strip()
    m.sh('test -f %s' % CONF, timeout=30)
    return old


def find_all_text(m, word, label='find'):
    """Every place the word stands on the panel now (centres), top first."""
    shot, _ = look(m, label)
    if shot is None:
        return []
    png = shot.save_png(shot.path[:-4] + '.png')
    try:
        hits = {(x + w // 2, y + h // 2) for text, x, y, w, h in ocr_words(png)
                if text.strip('.,:;!').lower() == word.lower()}
    finally:
        drop(shot)
        os.unlink(png)
    return sorted(hits, key=lambda p: (p[1], p[0]))


def tap_between(ctx, m, left, right, timeout=40):
    """Taps midway between two words on one line: the middle one of three choices, which OCR
    does not read while it is chosen (light letters on dark)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        rights = find_all_text(m, right)
        for x, y in find_all_text(m, left):
            for rx, ry in rights:
                if abs(y - ry) < 20 and rx > x:
                    m.tap((x + rx) // 2, (y + ry) // 2)
                    return
        time.sleep(1)
    shot, _ = look(m, 'missing-' + left)
    raise AssertionError('"%s" and "%s" never showed on one line (%s)' % (left, right, keep(shot, 'missing')))


def tap_password_field(ctx, m, timeout=40):
    """The password field of the join-by-name sheet: between its security choices and Connect
    (OCR does not read the field's light placeholder)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        choices = find_all_text(m, 'Open')
        for cx, cy in find_all_text(m, 'Connect'):
            above = [y for x, y in choices if 0 < cy - y < 200]
            if above:
                m.tap(cx, (max(above) + cy) // 2)
                return
        time.sleep(1)
    shot, _ = look(m, 'missing-password-field')
    raise AssertionError('no password field between the choices and Connect (%s)' % keep(shot, 'missing'))


def tap_join_by_name(ctx, m, timeout=60):
    """"Join another network" at the foot of the Available list, scrolled to when the list is
    longer than the screen."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        where = find_text(m, 'another')
        if where:
            m.tap(*where)
            return where
        # Inside the settings popup (centred on the panel): a swipe outside it would close it.
        m.swipe(640, 620, 640, 320)
        time.sleep(2)
    shot, _ = look(m, 'missing-join-by-name')
    raise AssertionError('"Join another network" never showed (%s)' % keep(shot, 'missing'))


def open_saved_tab(ctx, m, timeout=40):
    """The Wi-Fi page's "Saved" tab: where "Available" stands, to go back. OCR reads the label of
    the tab not chosen (on the grey track) poorly; the two stand mirrored about the panel's centre
    line, as the tabs sit centred in the popup."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        hits = find_all_text(m, 'Available')
        if hits:
            x, y = hits[0]
            m.tap(2 * 640 - x, y)
            return x, y
        time.sleep(1)
    shot, _ = look(m, 'missing-tabs')
    raise AssertionError('no "Available" tab on the page (%s)' % keep(shot, 'missing'))


def dhcp_up(m, ssid):
    m.sh('bash /mnt/box/wifi-networks.sh dhcp-up "%s"' % ssid, timeout=60)


def wifi_profiles(m):
    return m.sh('nmcli -t -f NAME connection show', timeout=30).splitlines()
