"""One patient's stay on the device, then the next patient's device: a survey by touch that finds a
crucial symptom, a home network whose name and key are marker strings joined by touch, six wrong
passcodes and a reboot from the power page. The support archive must hold none of the markers and
the lines a technician needs; after the factory reset no file of the guest holds a marker, the
settings stay, the radio is on and the passcode's wait is gone; a reset cut short by a power cut
at three points is finished at the next boot before the shell shows. The raw virtual disk is
scanned for the markers before and after the reset, and after the trim."""
import os
import re
import shlex
import subprocess
import time

import steps as s

ORDER = 52

SSID = 'Quorpelnest'
PSK = 'wiretopquip'  # top row of the on-screen keyboard only
BSSID = '02:5a:c3:91:7e:44'
WRONG_PASSCODE = '111111'
# The survey's answers, by their cells in the choices' grid (3 columns, 2 rows; OCR does not read
# the dark labels on white reliably): the opening's first choice ("Much worse"); "Unusual
# tiredness" and "Cough"; then a choice each for tiredness and cough, the last ones high enough for
# a crucial symptom (the scenario checks that the survey stored one).
ANSWERS = [[0], [2, 4], [4], [3], [2]]
CELLS = [(263, 205), (640, 205), (1016, 205), (263, 345), (640, 345), (1016, 345)]
# The survey screens' "Next" button (OCR reads its word with the arrow as "Newt").
NEXT_BUTTON = (1093, 728)
# The about page's cloud row (OCR reads its two-line label poorly).
CLOUD_ROW = (640, 498)
RUN = '/run/box-wifi'  # the test's own files in the guest (memory, left out of every search)
BACKOFF = '/var/lib/tavra-shell/passcode_backoff.json'


def markers(m, lease):
    """What of the patient may be found, by name: the network's, and the survey's as the shell
    printed and stored it."""
    found = {
        'SSID': SSID,
        'PSK': PSK,
        'BSSID': BSSID,
        'BSSID (upper case)': BSSID.upper(),
    }
    for i, line in enumerate(m.sh('journalctl -t tavra-shell-health -o cat | sort -u', timeout=30).splitlines()):
        if len(line) >= 8 and "'" not in line:
            found['patient line %d (%s)' % (i, line)] = line
    crucial = m.sh("python3 -c 'import json; print(json.dumps(json.load(open(\"%s\")).get(\"crucial_symptoms\", []),"
                   " separators=(\",\", \":\")))'" % s.STATE, timeout=30).strip()
    assert crucial not in ('', '[]'), 'the survey stored no crucial symptom (%s)' % crucial
    found['crucial symptoms (%s)' % crucial] = crucial
    if lease:
        found['lease address'] = lease
    return found


def write_markers(m, marks):
    text = '\n'.join(marks.values()).replace("'", '')
    m.sh("mkdir -p %s && printf '%%s\\n' '%s' > %s/markers" % (RUN, text.replace('\n', "' '"), RUN), timeout=30)


def files_with_markers(m, marks):
    """{marker name: [files]} over every file of the guest's file systems (not /proc, /sys, /dev,
    the share, the test's own files, nor /usr, the packages' files, which nothing of a patient
    is written to)."""
    write_markers(m, marks)
    out = m.sh("find / /run /tmp /var/tmp -xdev \\( -path %s -o -path /mnt -o -path /proc -o -path /sys "
               "-o -path /dev -o -path /usr \\) -prune -o -type f -print0 2>/dev/null | sort -zu | "
               "xargs -0 grep -laF -f %s/markers 2>/dev/null | while read -r f; do "
               "grep -oaF -f %s/markers \"$f\" | sort -u | sed \"s|^|$f\\t|\"; done" % (RUN, RUN, RUN),
               timeout=600, check=False)[1]
    where = {}
    for line in out.splitlines():
        if '\t' not in line:
            continue
        path, text = line.split('\t', 1)
        for name, value in marks.items():
            if text == value:
                where.setdefault(name, set()).add(path)
    return {k: sorted(v) for k, v in where.items()}


def raw_disk_counts(ctx, m, marks, label):
    """How often each marker stands in the whole virtual disk, read raw (the guest paused)."""
    m.sh('sync', timeout=60)
    m.qmp.command('stop')
    raw = os.path.join(ctx.work, 'privacy-%s.raw' % label)
    try:
        subprocess.run(['qemu-img', 'convert', '-U', '-O', 'raw', m.disk, raw], check=True)
    finally:
        m.qmp.command('cont')
    counts = {}
    for name, value in marks.items():
        if name == 'lease address':
            continue  # also in the system's own files (Python's documentation of addresses)
        r = subprocess.run(['grep', '-a', '-c', '-F', '--', value, raw], stdout=subprocess.PIPE)
        counts[name] = int(r.stdout.strip() or 0)
    os.unlink(raw)
    ctx.figure('raw disk %s: %s markers found (%s)' % (
        label, sum(counts.values()), ', '.join('%s %d' % kv for kv in counts.items())))
    return counts


def survey_by_touch(ctx, m):
    """The survey, answered on the panel, until its thank-you screen is left."""
    ctx.step('a survey by touch that finds a crucial symptom')
    s.start_protocol(ctx, m)
    time.sleep(2)
    m.tap(640, 790)  # outside the popup: it closes
    time.sleep(3)
    m.tap(*s.SURVEY_BUTTON)
    answers = list(ANSWERS)
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline:
        png, words = s.screen_says(m, [''], 5)
        if png:
            os.unlink(png)
        low = words.lower()
        tokens = re.findall(r'[a-z]+', low)
        if 'thank you' in low:
            s.tap_text(ctx, m, 'Finish')
            return
        # A choices screen says "Choose an option" until one is chosen.
        if answers and 'option' in tokens:
            for cell in answers.pop(0):
                m.tap(*CELLS[cell])
                time.sleep(0.7)
            m.tap(*NEXT_BUTTON)
        elif 'later' in tokens:
            s.tap_text(ctx, m, 'Later')
        elif 'previous' in tokens:
            m.tap(*NEXT_BUTTON)
        time.sleep(1.5)
    shot, _ = s.look(m, 'survey-stuck')
    raise AssertionError('the survey did not end (answers left: %s; %s)' % (answers, s.keep(shot, 'stuck')))


def wrong_passcodes(ctx, m, count):
    m.tap(1100, 650)  # outside a settings popup left open: it closes
    time.sleep(2)
    s.open_settings_page(ctx, m, 'About', 'Device')
    time.sleep(4)  # the cloud row takes taps after 3 s
    m.tap(*CLOUD_ROW)
    deadline = time.monotonic() + 30
    cancel = None
    while cancel is None and time.monotonic() < deadline:
        cancel = s.find_text(m, 'cancel')
        time.sleep(0.5)
    assert cancel, 'no lock screen after a tap on the cloud row'
    one = (cancel[0], cancel[1] - 300)
    for _ in range(count):
        for _ in WRONG_PASSCODE:
            m.tap(*one)
            time.sleep(0.25)
        time.sleep(2.5)  # the shake, and a wait of up to 2 s
    m.tap(*cancel)
    time.sleep(1)
    m.tap(1100, 650)  # the settings popup closes
    time.sleep(2)


def backoff(m):
    return m.sh('cat %s 2>/dev/null || true' % BACKOFF, timeout=30).strip()


def reset_point(ctx, m, marks, point, n):
    """The device's patient data again (by nmcli, the shell's own files), a reset held after the
    point, the power cut, the boot: the reset finished before the shell started, nothing left."""
    ctx.step('a reset cut short after %s' % point)
    m.sh('nmcli --wait 60 device wifi connect %s password %s ifname wlan5 || true' % (SSID, PSK), timeout=120)
    lines = [v for k, v in marks.items() if k.startswith('patient line')]
    if lines:
        m.sh('systemd-cat -t tavra-shell-health echo %s' % shlex.quote(lines[0]), timeout=30)
    m.sh('systemd-run --unit=box-reset-%d -E TAVRA_SHELL_RESET_HOLD=%s /usr/sbin/tavra-shell-reset --yes'
         % (n, point), timeout=30)
    m.sh('for i in $(seq 120); do journalctl -u box-reset-%d -o cat | grep -q "held after %s" && exit 0; '
         'sleep 1; done; exit 1' % (n, point), timeout=150)
    m.kill()
    m = ctx.machine_for_disk(m, 'privacy-cut-%s' % point)
    s.boot_to_shell(ctx, m)
    resumed = [m.sh('systemctl show tavra-shell-reset-resume.service -p %s --value' % p, timeout=30).strip()
               for p in ('ExecMainExitTimestampMonotonic', 'Result')]
    shell = m.sh('systemctl show tavra-shell.service -p ExecMainStartTimestampMonotonic --value',
                 timeout=30).strip()
    assert resumed and resumed[0] != '0' and int(resumed[0]) <= int(shell), \
        'after a cut after %s the shell started (%s) before the reset finished (%s)' % (point, shell, resumed)
    left = files_with_markers(m, marks)
    assert not left, 'after a cut after %s and the boot: %s' % (point, left)
    ctx.figure('power cut after %s: the reset finished at boot %.1f s before the shell started; '
               'no marker left' % (point, (int(shell) - int(resumed[0])) / 1e6))
    return m


def privacy(ctx):
    m = s.boot_with_networks(ctx, 'privacy', rescan=False)
    ctx.step('the cloud link provisioned (a device key), so the lock screen guards it')
    m.sh('install -m 0640 -g tavra /mnt/box/device-public.pem /etc/tavra-shell/device-public.pem && '
         'sed -i "s|^\\[about\\]|[about]\\npublicKeyFile=/etc/tavra-shell/device-public.pem|" '
         '/etc/tavra-shell/tavra-shell.conf && grep -q ^publicKeyFile /etc/tavra-shell/tavra-shell.conf && '
         'systemctl restart tavra-shell', timeout=60)
    s.wait_unit(m, lambda st: st.get('ActiveState') == 'active', 120, 'the shell active again')
    time.sleep(5)
    m.sh('bash /mnt/box/wifi-networks.sh rename "Box WPA2" %s %s %s' % (SSID, PSK, BSSID), timeout=60)
    m.sh('for i in $(seq 30); do nmcli -t -f SSID device wifi list ifname wlan5 --rescan yes | '
         'grep -qx %s && break; sleep 2; done' % SSID, timeout=150)

    survey_by_touch(ctx, m)
    ctx.step('the marker network joined by touch')
    s.join(ctx, m, SSID, PSK)
    png, words = s.screen_says(m, ['192.0.2.'], 150)
    assert png, 'the marker network was not joined; the panel read: %s' % words[:300]
    lease = m.sh("nmcli -g IP4.ADDRESS device show wlan5 | cut -d/ -f1", timeout=30).strip()
    ctx.step('six wrong passcodes')
    wrong_passcodes(ctx, m, 6)
    state = backoff(m)
    assert '"wrong":6' in state and '"waitMs":1000' in state, 'after six wrong passcodes: %s' % state

    marks = markers(m, lease)
    health = m.sh('journalctl -t tavra-shell-health -o cat | wc -l', timeout=30).strip()
    assert health != '0', 'no patient lines under their own identifier in the journal'
    before = files_with_markers(m, marks)
    ctx.figure('before the reset, the markers stood in: %s' % '; '.join(
        '%s: %s' % (k, ', '.join(v)) for k, v in sorted(before.items())))

    ctx.step('the support archive: none of the markers, what a technician needs')
    archive = m.sh('tavra-shell-support-bundle', timeout=300).strip().splitlines()[-1]
    assert archive.startswith('/var/lib/tavra-shell-support/'), archive
    m.sh('rm -rf %s/bundle && mkdir -p %s/bundle && tar -C %s/bundle -xzf %s' % (RUN, RUN, RUN, archive),
         timeout=60)
    write_markers(m, marks)
    leaked = m.sh('grep -raoF -f %s/markers %s/bundle | sort -u || true' % (RUN, RUN), timeout=60).strip()
    assert not leaked, 'the support archive holds: %s' % leaked
    for f, text in (('network-this-boot.txt', 'NetworkManager['), ('network-this-boot.txt', 'wpa_supplicant['),
                    ('network-this-boot.txt', 'network '), ('kernel-this-boot.txt', 'kernel:'),
                    ('network-state.txt', 'wlan5'), ('versions.txt', 'tavra-shell '),
                    ('shell-this-boot.txt', 'tavra-shell['), ('connectivity-manager.txt', 'ActiveState=active')):
        rc, _ = m.sh('grep -qF -- %s %s/bundle/*/%s' % (subprocess.list2cmdline([text]), RUN, f), timeout=30,
                     check=False)
        assert rc == 0, 'the support archive\'s %s lacks "%s"' % (f, text)
    ctx.figure('support archive: no marker; NetworkManager, wpa_supplicant, kernel lines, state and '
               'versions in it; %s patient lines in the journal left out' % health)

    ctx.step('a reboot from the power page: the passcode\'s wait stays')
    s.reboot_by_touch(ctx, m)
    wrong_passcodes(ctx, m, 1)
    state = backoff(m)
    assert '"wrong":7' in state and '"waitMs":2000' in state, 'after a reboot and one more wrong entry: %s' % state

    counts_before = raw_disk_counts(ctx, m, marks, 'before the reset')
    ctx.step('the factory reset (the trim held back, then run)')
    m.sh('mount --bind /bin/true /usr/sbin/fstrim', timeout=30)
    rc, out = m.sh('tavra-shell-reset --yes </dev/null', timeout=600, check=False)
    m.sh('umount /usr/sbin/fstrim', timeout=30)
    assert rc == 0, 'the reset failed (%d): %s' % (rc, out[-2000:])
    left = files_with_markers(m, marks)
    assert not left, 'after the reset the markers stand in: %s' % left
    m.sh('test -f /etc/tavra-shell/tavra-shell.conf', timeout=30)
    radio = m.sh('nmcli radio wifi', timeout=30).strip()
    assert radio == 'enabled', 'the radio is %s after the reset' % radio
    assert not backoff(m), 'the passcode\'s wait outlived the reset'
    s.wait_unit(m, lambda st: st.get('ActiveState') == 'active', 120, 'the shell active after the reset')
    raw_disk_counts(ctx, m, marks, 'after the reset')
    m.sh('fstrim -av', timeout=300, check=False)
    raw_disk_counts(ctx, m, marks, 'after the reset and the trim')

    for n, point in enumerate(('schedule', 'profiles', 'journal')):
        m = reset_point(ctx, m, marks, point, n)
    assert counts_before, 'no figure before the reset'


SCENARIOS = {'privacy': (privacy, None)}
