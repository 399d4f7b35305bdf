"""Joining Wi-Fi networks by touch on the real stack (NetworkManager, wpa_supplicant, hostapd and
DHCP on simulated radios): wrong keys, re-entry, open networks, failures told in words."""
import time

from box import screen_says
from steps import (RIGHT_KEY, access_point_down, boot_with_networks, join, keyboard_row, left_from_elsewhere,
                   open_wifi_page, tap_text, type_on_keyboard, wrong_then_right)

ORDER = 40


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
    access_point_down(m, 'Box WPA2')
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


SCENARIOS = {
    'wifi': (wifi, None),
    'wifi-more': (wifi_more, None),
}
# wifi-more (about 6 minutes under emulation) runs when named, to keep ./dev test within its time.
NOT_BY_DEFAULT = {'wifi-more'}
