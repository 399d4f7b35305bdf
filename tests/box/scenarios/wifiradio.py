"""The Wi-Fi radio switched off from elsewhere is not a dead end: the Wi-Fi page says so and turns
it on again by touch, through NetworkManager and the package's polkit rule."""
import time

from box import find_text, screen_says
from steps import boot_with_networks, open_wifi_page

ORDER = 45
# The "Turn on Wi-Fi" button stands this far below the line "Wi-Fi is off" (OCR reads the line
# well; the button's grey words less so).
BUTTON_BELOW_LINE = 67


def wifi_radio(ctx):
    m = boot_with_networks(ctx, 'wifi-radio')

    ctx.step('Wi-Fi switched off with nmcli: the page says so and offers to turn it on')
    m.sh('nmcli radio wifi off', timeout=60)
    open_wifi_page(ctx, m)
    png, words = screen_says(m, ['wi-fi is off'], 90)
    assert png, 'with the radio off the page read: %s' % words[:300]

    ctx.step('a touch on "Turn on Wi-Fi" switches the radio on: the networks come back')
    where = None
    deadline = time.monotonic() + 30
    while where is None and time.monotonic() < deadline:
        where = find_text(m, 'off')
    assert where, 'the line "Wi-Fi is off" was not found on the panel'
    m.tap(where[0], where[1] + BUTTON_BELOW_LINE)
    png, words = screen_says(m, ['box open', 'box wpa2'], 120)
    assert png, 'after "Turn on Wi-Fi" the page read: %s' % words[:300]
    radio = m.sh('nmcli radio wifi', timeout=30).strip()
    assert radio == 'enabled', 'NetworkManager says the radio is %s' % radio


SCENARIOS = {
    'wifi-radio': (wifi_radio, None),
}
NOT_BY_DEFAULT = {'wifi-radio'}
