"""The arm64 board's run, and its short forms of power and Wi-Fi. Its default is what shows the
package works on that architecture: the boot, a turned panel, a Wi-Fi join on the real stack, the
power page, an unattended upgrade from the signed repository and the reset between patients, each
on the arm64 reference image's disk, and `image`, that disk's own check and boot."""
from box import screen_says
from steps import RIGHT_KEY, boot_to_shell, boot_with_networks, nmcli_join, open_settings_page, reboot_by_touch

ORDER = 60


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
    address = nmcli_join(ctx, m, 'Box WPA2', RIGHT_KEY)
    ctx.step('the Wi-Fi page shows the connected network with its address (%s)' % address)
    open_settings_page(ctx, m, 'Wifi', 'Disconnect')
    png, words = screen_says(m, [address], 90)
    assert png, 'the Wi-Fi page does not show the joined network\'s address; it read: %s' % words[:300]


SCENARIOS = {
    'reboot': (reboot, None),
    'wifi-join': (wifi_join, None),
}
NOT_BY_DEFAULT = {'reboot', 'wifi-join'}
DEFAULT_FOR_ARCH = {'arm64': ['boot', 'rotation', 'wifi-join', 'power', 'upgrade', 'reset', 'image']}
