"""Joins that end well later on the real NetworkManager: a new network whose DHCP server does not
answer keeps its profile and is joined by itself once the server answers; a network that hides its
name is joined by name, a wrong password first."""
import time

from box import screen_says
from steps import (RIGHT_KEY, WRONG_KEY, access_point_up, boot_with_networks, dhcp_up, join, keep_journal, keyboard_row,
                   nm_device_state, open_saved_tab, open_wifi_page, tap_between, tap_join_by_name,
                   tap_password_field, tap_text, type_on_keyboard, wifi_profiles)

ORDER = 46
SILENT = 'Box Silent'
HIDDEN = 'quietrouter'


def connected_address(m):
    """The device's IPv4 address from the test networks once NetworkManager calls it connected."""
    state = nm_device_state(m)
    if '100 (connected)' not in state:
        return None
    address = [w.split('/')[0] for w in state.replace(':', ' ').split() if w.startswith('192.0.2.')]
    return address[0] if address else None


def screen_says_not(m, phrase, seconds):
    """Waits until the phrase has left the panel."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        png, _ = screen_says(m, [phrase], 1)
        if png is None:
            return
        time.sleep(1)
    raise AssertionError('"%s" stayed on the panel for %d s' % (phrase, seconds))


def wifi_dhcp(ctx):
    m = boot_with_networks(ctx, 'wifi-dhcp')

    ctx.step('a new WPA2 network that gives no address: the right key, and the failure in words')
    tapped = join(ctx, m, 'Silent', RIGHT_KEY)
    png, words = screen_says(m, ['could not join', '192.0.2.'], 240)
    told = time.monotonic()
    keep_journal(ctx, m, 'no-dhcp')
    assert png and 'could not join' in words and '192.0.2.' not in words, \
        'no address: the panel read: %s' % words[:300]
    assert 'saved' in words, 'the failure does not say the network is kept: %s' % words[:300]
    ctx.figure('no DHCP: told on the panel %.0f s after the tap on Connect' % (told - tapped))

    ctx.step('the profile stays: NetworkManager has it, and so does the Saved list')
    assert SILENT in wifi_profiles(m), 'the profile is gone: %s' % wifi_profiles(m)
    ctx.figure('the kept profile: autoconnect, autoconnect-retries = %s' % ' '.join(m.sh(
        'nmcli -g connection.autoconnect,connection.autoconnect-retries connection show "%s"' % SILENT,
        timeout=30).split()))
    # The failure's snack bar (which names the network too) goes first.
    screen_says_not(m, 'could not join', 30)
    available = open_saved_tab(ctx, m)
    png, words = screen_says(m, ['box silent'], 30)
    assert png and 'box open' not in words, 'the Saved list read: %s' % words[:300]
    m.tap(*available)

    ctx.step('the DHCP server starts: the device joins by itself')
    dhcp_up(m, SILENT)
    started = time.monotonic()
    address = None
    deadline = started + 660  # beyond NetworkManager's 300 s block once its retries are used up
    while address is None and time.monotonic() < deadline:
        address = connected_address(m)
        if address is None:
            time.sleep(2)
    joined = time.monotonic()
    journal = keep_journal(ctx, m, 'dhcp-up')
    attempts = m.sh("journalctl -b -u NetworkManager -o cat --no-pager | "
                    "grep -c \"Activation: starting connection '%s'\" || true" % SILENT, timeout=60).strip()
    blocked = m.sh("journalctl -b -u NetworkManager -o cat --no-pager | "
                   "grep -i 'block.*autoconnect\\|autoconnect.*block\\|retries' | tail -3 || true", timeout=60)
    assert address, 'not joined %.0f s after the DHCP server started (NetworkManager: %s; %s)' % (
        joined - started, ' '.join(nm_device_state(m).split()), journal)
    ctx.figure('DHCP started: NetworkManager connected with %s %.0f s later (%s activations of %s '
               'since boot; %s)' % (address, joined - started, attempts, SILENT,
                                    ' | '.join(l.strip() for l in blocked.splitlines()) or 'no block line'))
    png, words = screen_says(m, [address], 120)
    assert png, 'joined by itself: the panel read: %s' % words[:300]
    ctx.figure('the panel showed %s %.0f s after the DHCP server started' % (address, time.monotonic() - started))


def wifi_hidden(ctx):
    m = boot_with_networks(ctx, 'wifi-hidden', rescan=False)
    access_point_up(m, HIDDEN)
    m.sh('nmcli device wifi rescan ifname wlan5 || true; sleep 5', timeout=60)

    ctx.step('"Join another network": the name typed, WPA2, a wrong password first')
    open_wifi_page(ctx, m)
    tap_join_by_name(ctx, m)
    keys = keyboard_row(m)
    type_on_keyboard(m, keys, HIDDEN)
    tap_between(ctx, m, 'Open', 'WPA3')  # WPA2
    tap_password_field(ctx, m)
    type_on_keyboard(m, keys, WRONG_KEY)
    tap_text(ctx, m, 'Connect')
    tapped = time.monotonic()
    png, words = screen_says(m, ['incorrect password', 'could not join', '192.0.2.'], 180)
    keep_journal(ctx, m, 'hidden-wrong-key')
    assert png and 'incorrect password' in words, \
        'a wrong key on the hidden network: the panel read: %s' % words[:300]
    ctx.figure('hidden network, wrong key: re-entry sheet %.0f s after the tap on Connect'
               % (time.monotonic() - tapped))
    hidden = m.sh('nmcli -g 802-11-wireless.hidden connection show "%s" 2>/dev/null || true' % HIDDEN,
                  timeout=30).strip()

    ctx.step('the right password on the re-entry sheet joins it: the connected panel with its address')
    keys = keyboard_row(m)
    type_on_keyboard(m, keys, RIGHT_KEY)
    tap_text(ctx, m, 'Connect')
    tapped = time.monotonic()
    png, words = screen_says(m, ['192.0.2.8'], 180)
    keep_journal(ctx, m, 'hidden-right-key')
    assert png, 'the right key on the hidden network: the panel read: %s (NetworkManager: %s)' % (
        words[:300], ' '.join(nm_device_state(m).split()))
    assert 'incorrect password' not in words, 'the re-entry sheet stayed over the joined network'
    ctx.figure('hidden network joined: the panel showed its address %.0f s after the tap' % (time.monotonic() - tapped))
    address = connected_address(m)
    assert address and address.startswith('192.0.2.8'), \
        'NetworkManager: %s' % ' '.join(nm_device_state(m).split())
    ssid = m.sh('nmcli -g 802-11-wireless.ssid,802-11-wireless.hidden connection show "%s"' % HIDDEN,
                timeout=30).split()
    assert ssid[-1] == 'yes', 'the profile is not marked hidden: %s (after the wrong key: %s)' % (ssid, hidden)


SCENARIOS = {
    'wifi-dhcp': (wifi_dhcp, None),
    'wifi-hidden': (wifi_hidden, None),
}
# Each runs for minutes on NetworkManager's own timers: named, not in the default run.
NOT_BY_DEFAULT = {'wifi-dhcp', 'wifi-hidden'}
