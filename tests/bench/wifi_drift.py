#!/usr/bin/python3
'''NetworkManager's own periodic scan as a client sees it, for the Wi-Fi benchmarks:

  wifi_drift.py SECONDS PERIOD SEED [NAME_FILE]

every PERIOD seconds each access point's strength moves by up to 3 (seeded, so the runs with and
without the page see the same drift) and then the device's LastScan moves. It goes through
dbusmock's control interface, not RequestScan, so every scan request on the bus is the shell's;
its own calls are told apart by its bus name, written to NAME_FILE.
'''

import random
import sys
import time

import dbus

NM = 'org.freedesktop.NetworkManager'
PROPS = 'org.freedesktop.DBus.Properties'
MOCK = 'org.freedesktop.DBus.Mock'


def main():
    seconds, period, seed = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    bus = dbus.SystemBus()
    if len(sys.argv) > 4:
        with open(sys.argv[4], 'w', encoding='utf-8') as f:
            f.write(bus.get_unique_name() + '\n')
    manager = bus.get_object(NM, '/org/freedesktop/NetworkManager')
    wifi = None
    for path in manager.Get(NM, 'AllDevices', dbus_interface=PROPS):
        if int(bus.get_object(NM, path).Get(NM + '.Device', 'DeviceType', dbus_interface=PROPS)) == 2:
            wifi = path
    if wifi is None:
        sys.exit('no Wi-Fi device')
    device = bus.get_object(NM, wifi)
    end = time.monotonic() + seconds
    while time.monotonic() + period < end:
        time.sleep(period)
        for ap in device.Get(NM + '.Device.Wireless', 'AccessPoints', dbus_interface=PROPS):
            obj = bus.get_object(NM, ap)
            strength = int(obj.Get(NM + '.AccessPoint', 'Strength', dbus_interface=PROPS))
            strength = max(1, min(100, strength + rng.randint(-3, 3)))
            obj.UpdateProperties(NM + '.AccessPoint', {'Strength': dbus.Byte(strength)},
                                 dbus_interface=MOCK)
        now = int(time.clock_gettime(time.CLOCK_BOOTTIME) * 1000)
        device.UpdateProperties(NM + '.Device.Wireless', {'LastScan': dbus.Int64(now)},
                                dbus_interface=MOCK)


if __name__ == '__main__':
    main()
