'''NetworkManager stand-in for the demo and the tests.

python-dbusmock's "networkmanager" template plus what libnm and the shell rely on and the
template lacks: a Wi-Fi device's "LastScan" and "ActiveAccessPoint" properties, a "RequestScan"
that moves "LastScan", and "Device.Disconnect". Parameter "demo": true adds one Wi-Fi device,
a few access points and a saved, active profile.
'''

import time

import dbus
import dbusmock
from dbusmock.templates import networkmanager as nm
# The template's mock-control methods (AddAccessPoint, AddWiFiConnection, ...) are picked up
# from this module's namespace by dbusmock.
from dbusmock.templates.networkmanager import *  # noqa: F401,F403 pylint: disable=wildcard-import,unused-wildcard-import

BUS_NAME = nm.BUS_NAME
MAIN_OBJ = nm.MAIN_OBJ
MAIN_IFACE = nm.MANAGER_IFACE
SYSTEM_BUS = True

WIRELESS = nm.WIRELESS_DEVICE_IFACE
DEVICE = nm.DEVICE_IFACE


def _boottime_ms():
    return dbus.Int64(int(time.clock_gettime(time.CLOCK_BOOTTIME) * 1000))


def _request_scan(dev_obj):
    dev_obj.Set(WIRELESS, 'LastScan', _boottime_ms())


def _disconnect(dev_obj):
    manager = dbusmock.get_object(nm.MANAGER_OBJ)
    active = dev_obj.Get(DEVICE, 'ActiveConnection')
    manager.SetDeviceDisconnected(dev_obj.path)
    # Set, not UpdateProperties: dbusmock cannot wrap an object path in UpdateProperties.
    dev_obj.Set(WIRELESS, 'ActiveAccessPoint', dbus.ObjectPath('/'))
    if active != '/':
        actives = [a for a in manager.Get(nm.MANAGER_IFACE, 'ActiveConnections') if a != active]
        manager.SetProperty(nm.MANAGER_OBJ, nm.MANAGER_IFACE, 'ActiveConnections',
                            dbus.Array(actives, signature='o'))


@dbus.service.method(nm.MOCK_IFACE, in_signature='ssu', out_signature='s')
def AddWiFiDevice(self, device_name, iface_name, state):
    '''Adds a Wi-Fi device with the properties and methods libnm needs.'''
    path = nm.AddWiFiDevice(self, device_name, iface_name, state)
    dev_obj = dbusmock.get_object(path)
    dev_obj.request_scan = _request_scan
    dev_obj.disconnect = _disconnect
    dev_obj.AddProperties(WIRELESS, {'LastScan': dbus.Int64(-1),
                                     'ActiveAccessPoint': dbus.ObjectPath('/')})
    dev_obj.AddMethod(WIRELESS, 'RequestScan', 'a{sv}', '', 'self.request_scan(self)')
    dev_obj.AddMethod(DEVICE, 'Disconnect', '', '', 'self.disconnect(self)')
    return path


def _populate_demo(mock):
    dev = mock.AddWiFiDevice('wlan0', 'wlan0', nm.DeviceState.DISCONNECTED)
    aps = {}
    for name, ssid, strength, security in (
            ('ap_home', 'HomeNet', 82, nm.NM80211ApSecurityFlags.NM_802_11_AP_SEC_KEY_MGMT_PSK),
            ('ap_clinic', 'Clinic-Guest', 58, nm.NM80211ApSecurityFlags.NM_802_11_AP_SEC_NONE),
            ('ap_neighbour', 'Neighbour 5G', 31, nm.NM80211ApSecurityFlags.NM_802_11_AP_SEC_KEY_MGMT_PSK)):
        aps[ssid] = mock.AddAccessPoint(dev, name, ssid, '00:11:22:33:44:%02x' % strength,
                                        dbus.UInt32(2), dbus.UInt32(2437), dbus.UInt32(54000),
                                        dbus.Byte(strength), dbus.UInt32(security))
    conn = mock.AddWiFiConnection(dev, 'HomeNet', 'HomeNet', 'wpa-psk')
    mock.AddActiveConnection([dev], conn, aps['HomeNet'], 'HomeNet', dbus.UInt32(2))
    dev_obj = dbusmock.get_object(dev)
    dev_obj.Set(WIRELESS, 'ActiveAccessPoint', dbus.ObjectPath(aps['HomeNet']))
    dev_obj.Set(WIRELESS, 'LastScan', _boottime_ms())


def load(mock, parameters):
    nm.load(mock, parameters)
    if parameters.get('demo'):
        _populate_demo(mock)
