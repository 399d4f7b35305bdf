"""The box's scenarios of a maker's board: a panel mounted turned, the connectivity manager's bus
rules as the package ships them, and NetworkManager's connectivity check."""
import re
import subprocess
import time

from box import BoxError, drop, keep, look, ocr, wait_unit
from steps import SETTINGS_BUTTON, wait_first_frame

ORDER = 55

CONF = '/etc/tavra-shell/tavra-shell.conf'
WEEKDAYS = ('monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday')


def on_panel(point, rotation, panel):
    """Where a point of the user's upright screen lies on a panel whose picture the shell turns
    clockwise by `rotation`."""
    x, y = point
    w, h = panel
    return {0: (x, y), 90: (w - y, x), 180: (w - x, h - y), 270: (y, h - x)}[rotation]


def upright(shot, rotation, label):
    """The screendump as the user sees it: the panel is mounted turned by the opposite of the
    shell's turn (a portrait panel at 90 has its own top edge at the user's left), so the picture
    is turned back by `rotation` counter-clockwise."""
    png = shot.path[:-4] + '-' + label + '.png'
    subprocess.run(['convert', shot.path, '-rotate', str(-rotation), png], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return png


def restart_shell(ctx, m, settings):
    """New device settings, read at the shell's next start."""
    old = wait_unit(m, lambda s: s.get('ActiveState') == 'active', 300, 'the shell active')['MainPID']
    m.sh("printf '%%s\\n' %s >> %s && systemctl restart tavra-shell.service"
         % (' '.join("'%s'" % line for line in settings), CONF), timeout=60)
    wait_unit(m, lambda s: s.get('ActiveState') == 'active' and s.get('MainPID') not in (old, '0'),
              120, 'the shell restarted with the new settings')
    time.sleep(5)


def turned_panel(ctx, m, panel, rotation):
    ctx.step('%dx%d panel, [display] rotation=%d: the home screen upright for the user'
             % (panel[0], panel[1], rotation))
    restart_shell(ctx, m, ['[display]', 'rotation=%d' % rotation])
    lines = m.sh('journalctl -b -o cat --no-pager -u tavra-shell.service | grep -c "display/rotation" || true',
                 timeout=30).strip()
    assert lines == '0', 'the shell reported the rotation setting as wrong'
    deadline = time.monotonic() + 60
    while True:
        shot, kind = look(m, 'turned')
        assert shot is not None and (shot.width, shot.height) == panel, \
            'the panel is %s, not %dx%d' % (shot and (shot.width, shot.height), panel[0], panel[1])
        png = upright(shot, rotation, 'upright')
        words = ' '.join(ocr(png).split())
        # The clock and the weekday are white on the home screen; the dim captions do not read.
        if re.search(r'\b\d\d:\d\d\b', words) and any(day in words for day in WEEKDAYS):
            break
        if time.monotonic() > deadline:
            raise AssertionError('turned back upright, the home screen does not read (%s): %s'
                                 % (png, words[:300]))
        drop(shot)
        time.sleep(2)
    ctx.step('a tap where the user sees the settings button opens the settings')
    before = words
    home = shot
    target = on_panel(SETTINGS_BUTTON, rotation, panel)
    m.tap(*target)
    deadline = time.monotonic() + 30
    while True:
        time.sleep(1)
        shot, _ = look(m, 'settings')
        png = upright(shot, rotation, 'settings')
        words = ' '.join(ocr(png).split())
        if 'power' in words and 'about' in words:
            break
        if time.monotonic() > deadline:
            raise AssertionError('a tap at %s (the settings button, turned %d) did not open the '
                                 'settings (%s): %s' % (target, rotation, png, words[:300]))
        drop(shot)
    assert 'power' not in before, 'the settings were open before the tap'
    # The modal popup dims the whole screen the user sees, both sides of it.
    for corner in ((100, 700), (1180, 700)):
        at = on_panel(corner, rotation, panel)
        lit, dimmed = sum(home.pixel(*at)), sum(shot.pixel(*at))
        assert dimmed < lit, 'with the settings open, the screen at %s is not dimmed (%s)' % (
            corner, png)
    ctx.figure('%dx%d at %d: home screen and settings read upright; the tap at panel %s opened them'
               % (panel[0], panel[1], rotation, target))
    m.tap(*on_panel((640, 790), rotation, panel))  # outside the popup: it closes


def rotation(ctx):
    for panel, turn in (((800, 1280), 90), ((1280, 800), 180)):
        m = ctx.machine_for('rotation-%d' % turn)
        m.panel = panel
        ctx.step('boot a %dx%d panel to the shell' % panel)
        m.start()
        wait_first_frame(ctx, m)
        m.wait_agent()
        turned_panel(ctx, m, panel, turn)
        m.kill()


MANAGER = 'com.Tavra.Connectivity.Manager'
MANAGER_CALL = 'busctl --system call %s /com/Tavra/Connectivity/Manager %s' % (MANAGER, MANAGER)


def as_user(user, cmd):
    """A command as another local user, without a login (the guest's users have no shell)."""
    return 'setpriv --reuid=%s --regid="$(id -g %s)" --init-groups -- %s' % (user, user, cmd)


def contract(ctx):
    """The connectivity manager's bus rules as the package ships them, in effect in the box:
    only the service's own user owns its name, only the shell's user and root call it."""
    m = ctx.machine_for('contract')
    ctx.step('boot to the shell; the simulator runs as tavra-connectivity under the shipped rules')
    m.start()
    wait_first_frame(ctx, m)
    m.wait_agent()
    wait_unit(m, lambda s: s.get('ActiveState') == 'active', 300, 'the shell active')
    rules = m.sh('cmp /usr/share/tavra-shell/connectivity/%s.conf /etc/dbus-1/system.d/%s.conf && echo same'
                 % (MANAGER, MANAGER), timeout=30, check=False)[1]
    assert 'same' in rules, 'the box does not run the package\'s bus rules: %s' % rules
    owner = m.sh('busctl --system status %s | sed -n "s/^UID=//p"' % MANAGER, timeout=30).strip()
    uid = m.sh('id -u tavra-connectivity', timeout=30).strip()
    assert owner == uid, 'the name is owned by uid %s, not the service\'s user %s' % (owner, uid)

    ctx.step('another user may not call Pair')
    rc, out = m.sh(as_user('nobody', MANAGER_CALL + ' PairScale s AA:BB:CC:DD:EE:FF'), timeout=60,
                   check=False)
    assert rc != 0 and 'denied' in out.lower(), 'nobody called PairScale (%d): %s' % (rc, out)
    rc, out = m.sh(as_user('nobody', MANAGER_CALL + ' UnpairBiosensor'), timeout=60, check=False)
    assert rc != 0 and 'denied' in out.lower(), 'nobody called UnpairBiosensor (%d): %s' % (rc, out)
    ctx.step('the shell\'s user and root may call it')
    for user in ('tavra', 'root'):
        rc, out = m.sh(as_user(user, 'busctl --system get-property %s /com/Tavra/Connectivity/Manager '
                               '%s Version' % (MANAGER, MANAGER)), timeout=60, check=False)
        assert rc == 0 and out.startswith('s '), '%s could not read Version (%d): %s' % (user, rc, out)
    denied = m.sh('journalctl -b -o cat --no-pager -u tavra-shell.service | grep -ci "denied" || true',
                  timeout=30).strip()
    assert denied == '0', 'the shell was denied something on the bus'

    ctx.step('another user may not own the name, even while the service is away')
    m.sh('systemctl stop tavra-devsim.service', timeout=60)
    rc, out = m.sh(as_user('nobody', '/usr/local/libexec/tavra-devsim --quiet'), timeout=60, check=False)
    assert rc != 0, 'nobody ran a connectivity manager (%d): %s' % (rc, out)
    rc, out = m.sh('busctl --system status %s' % MANAGER, timeout=30, check=False)
    assert rc != 0, 'the name has an owner after nobody tried: %s' % out
    ctx.step('the service\'s own user may')
    m.sh('systemctl start tavra-devsim.service', timeout=60)
    owner = m.sh('busctl --system status %s | sed -n "s/^UID=//p"' % MANAGER, timeout=30).strip()
    assert owner == uid, 'the service came back as uid %s' % owner
    ctx.figure('bus rules: nobody denied PairScale, UnpairBiosensor and the name; tavra and root call it')


# The Wi-Fi indicator's centre on the upright 1280x800 screen, and the states' disc colours.
WIFI_INDICATOR = (978, 60)
STATE_COLOURS = {'Good': (0x33, 0xC6, 0x00), 'Warning': (0xF5, 0xB1, 0x00),
                 'Error': (0xE4, 0x00, 0x00), 'Empty': (0x47, 0x47, 0x47)}


def indicator_state(shot, centre=WIFI_INDICATOR, half=24):
    """The state whose colour most of the indicator's pixels have."""
    counts = dict.fromkeys(STATE_COLOURS, 0)
    cx, cy = centre
    for y in range(cy - half, cy + half, 2):
        for x in range(cx - half, cx + half, 2):
            p = shot.pixel(x, y)
            for name, c in STATE_COLOURS.items():
                if all(abs(a - b) <= 12 for a, b in zip(p, c)):
                    counts[name] += 1
    best = max(counts, key=counts.get)
    return best if counts[best] > 20 else None, counts


def shell_states(m):
    return m.sh("journalctl -b -o cat --no-pager -u tavra-shell.service | "
                "sed -n 's/^########### new state: //p'", timeout=30).split()


def connectivity(ctx):
    """NetworkManager's connectivity check (Debian's, as the package recommends) answered inside
    the test network: the status bar's Wi-Fi indicator for the internet, none, and a portal."""
    m = ctx.machine_for('connectivity')
    ctx.step('boot to the shell; the test networks; Box Open joined')
    m.start()
    wait_first_frame(ctx, m)
    m.wait_agent()
    wait_unit(m, lambda s: s.get('ActiveState') == 'active', 300, 'the shell active')
    m.sh('test -f /usr/lib/NetworkManager/conf.d/20-connectivity-debian.conf', timeout=30)
    m.sh('bash /mnt/box/wifi-networks.sh up && bash /mnt/box/wifi-networks.sh check full', timeout=120)
    m.sh('for i in $(seq 30); do nmcli -t -f SSID device wifi list ifname wlan5 --rescan yes | '
         'grep -qx "Box Open" && break; sleep 2; done', timeout=150)
    rc, out = m.sh('nmcli --wait 120 device wifi connect "Box Open" ifname wlan5', timeout=180, check=False)
    assert rc == 0, 'nmcli could not join Box Open (%d): %s' % (rc, out[-1000:])
    seen = []
    for mode, expect_nm, expect_shell, expect_state in (
            ('full', 'full', 'connectedGlobal', 'Good'),
            ('down', 'limited', 'connectedSite', 'Warning'),
            ('full', 'full', 'connectedGlobal', 'Good'),
            ('portal', 'portal', 'connectedSite', 'Warning')):
        what = {'full': 'the internet', 'down': 'no uplink', 'portal': 'a captive portal'}[mode]
        ctx.step('%s: NetworkManager says %s, the Wi-Fi indicator %s' % (what, expect_nm, expect_state))
        m.sh('bash /mnt/box/wifi-networks.sh check %s' % mode, timeout=60)
        nm = ''
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline:
            nm = m.sh('nmcli networking connectivity check', timeout=60, check=False)[1].strip()
            if nm == expect_nm:
                break
            time.sleep(2)
        assert nm == expect_nm, '%s: NetworkManager\'s check says %r, not %r' % (what, nm, expect_nm)
        deadline = time.monotonic() + 30
        while True:
            shot, _ = look(m, 'indicator-' + mode)
            state, counts = indicator_state(shot)
            states = shell_states(m)
            if state == expect_state and states and states[-1] == expect_shell:
                break
            if time.monotonic() > deadline:
                raise AssertionError('%s: the Wi-Fi indicator is %s %s (%s), the shell\'s last state %s'
                                     % (what, state, counts, keep(shot, mode), states[-1:]))
            drop(shot)
            time.sleep(1)
        seen.append('%s: %s, %s, %s' % (what, nm, expect_shell, state))
        keep(shot, mode)
    ctx.figure('connectivity: ' + '; '.join(seen))


SCENARIOS = {
    'rotation': (rotation, None),
    'contract': (contract, None),
    'connectivity': (connectivity, None),
}
