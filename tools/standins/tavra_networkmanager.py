'''NetworkManager stand-in for the demo and the tests.

python-dbusmock's "networkmanager" template plus what libnm and the shell rely on and the
template lacks:
- "AllDevices" on the manager, a Wi-Fi device's "LastScan" and "ActiveAccessPoint", a
  "RequestScan" that moves "LastScan", and "Device.Disconnect";
- "AddConnection" that refuses what NetworkManager refuses (a WPA key that is not 8 to 63
  characters or 64 hex digits, an empty SSID), and "GetSettings" that, like NetworkManager, never
  returns a secret;
- "ActivateConnection" that walks the device through prepare, config and ip-config to activated
  (an active connection with an "Ip4Config" holding an address), one step every "step_ms"
  (parameter, default 300 ms). Every step sets "State" and "StateReason" in one
  "PropertiesChanged" and sends "StateChanged" (new, old, reason), as NetworkManager does; libnm
  follows "StateReason" alone.
- How a join ends, as NetworkManager ends it when no secret agent is registered (the shell
  registers none):
  * wrong key (parameter "passwords": {ssid: password}, or SetPasswords): config -> need-auth ->
    failed (reason 7, no-secrets) 3 ms later -> disconnected, "ActiveAccessPoint" back to "/".
    SetSecretAgent(true) holds at need-auth instead, as when an agent is asked;
  * SetJoinOutcome(ssid, outcome), outcome one of "out-of-range" (config -> failed, reason 53
    ssid-not-found), "dhcp-failure" (ip-config, then after "dhcp_ms" failed with reason 5
    ip-config-unavailable), "ipv6-only" (activated without an IPv4 address), "association-timeout"
    (config -> need-auth with reason none -> failed, reason 7), "slow-dhcp" (joins after "dhcp_ms" in ip-config)
    or "" (joins).
  A profile that does not exist is refused; an access point that is gone, or "/", is left to the
  device, which looks for the profile's SSID and fails with reason 53 when it is out of range.
- Scans: a scan moves "LastScan" after "scan_ms" and changes every strength by up to
  "scan_jitter" (default 3; a seeded generator, so a run repeats), which may reorder the list.
  "RequestScan" is refused with Device.NotAllowed while the device is unavailable; otherwise it is
  accepted and only marks a scan as wanted, which starts as 1.42's _scan_kickoff allows
  (nm-device-wifi.c 494-550, 1496-1516, 1723-1895): not while the device activates (prepare to
  secondaries, need-auth and deactivating put it off until the device is disconnected, failed or
  activated), not within "scan_rate_ms" (1500) of the previous scan's start, "scan_rate_active_ms"
  (8000) while connected, nor within 200 ms of the previous scan's end; a request during a scan
  gives one more scan after it. SetScanLimits changes the two rates; ScanPending tells whether a
  wanted scan waits. With SetScanRefusals(true) a request is refused while a scan runs or the
  device activates, as NetworkManager before 1.26 did.
- A join whose access point is not in the list (gone, or "/" with no compatible one in range)
  gets a fake access point made from the profile (nm-wifi-ap.c
  nm_wifi_ap_new_fake_from_connection, nm-device-wifi.c act_stage1_prepare 3133-3153): listed
  with strength 0 and the profile's SSID, the device's "ActiveAccessPoint" while the join lasts,
  and removed when the device lets go of it.
- A stored profile whose security does not fit the access point (an open profile on a WPA2
  network, a wpa-psk one on a WPA3-only network; libnm-core's
  nm_setting_wireless_ap_security_compatible) never gets past the supplicant: after the
  supplicant timeout ("sae_timeout_ms") failed with reason 53 (nm-device-wifi.c 2905-2908).
- GetSettings of a profile whose "connection.permissions" does not name the caller is refused
  with Settings.PermissionDenied (nm-settings-connection.c auth_start, nm-auth-utils.c
  nm_auth_is_subject_in_acl; root may read any). Parameter "caller" names the user the caller
  stands for (default: the stand-in's own user), so tests running as root can play the shell's
  unprivileged user.
- SetReadOnly(profile): its "Delete" is refused, as for a profile in read-only storage.
- SetAutoconnect(profile): a "Disconnect" of the device is followed at once by the activation of
  that profile (autoconnect taking up another network).
- AddHiddenAccessPoint: a network that does not broadcast its name, found (and then named) by a
  profile marked hidden, as NetworkManager's probe for hidden profiles finds it.
- The Wi-Fi radio: "WirelessEnabled" set by a caller (as the shell's "Turn on Wi-Fi" does) or
  by the tests switches every Wi-Fi device to unavailable (its access points gone) or back to
  disconnected (found again, autoconnect following); SetRadioHardware(false) plays rfkill's hard
  block: "WirelessHardwareEnabled" false, and "WirelessEnabled" false whatever is asked.
- A failed activation is tried again by autoconnect, as NetworkManager does (nm-policy.c): up to
  three more times while its network is in range, then again after "autoconnect_reset_ms"
  (300 s); never after a failure for want of secrets, nor on a device a "Disconnect" blocked.
  Parameter "autoconnect_retry": false turns this off.
Sequences follow NetworkManager 1.42.4 (the version Debian 12 ships) unless a test asks for a
kinder one:
- every secured join: config -> need-auth (reason none) -> prepare -> config as NetworkManager
  fetches the profile's stored secrets, before the supplicant starts;
- a wrong WPA2 key: the supplicant drops the 4-way handshake after "handshake_ms" (default 2000):
  need-auth with reason 8 (supplicant-disconnect), then failed with reason 7 (no-secrets) since no
  agent answers (src/core/devices/wifi/nm-device-wifi.c, handle_8021x_or_psk_auth_fail and
  supplicant_iface_state_is_completed's neighbours, 2343-2366);
- a wrong key on a network that advertises SAE (RsnFlags 0x400, alone or with PSK 0x100 in
  transition mode): 1.42 adds SAE to wpa-psk profiles (nm-supplicant-config.c 869-908) and the
  supplicant prefers it; SAE fails before association, so no need-auth: after the supplicant
  timeout ("sae_timeout_ms", default 25000, nm-device-wifi.c 2905-2908) failed with reason 53
  (ssid-not-found, as ssid_found was never set, 2488-2490);
- a profile added while a Wi-Fi device is disconnected and its network is in range is taken up
  by autoconnect right after the reply to AddConnection (nm-policy.c connection_added -> schedule_activate_all, 2538-2544; Wi-Fi's
  can_auto_connect has no "never connected" check, nm-device-wifi.c 1331-1375), unless the
  profile says autoconnect false or a "Disconnect" blocked autoconnect on the device (lifted by
  the next "ActivateConnection"); parameter "autoconnect": false turns this off;
- a new activation on a busy device: the old active connection goes deactivating, then
  deactivated, the device deactivating -> disconnected with reason 60 (new-activation), then the
  new one starts (nm-device.c 13650-13655, nm-manager.c 5302-5321);
- every active connection sends "StateChanged" (state, reason) as it moves, as libnm's
  NMActiveConnection "state-changed" needs (nm-act-request.c device_state_changed: failed,
  disconnected, unavailable and unmanaged devices give deactivated with reason 3);
- IPv6 comes before IPv4 ("ipv4_delay_ms" after activated, default 0 here as the router
  advertisement and DHCP race; the address arrives on the active connection's Ip4Config);
- DropDevice(reason): the device goes unavailable mid-join (rfkill, supplicant crash).
NetworkManager restarting is the service stopped and started again; the tests give the devices
and access points other names, so object paths are renumbered as after a real restart.

Parameter "demo": true adds one Wi-Fi device with eight access points (a saved and active secured
network, an open one, a secured one to join, one without a name, a WPA3-only one, an
enterprise one, a secured one with a 32-byte name whose join fails for want of an address, and
an open one with a 32-byte name that joins)
and a stored wired profile.
'''

import os
import pwd
import random
import time
import uuid

import dbus
import dbusmock
from dbusmock.templates import networkmanager as nm
# The template's mock-control methods (AddAccessPoint, AddWiFiConnection, ...) are picked up
# from this module's namespace by dbusmock.
from dbusmock.templates.networkmanager import *  # noqa: F401,F403 pylint: disable=wildcard-import,unused-wildcard-import
from gi.repository import GLib

BUS_NAME = nm.BUS_NAME
MAIN_OBJ = nm.MAIN_OBJ
MAIN_IFACE = nm.MANAGER_IFACE
SYSTEM_BUS = True

WIRELESS = nm.WIRELESS_DEVICE_IFACE
DEVICE = nm.DEVICE_IFACE
IP4_IFACE = 'org.freedesktop.NetworkManager.IP4Config'
SECURITY = '802-11-wireless-security'

# The demo's networks: name, SSID, strength, RsnFlags; the secured ones' passwords; how joins
# end where they do not simply succeed. The guest wing's name is 32 bytes, the most 802.11
# allows (31 characters: "é" takes two bytes), and its router hands out no address.
DEMO_GUEST_WING = 'Tavra Clinic Caf\u00e9 Guest Wing 02'
# Its neighbour, open, joins: the connected panel with a name as long as 802.11 allows.
DEMO_GUEST_WING_OPEN = 'Tavra Clinic Caf\u00e9 Guest Wing 01'
DEMO_PASSWORDS = {'HomeNet': 'homesweethome', 'Tavra Lab': 'tavrademo',
                  DEMO_GUEST_WING: 'guestwing'}
DEMO_OUTCOMES = {DEMO_GUEST_WING: 'dhcp-failure'}
DEMO_NETWORKS = (
    ('ap_home', 'HomeNet', 82, 0x100),
    ('ap_clinic', 'Clinic-Guest', 58, 0),
    ('ap_lab', 'Tavra Lab', 64, 0x100),
    ('ap_hidden', '', 20, 0x100),
    ('ap_sae', 'Neighbour WPA3', 31, 0x400),
    ('ap_staff', 'Clinic-Staff', 45, 0x200),
    ('ap_guest_wing', DEMO_GUEST_WING, 46, 0x100),
    ('ap_guest_wing_open', DEMO_GUEST_WING_OPEN, 47, 0),
)

_state = {'step_ms': 300, 'passwords': {}, 'count': 0, 'mock': None, 'secret_agent': False,
          'outcomes': {}, 'scan_ms': 0, 'scan_jitter': 3, 'scan_refusals': False,
          'scanning': False, 'read_only': set(), 'autoconnect': None, 'dhcp_ms': 1000,
          'random': random.Random(15), 'handshake_ms': 2000, 'sae_timeout_ms': 25000,
          'autoconnect_new': True, 'autoconnect_blocked': set(), 'ipv4_delay_ms': 0,
          'ac_states': {}, 'settings_count': 0, 'disconnect_ms': 300,
          'scan_rate_ms': 1500, 'scan_rate_active_ms': 8000, 'scan_wanted': False,
          'scan_started_ms': None, 'scan_done_ms': None, 'scan_timer': None, 'caller': None,
          'fake_aps': {}, 'retries': {}, 'hidden_aps': {}, 'hidden_ssids': {}, 'autoconnect_retry': True,
          'autoconnect_reset_ms': 300000}

# NetworkManager's device state reasons the stand-in gives.
REASON_NONE = 0
REASON_NO_SECRETS = 7
REASON_SUPPLICANT_DISCONNECT = 8
REASON_NEW_ACTIVATION = 60
AC_REASON_DEVICE_DISCONNECTED = 3
AC_REASON_USER_DISCONNECTED = 2
RSN_SAE = 0x400
OWE_TM = 0x1000
AC_ACTIVATING, AC_ACTIVATED, AC_DEACTIVATING, AC_DEACTIVATED = 1, 2, 3, 4
REASON_IP_CONFIG_UNAVAILABLE = 5
REASON_USER_REQUESTED = 39
REASON_SSID_NOT_FOUND = 53
OUTCOMES = ('', 'out-of-range', 'dhcp-failure', 'ipv6-only', 'association-timeout', 'slow-dhcp')


def _boottime_ms():
    return dbus.Int64(int(time.clock_gettime(time.CLOCK_BOOTTIME) * 1000))


def _manager():
    return dbusmock.get_object(nm.MANAGER_OBJ)


def _sync_all_devices():
    manager = _manager()
    manager.Set(nm.MANAGER_IFACE, 'AllDevices',
                dbus.Array(manager.Get(nm.MANAGER_IFACE, 'Devices'), signature='o'))


def _set_active_state(active, state, reason=0):
    '''An active connection's move: "State" and its "StateChanged" (state, reason).'''
    if not active or str(active) == '/' or _state['ac_states'].get(str(active)) == int(state):
        return
    try:
        obj = dbusmock.get_object(active)
        obj.Set(nm.ACTIVE_CONNECTION_IFACE, 'State', dbus.UInt32(state))
        obj.EmitSignal(nm.ACTIVE_CONNECTION_IFACE, 'StateChanged', 'uu',
                       [dbus.UInt32(state), dbus.UInt32(reason)])
        _state['ac_states'][str(active)] = int(state)
    except (KeyError, dbus.exceptions.DBusException):
        pass


def _active_state_for(device_state):
    '''nm-act-request.c device_state_changed: the active connection follows its device.'''
    if nm.DeviceState.PREPARE <= device_state < nm.DeviceState.ACTIVATED:
        return AC_ACTIVATING, 0
    if device_state == nm.DeviceState.ACTIVATED:
        return AC_ACTIVATED, 0
    if device_state == nm.DeviceState.DEACTIVATING:
        return AC_DEACTIVATING, 0
    if device_state in (nm.DeviceState.FAILED, nm.DeviceState.DISCONNECTED,
                        nm.DeviceState.UNAVAILABLE, nm.DeviceState.UNMANAGED):
        return AC_DEACTIVATED, AC_REASON_DEVICE_DISCONNECTED
    return None, 0


def _set_device_state(dev_obj, state, reason=0, active=None):
    '''One state change: both properties in one PropertiesChanged, then StateChanged, then the
    active connection (the device's own, or `active` when the device has just let go of it).'''
    old = dev_obj.Get(DEVICE, 'State')
    state_reason = (dbus.UInt32(state), dbus.UInt32(reason))
    dev_obj.props[DEVICE]['State'] = dbus.UInt32(state)
    dev_obj.props[DEVICE]['StateReason'] = dbus.Struct(state_reason, signature='uu')
    dev_obj.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as', [DEVICE, {
        'State': dbus.UInt32(state, variant_level=1),
        'StateReason': dbus.Struct(state_reason, signature='uu', variant_level=1),
    }, []])
    dev_obj.EmitSignal(DEVICE, 'StateChanged', 'uuu', [dbus.UInt32(state), old, dbus.UInt32(reason)])
    if active is None:
        active = dev_obj.Get(DEVICE, 'ActiveConnection')
    ac_state, ac_reason = _active_state_for(int(state))
    if ac_state is not None:
        _set_active_state(active, ac_state, ac_reason)
    if WIRELESS in dev_obj.props and _scan_allowed(int(state)):
        _scan_kickoff(dev_obj)


def _set_global_state(state):
    manager = _manager()
    manager.SetProperty(nm.MANAGER_OBJ, nm.MANAGER_IFACE, 'State', dbus.UInt32(state, variant_level=1))
    manager.EmitSignal(nm.MANAGER_IFACE, 'StateChanged', 'u', [dbus.UInt32(state)])


def _not_allowed(message):
    return dbus.exceptions.DBusException(
        message, name='org.freedesktop.NetworkManager.Device.NotAllowed')


def _now_ms():
    return time.monotonic() * 1000


def _request_scan(dev_obj):
    state = int(dev_obj.Get(DEVICE, 'State'))
    if state < nm.DeviceState.DISCONNECTED:
        raise _not_allowed('Scanning not allowed while unavailable')
    if _state['scan_refusals']:
        if _state['scanning']:
            raise _not_allowed('Scanning not allowed while already scanning')
        if nm.DeviceState.PREPARE <= state < nm.DeviceState.ACTIVATED:
            raise _not_allowed('Scanning not allowed while activating')
    # Accepted at once; the scan itself starts when the device allows it.
    _state['scan_wanted'] = True
    _scan_kickoff(dev_obj)


def _scan_allowed(state):
    """_scan_notify_allowed: disconnected, failed and activated (the supplicant idle) only."""
    return state in (nm.DeviceState.DISCONNECTED, nm.DeviceState.FAILED, nm.DeviceState.ACTIVATED)


def _scan_kickoff(dev_obj):
    """_scan_kickoff: a wanted scan starts unless the device is busy or the rate limits hold it."""
    if _state['scanning'] or not _state['scan_wanted']:
        return
    state = int(dev_obj.Get(DEVICE, 'State'))
    if not _scan_allowed(state):
        return  # asked again when the device's state changes
    now = _now_ms()
    limit = _state['scan_rate_active_ms'] \
        if nm.DeviceState.DISCONNECTED < state <= nm.DeviceState.ACTIVATED else _state['scan_rate_ms']
    wait = 0
    if _state['scan_started_ms'] is not None:
        wait = max(wait, _state['scan_started_ms'] + limit - now)
    if _state['scan_done_ms'] is not None:
        wait = max(wait, _state['scan_done_ms'] + 200 - now)
    if wait > 0:
        if _state['scan_timer'] is None:
            def later():
                _state['scan_timer'] = None
                _scan_kickoff(dev_obj)
                return False
            _state['scan_timer'] = GLib.timeout_add(int(wait) + 1, later)
        return
    _state['scan_wanted'] = False
    _state['scanning'] = True
    _state['scan_started_ms'] = now

    def done():
        _state['scanning'] = False
        _state['scan_done_ms'] = _now_ms()
        _scan_results(dev_obj)
        dev_obj.Set(WIRELESS, 'LastScan', _boottime_ms())
        _scan_kickoff(dev_obj)  # a request that came during the scan
        return False

    if _state['scan_ms'] > 0:
        GLib.timeout_add(_state['scan_ms'], done)
    else:
        done()


@dbus.service.method(nm.MOCK_IFACE, in_signature='uu', out_signature='')
def SetScanLimits(_self, rate_ms, active_rate_ms):
    """The least time between two scans' starts, while disconnected and while connected."""
    _state['scan_rate_ms'] = int(rate_ms)
    _state['scan_rate_active_ms'] = int(active_rate_ms)
    if _state['scan_timer'] is not None:
        GLib.source_remove(_state['scan_timer'])
        _state['scan_timer'] = None
    for dev in _manager().Get(nm.MANAGER_IFACE, 'AllDevices'):
        dev_obj = dbusmock.get_object(dev)
        if WIRELESS in dev_obj.props:
            _scan_kickoff(dev_obj)


@dbus.service.method(nm.MOCK_IFACE, in_signature='', out_signature='b')
def ScanPending(_self):
    """A requested scan waits (the device activates, or a rate limit holds it)."""
    return _state['scan_wanted']


def _scan_results(dev_obj):
    '''Signal strengths drift a little from one scan to the next.'''
    jitter = _state['scan_jitter']
    if jitter <= 0:
        return
    for ap in dev_obj.Get(WIRELESS, 'AccessPoints'):
        ap_obj = dbusmock.get_object(ap)
        strength = int(ap_obj.Get(nm.ACCESS_POINT_IFACE, 'Strength'))
        strength = max(1, min(100, strength + _state['random'].randint(-jitter, jitter)))
        ap_obj.Set(nm.ACCESS_POINT_IFACE, 'Strength', dbus.Byte(strength))


def _let_go(dev_obj):
    '''The device lets go of its active connection (NetworkManager clears it before the device
    reports disconnected); returns it for _release.'''
    active = dev_obj.Get(DEVICE, 'ActiveConnection')
    dev_obj.Set(DEVICE, 'ActiveConnection', dbus.ObjectPath('/'))
    dev_obj.Set(WIRELESS, 'ActiveAccessPoint', dbus.ObjectPath('/'))
    _drop_fake_ap(dev_obj)
    return active


def _release(active):
    '''A deactivated active connection leaves the bus.'''
    if str(active) == '/':
        return
    _set_active_state(active, AC_DEACTIVATED, AC_REASON_DEVICE_DISCONNECTED)
    manager = _manager()
    actives = [a for a in manager.Get(nm.MANAGER_IFACE, 'ActiveConnections') if a != active]
    manager.SetProperty(nm.MANAGER_OBJ, nm.MANAGER_IFACE, 'ActiveConnections',
                        dbus.Array(actives, signature='o'))
    try:
        mock = _state['mock']
        mock.object_manager_emit_removed(active)
        mock.RemoveObject(active)
    except dbus.exceptions.DBusException:
        pass


def _drop_active(dev_obj):
    '''Takes the device's active connection away (its object too).'''
    _release(_let_go(dev_obj))


def _take_down(dev_obj, reason, final_state=None):
    '''deactivating, then disconnected (or `final_state`), the active connection following.'''
    if final_state is None:
        final_state = nm.DeviceState.DISCONNECTED
    if int(dev_obj.Get(DEVICE, 'State')) > nm.DeviceState.DISCONNECTED \
            and final_state == nm.DeviceState.DISCONNECTED:
        _set_device_state(dev_obj, nm.DeviceState.DEACTIVATING, reason)
    active = _let_go(dev_obj)
    _set_device_state(dev_obj, final_state, reason, active)
    _release(active)


def _disconnect(dev_obj):
    '''Device.Disconnect: deactivating at once, disconnected (reason 39) once the supplicant has
    let go ("disconnect_ms" later).'''
    if int(dev_obj.Get(DEVICE, 'State')) > nm.DeviceState.DISCONNECTED:
        _set_device_state(dev_obj, nm.DeviceState.DEACTIVATING, REASON_USER_REQUESTED)
    active = dev_obj.Get(DEVICE, 'ActiveConnection')

    def finish():
        if dev_obj.Get(DEVICE, 'ActiveConnection') != active:
            return False  # another activation took over meanwhile
        _take_down(dev_obj, REASON_USER_REQUESTED)
        _set_global_state(nm.NMState.NM_STATE_DISCONNECTED)
        # A user's Disconnect blocks autoconnect on the device until the next manual activation
        # (nm-device.c: NM_DEVICE_AUTOCONNECT_BLOCKED_MANUAL_DISCONNECT).
        _state['autoconnect_blocked'].add(str(dev_obj.path))
        profile = _state['autoconnect']
        if profile:
            _state['autoconnect'] = None
            activate_connection(_manager(), profile, dbus.ObjectPath(dev_obj.path),
                                dbus.ObjectPath('/'))
        return False

    if _state['disconnect_ms'] > 0:
        GLib.timeout_add(_state['disconnect_ms'], finish)
    else:
        finish()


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
    _sync_all_devices()
    return path


@dbus.service.method(nm.MOCK_IFACE, in_signature='ssi', out_signature='s')
def AddEthernetDevice(self, device_name, iface_name, state):
    path = nm.AddEthernetDevice(self, device_name, iface_name, state)
    _sync_all_devices()
    return path


@dbus.service.method(nm.MOCK_IFACE, in_signature='ssss', out_signature='s')
def AddWiFiConnection(self, dev_path, connection_name, ssid_name, key_mgmt):
    '''The template's stored profile, completed with the groups NetworkManager always returns.'''
    path = nm.AddWiFiConnection(self, dev_path, connection_name, ssid_name, key_mgmt)
    profile = dbusmock.get_object(path)
    if SECURITY in profile.settings:
        profile.settings[SECURITY] = dict(profile.settings[SECURITY])  # not the template's shared one
    profile.settings.setdefault('ipv4', {'method': 'auto'})
    profile.settings.setdefault('ipv6', {'method': 'auto'})
    profile.ConnectionGetSettings = _settings_without_secrets
    return path


@dbus.service.method(nm.MOCK_IFACE, in_signature='oas', out_signature='')
def SetPermissions(_self, profile, users):
    '''The profile becomes private to these users ("connection.permissions" "user:<name>:").'''
    obj = dbusmock.get_object(profile)
    obj.settings['connection']['permissions'] = dbus.Array(
        [f'user:{u}:' for u in users], signature='s')
    obj.EmitSignal(nm.CSETTINGS_IFACE, 'Updated', '', [])


@dbus.service.method(nm.MOCK_IFACE, in_signature='a{ss}', out_signature='')
def SetPasswords(_self, passwords):
    '''The networks' own passwords, by SSID: activation with another one stops at need-auth.'''
    _state['passwords'] = {str(k): str(v) for k, v in passwords.items()}


@dbus.service.method(nm.MOCK_IFACE, in_signature='b', out_signature='')
def SetSecretAgent(_self, registered):
    '''With a secret agent registered, a rejected key holds the device at need-auth.'''
    _state['secret_agent'] = bool(registered)


@dbus.service.method(nm.MOCK_IFACE, in_signature='ss', out_signature='')
def SetJoinOutcome(_self, ssid, outcome):
    '''How joining the network ends (see the module's description).'''
    if str(outcome) not in OUTCOMES:
        raise dbus.exceptions.DBusException(f'unknown outcome {outcome}',
                                            name='org.freedesktop.DBus.Mock.InvalidArgs')
    _state['outcomes'][str(ssid)] = str(outcome)


@dbus.service.method(nm.MOCK_IFACE, in_signature='b', out_signature='')
def SetScanRefusals(_self, refuse):
    '''RequestScan refused while a scan runs or the device activates (NetworkManager < 1.26).'''
    _state['scan_refusals'] = bool(refuse)


@dbus.service.method(nm.MOCK_IFACE, in_signature='ui', out_signature='')
def SetScanTiming(_self, scan_ms, jitter):
    '''How long a scan takes, and how far strengths drift at each scan.'''
    _state['scan_ms'] = int(scan_ms)
    _state['scan_jitter'] = int(jitter)


@dbus.service.method(nm.MOCK_IFACE, in_signature='o', out_signature='')
def SetReadOnly(_self, profile):
    '''The profile lives in read-only storage: "Delete" is refused.'''
    _state['read_only'].add(str(profile))
    obj = dbusmock.get_object(profile)
    obj.ConnectionDelete = _delete_refused


def _delete_refused(_self):
    raise dbus.exceptions.DBusException('profile in read-only storage cannot be deleted',
                                        name='org.freedesktop.NetworkManager.Settings.Failed')


@dbus.service.method(nm.MOCK_IFACE, in_signature='o', out_signature='')
def SetAutoconnect(_self, profile):
    '''The next "Disconnect" of the device is followed by the activation of this profile.'''
    _state['autoconnect'] = str(profile)


@dbus.service.method(nm.MOCK_IFACE, in_signature='oss', out_signature='v')
def StoredSetting(_self, profile, group, key):
    '''A value as NetworkManager stored it, secrets included (for tests to check what was sent).'''
    settings = dbusmock.get_object(profile).settings
    if group not in settings or key not in settings[group]:
        raise dbus.exceptions.DBusException(f'{profile} has no {group}.{key}',
                                            name='org.freedesktop.DBus.Mock.NotFound')
    return settings[group][key]


@dbus.service.method(nm.MOCK_IFACE, in_signature='o', out_signature='as')
def StoredGroups(_self, profile):
    return list(dbusmock.get_object(profile).settings.keys())


@dbus.service.method(nm.MOCK_IFACE, in_signature='o', out_signature='')
def GiveAddress(_self, active_path):
    '''An IPv4 address for an active connection that has none yet.'''
    _give_address(active_path)


def _invalid(message):
    return dbus.exceptions.DBusException(
        message, name='org.freedesktop.NetworkManager.Settings.Connection.InvalidProperty')


@dbus.service.method(nm.SETTINGS_IFACE, in_signature='a{sa{sv}}', out_signature='o')
def SettingsAddConnection(self, connection_settings):
    '''AddConnection, refusing what NetworkManager refuses.'''
    wireless = connection_settings.get('802-11-wireless')
    if wireless is not None and len(wireless.get('ssid', [])) == 0:
        raise _invalid('802-11-wireless.ssid: property is missing')
    security = connection_settings.get(SECURITY)
    if security is not None and str(security.get('key-mgmt', '')) in ('wpa-psk', 'sae'):
        psk = str(security.get('psk', ''))
        hex_key = len(psk) == 64 and all(c in '0123456789abcdefABCDEF' for c in psk)
        if not hex_key and not 8 <= len(psk) <= 63:
            raise _invalid('802-11-wireless-security.psk: property is invalid')
    path = _add_connection(self, connection_settings)
    # schedule_activate_all is an idle: autoconnect starts right after this reply has gone, and
    # before the caller's own "ActivateConnection" (which NetworkManager first has authorized).
    GLib.idle_add(lambda: _autoconnect(path) and False)
    return path


def _add_connection(self, connection_settings):
    '''The template's AddConnection, but with NetworkManager's numbering: "Settings/N" counts up
    for the life of the process and a deleted profile's number is never given again (the
    template reuses the first free one, so a new profile could take a deleted one's path).'''
    if 'uuid' not in connection_settings['connection']:
        connection_settings['connection']['uuid'] = str(uuid.uuid4())
    settings_obj = dbusmock.get_object(nm.SETTINGS_OBJ)
    connections = list(settings_obj.Get(nm.SETTINGS_IFACE, 'Connections'))
    while True:
        path = f'{nm.SETTINGS_OBJ}/{_state["settings_count"]}'
        _state['settings_count'] += 1
        if path not in connections and path not in dbusmock.get_objects():
            break
    self.AddObject(path, nm.CSETTINGS_IFACE, {'Unsaved': False}, [
        ('Delete', '', '', 'self.ConnectionDelete(self)'),
        ('GetSettings', '', 'a{sa{sv}}', 'ret = self.ConnectionGetSettings(self)'),
        ('GetSecrets', 's', 'a{sa{sv}}', 'ret = self.ConnectionGetSecrets(self, args[0])'),
        ('Update', 'a{sa{sv}}', '', 'self.ConnectionUpdate(self, args[0])'),
    ])
    self.object_manager_emit_added(path)
    obj = dbusmock.get_object(path)
    obj.settings = connection_settings
    obj.connection_path = path
    obj.ConnectionDelete = nm.ConnectionDelete
    obj.ConnectionGetSettings = nm.ConnectionGetSettings
    obj.ConnectionGetSecrets = nm.ConnectionGetSecrets
    obj.ConnectionUpdate = nm.ConnectionUpdate
    connections.append(dbus.ObjectPath(path))
    settings_obj.Set(nm.SETTINGS_IFACE, 'Connections', dbus.Array(connections, signature='o'))
    settings_obj.EmitSignal(nm.SETTINGS_IFACE, 'NewConnection', 'o', [path])
    return path


def _caller_user():
    """The user the caller stands for: the "caller" parameter, else this process's own user (the
    tests start the stand-in and the shell as the same user)."""
    return _state['caller'] or pwd.getpwuid(os.getuid()).pw_name


def _visible_to(settings, user):
    '''nm_auth_is_subject_in_acl: no permissions, root, or "user:<name>:" among them.'''
    permissions = [str(p) for p in settings.get('connection', {}).get('permissions', [])]
    if not permissions or user == 'root':
        return True
    return any(p.split(':')[1:2] == [user] for p in permissions if p.startswith('user:'))


def _settings_without_secrets(self):
    '''GetSettings: NetworkManager hands secrets only to secret agents, never here; a profile
    private to another user is refused.'''
    if not _visible_to(self.settings, _caller_user()):
        raise dbus.exceptions.DBusException(
            'No permission to perform this operation',
            name='org.freedesktop.NetworkManager.Settings.PermissionDenied')
    settings = {}
    for group, values in self.settings.items():
        settings[group] = {k: v for k, v in values.items() if k not in ('secrets', 'psk')}
    return settings


nm.ConnectionGetSettings = _settings_without_secrets


def _ssid_of(ap_path):
    return bytes(dbusmock.get_object(ap_path).Get(nm.ACCESS_POINT_IFACE, 'Ssid')).decode('utf-8', 'replace')


def _password_accepted(profile_obj, ap_path):
    expected = _state['passwords'].get(_ssid_of(ap_path))
    if expected is None:
        return True
    security = profile_obj.settings.get(SECURITY)
    return security is not None and str(security.get('psk', '')) == expected


def _new_active(dev_path, profile_path, ap_path, state):
    _state['count'] += 1
    profile = dbusmock.get_object(profile_path).settings['connection']
    path = f'/org/freedesktop/NetworkManager/ActiveConnection/tavra{_state["count"]}'
    mock = _state['mock']
    mock.AddObject(path, nm.ACTIVE_CONNECTION_IFACE, {
        'Devices': dbus.Array([dbus.ObjectPath(dev_path)], signature='o'),
        'Default6': False,
        'Default': True,
        'Type': profile['type'],
        'Vpn': False,
        'Connection': dbus.ObjectPath(profile_path),
        'Master': dbus.ObjectPath('/'),
        'SpecificObject': dbus.ObjectPath(ap_path),
        'Uuid': profile['uuid'],
        'State': dbus.UInt32(state),
        'Id': profile['id'],
        'Ip4Config': dbus.ObjectPath('/'),
        'Ip6Config': dbus.ObjectPath('/'),
    }, [])
    mock.object_manager_emit_added(path)
    manager = _manager()
    actives = list(manager.Get(nm.MANAGER_IFACE, 'ActiveConnections')) + [dbus.ObjectPath(path)]
    manager.SetProperty(nm.MANAGER_OBJ, nm.MANAGER_IFACE, 'ActiveConnections',
                        dbus.Array(actives, signature='o'))
    return path


def _give_address(active_path):
    _state['count'] += 1
    config = f'/org/freedesktop/NetworkManager/IP4Config/tavra{_state["count"]}'
    mock = _state['mock']
    address = f'192.168.1.{20 + _state["count"] % 200}'
    mock.AddObject(config, IP4_IFACE, {
        'AddressData': dbus.Array([dbus.Dictionary({'address': address, 'prefix': dbus.UInt32(24)},
                                                   signature='sv')], signature='a{sv}'),
        'Gateway': '192.168.1.1',
    }, [])
    mock.object_manager_emit_added(config)
    active = dbusmock.get_object(active_path)
    if 'Ip4Config' not in active.props[nm.ACTIVE_CONNECTION_IFACE]:
        active.AddProperty(nm.ACTIVE_CONNECTION_IFACE, 'Ip4Config', dbus.ObjectPath('/'))
    active.Set(nm.ACTIVE_CONNECTION_IFACE, 'Ip4Config', dbus.ObjectPath(config))


def _give_address6(active_path):
    '''An IPv6 address only: a network without IPv4.'''
    _state['count'] += 1
    config = f'/org/freedesktop/NetworkManager/IP6Config/tavra{_state["count"]}'
    mock = _state['mock']
    mock.AddObject(config, 'org.freedesktop.NetworkManager.IP6Config', {
        'AddressData': dbus.Array([dbus.Dictionary({'address': 'fd00::%x' % _state['count'],
                                                    'prefix': dbus.UInt32(64)}, signature='sv')],
                                  signature='a{sv}'),
        'Gateway': 'fd00::1',
    }, [])
    mock.object_manager_emit_added(config)
    dbusmock.get_object(active_path).Set(nm.ACTIVE_CONNECTION_IFACE, 'Ip6Config',
                                         dbus.ObjectPath(config))


def _activate_now(dev_path, profile_path, ap_path):
    '''The demo's starting state: already connected.'''
    dev_obj = dbusmock.get_object(dev_path)
    active = _new_active(dev_path, profile_path, ap_path, nm.NMActiveConnectionState.NM_ACTIVE_CONNECTION_STATE_ACTIVATED)
    _state['ac_states'][str(active)] = AC_ACTIVATED
    _give_address(active)
    dev_obj.Set(DEVICE, 'ActiveConnection', dbus.ObjectPath(active))
    dev_obj.Set(WIRELESS, 'ActiveAccessPoint', dbus.ObjectPath(ap_path))
    _set_device_state(dev_obj, nm.DeviceState.ACTIVATED)


def _profile_ssid(profile_obj):
    wireless = profile_obj.settings.get('802-11-wireless', {})
    return bytes(wireless.get('ssid', b'')).decode('utf-8', 'replace')


def _ap_flags(ap_path):
    try:
        obj = dbusmock.get_object(ap_path)
        return (int(obj.Get(nm.ACCESS_POINT_IFACE, 'Flags')),
                int(obj.Get(nm.ACCESS_POINT_IFACE, 'WpaFlags')),
                int(obj.Get(nm.ACCESS_POINT_IFACE, 'RsnFlags')))
    except (KeyError, dbus.exceptions.DBusException):
        return 0, 0, 0


def _fits(profile_obj, ap_path):
    '''libnm-core nm_setting_wireless_ap_security_compatible, for the kinds of profile in use.'''
    flags, wpa, rsn = _ap_flags(ap_path)
    security = profile_obj.settings.get(SECURITY)
    if security is None:
        if OWE_TM in (wpa, rsn):
            return True
        return not flags & 0x1 and wpa == 0 and rsn == 0
    key_mgmt = str(security.get('key-mgmt', ''))
    if key_mgmt == 'none':
        return bool(flags & 0x1) and wpa == 0 and rsn == 0
    needed = {'wpa-psk': 0x100, 'wpa-eap': 0x200, 'sae': RSN_SAE, 'owe': 0x800 | OWE_TM}.get(key_mgmt)
    return needed is None or bool((wpa | rsn) & needed)


def _matching_ap(dev_obj, ssid, profile_obj=None):
    '''nm_wifi_aps_find_first_compatible: the SSID, and the profile's security when given. An
    access point that does not broadcast its name answers the probe of a profile marked hidden
    (NetworkManager scans for the hidden profiles' SSIDs) and is then known by that name
    (nm-device-wifi.c, act_stage1_prepare: nm_wifi_ap_set_ssid from the connection).'''
    hidden = profile_obj is not None and bool(
        profile_obj.settings.get('802-11-wireless', {}).get('hidden', False))
    for candidate in dev_obj.Get(WIRELESS, 'AccessPoints'):
        if str(candidate) in _state['fake_aps'].values():
            continue
        name = _ssid_of(candidate)
        if not name and hidden and _state['hidden_ssids'].get(str(candidate)) == ssid:
            if profile_obj is None or _fits(profile_obj, candidate):
                dbusmock.get_object(candidate).Set(nm.ACCESS_POINT_IFACE, 'Ssid',
                                                   dbus.ByteArray(ssid.encode('utf-8')))
                return candidate
        if name == ssid and (profile_obj is None or _fits(profile_obj, candidate)):
            return candidate
    return None


@dbus.service.method(nm.MOCK_IFACE, in_signature='ssssyu', out_signature='s')
def AddHiddenAccessPoint(_self, dev, name, ssid, mac, strength, rsn):
    '''An access point that does not broadcast its name (hostapd's ignore_broadcast_ssid): listed
    with an empty SSID, found by a profile marked hidden that names `ssid`.'''
    path = nm.AddAccessPoint(_state['mock'], dev, name, '', mac, dbus.UInt32(2), dbus.UInt32(2437),
                             dbus.UInt32(54000), dbus.Byte(int(strength)), dbus.UInt32(rsn))
    dbusmock.get_object(path).Set(nm.ACCESS_POINT_IFACE, 'WpaFlags', dbus.UInt32(rsn & ~0x600))
    _state['hidden_ssids'][str(path)] = str(ssid)
    return path


def _add_fake_ap(dev_obj, profile_obj):
    '''nm_wifi_ap_new_fake_from_connection: the profile's SSID and security, no signal.'''
    _state['count'] += 1
    name = f'tavrafake{_state["count"]}'
    ssid = bytes(profile_obj.settings.get('802-11-wireless', {}).get('ssid', b''))
    security = profile_obj.settings.get(SECURITY)
    wpa = 0
    if security is not None and str(security.get('key-mgmt', '')) in ('wpa-psk', 'wpa-eap'):
        key = 0x100 if str(security.get('key-mgmt')) == 'wpa-psk' else 0x200
        wpa = key | 0x4 | 0x8 | 0x40 | 0x80  # all WPA ciphers when the profile names none
    path = nm.AddAccessPoint(_state['mock'], dev_obj.path, name, '', '00:00:00:00:00:00',
                             dbus.UInt32(2), dbus.UInt32(0), dbus.UInt32(0), dbus.Byte(0),
                             dbus.UInt32(wpa))
    ap = dbusmock.get_object(path)
    ap.Set(nm.ACCESS_POINT_IFACE, 'Ssid', dbus.ByteArray(ssid))
    ap.Set(nm.ACCESS_POINT_IFACE, 'Flags', dbus.UInt32(0 if security is None else 1))
    ap.Set(nm.ACCESS_POINT_IFACE, 'LastSeen', dbus.Int32(-1))
    _state['fake_aps'][str(dev_obj.path)] = path
    return path


def _drop_fake_ap(dev_obj):
    '''A fake access point leaves the list with the join it was made for (set_current_ap).'''
    path = _state['fake_aps'].pop(str(dev_obj.path), None)
    if path is not None:
        try:
            nm.RemoveAccessPoint(_state['mock'], dev_obj.path, path)
        except (KeyError, ValueError, dbus.exceptions.DBusException):
            pass


def _fail(dev_obj, active, reason):
    '''failed with the reason (the active connection deactivated with it), then disconnected,
    the way NetworkManager tears an attempt down.'''
    try:
        profile = str(dbusmock.get_object(active).Get(nm.ACTIVE_CONNECTION_IFACE, 'Connection'))
    except (KeyError, dbus.exceptions.DBusException):
        profile = None
    dev_obj.Set(WIRELESS, 'ActiveAccessPoint', dbus.ObjectPath('/'))
    _set_device_state(dev_obj, nm.DeviceState.FAILED, reason, active)
    _let_go(dev_obj)
    _set_device_state(dev_obj, nm.DeviceState.DISCONNECTED, REASON_NONE, active)
    _release(active)
    _set_global_state(nm.NMState.NM_STATE_DISCONNECTED)
    if profile is not None:
        _retry_later(profile, dev_obj.path, reason)


def _retry_later(profile, dev, reason):
    '''NetworkManager keeps trying a profile whose activation failed (nm-policy.c
    device_state_changed, FAILED): unless it failed for want of secrets, its autoconnect tries
    (4 by default) go down by one and, while some are left, autoconnect takes it up again once
    the device is disconnected; with none left it is blocked for "autoconnect_reset_ms" (300 s,
    AUTOCONNECT_RESET_RETRIES_TIMER), then tried afresh. A Disconnect blocks the device as ever.'''
    if reason == REASON_NO_SECRETS or not _state['autoconnect_retry']:
        return
    tries = _state['retries'].get(profile, 4) - 1
    _state['retries'][profile] = tries

    def again():
        _autoconnect(profile, dev)
        return False

    if tries > 0:
        GLib.timeout_add(_state['step_ms'], again)
    else:
        def reset():
            _state['retries'].pop(profile, None)
            return again()
        GLib.timeout_add(_state['autoconnect_reset_ms'], reset)


def _rsn_flags(ap_path):
    try:
        return int(dbusmock.get_object(ap_path).Get(nm.ACCESS_POINT_IFACE, 'RsnFlags'))
    except (KeyError, dbus.exceptions.DBusException):
        return 0


def activate_connection(self, conn, dev, ap, manual=True):
    '''ActivateConnection: answers at once, then walks the device through its states.'''
    settings_obj = dbusmock.get_object(nm.SETTINGS_OBJ)
    if conn not in settings_obj.Get(nm.SETTINGS_IFACE, 'Connections'):
        raise dbus.exceptions.DBusException(f'Connection {conn} does not exist',
                                            name='org.freedesktop.NetworkManager.UnknownConnection')
    dev_obj = dbusmock.get_object(dev)
    if int(dev_obj.Get(DEVICE, 'State')) < nm.DeviceState.DISCONNECTED:
        raise dbus.exceptions.DBusException(
            'No suitable device found for this connection (device wlan0 not available because '
            'device is not available).',
            name='org.freedesktop.NetworkManager.UnknownDevice')
    if manual:
        _state['autoconnect_blocked'].discard(str(dev))
    profile_obj = dbusmock.get_object(conn)
    ssid = _profile_ssid(profile_obj)
    # As for a user's request: an access point that is gone (or "/") is left to the device, which
    # looks for a compatible one with the profile's SSID.
    if str(ap) == '/' or ap not in dev_obj.Get(WIRELESS, 'AccessPoints'):
        ap = _matching_ap(dev_obj, ssid, profile_obj)
    outcome = _state['outcomes'].get(ssid, '')
    if dev_obj.Get(DEVICE, 'ActiveConnection') != '/':
        # A new activation replaces the one under way (reason 60, new-activation).
        _take_down(dev_obj, REASON_NEW_ACTIVATION)
    fits = ap is not None and _fits(profile_obj, ap)
    if ap is None:
        # None in range: a fake one stands for the network while the supplicant looks for it.
        outcome = 'out-of-range'
        ap = _add_fake_ap(dev_obj, profile_obj)
    active = _new_active(dev, conn, ap, nm.NMActiveConnectionState.NM_ACTIVE_CONNECTION_STATE_ACTIVATING)
    _state['ac_states'][str(active)] = AC_ACTIVATING
    dev_obj.Set(DEVICE, 'ActiveConnection', dbus.ObjectPath(active))
    _set_device_state(dev_obj, nm.DeviceState.PREPARE)
    _set_global_state(nm.NMState.NM_STATE_CONNECTING)

    def current():
        return dev_obj.Get(DEVICE, 'ActiveConnection') == active

    def steps():
        yield
        dev_obj.Set(WIRELESS, 'ActiveAccessPoint', dbus.ObjectPath(ap))
        if outcome == 'out-of-range':
            _set_device_state(dev_obj, nm.DeviceState.CONFIG)
            yield
            _fail(dev_obj, active, REASON_SSID_NOT_FOUND)
            return
        _set_device_state(dev_obj, nm.DeviceState.CONFIG)
        yield
        if '802-11-wireless-security' in profile_obj.settings:
            # The applied connection starts without its secrets: NetworkManager asks for the stored
            # ones (need-auth with reason none), has them from its own settings at once and goes
            # round prepare and config again (act_stage2_config -> handle_auth_or_fail). Not a
            # rejected key.
            _set_device_state(dev_obj, nm.DeviceState.NEED_AUTH)
            yield 3
            _set_device_state(dev_obj, nm.DeviceState.PREPARE)
            _set_device_state(dev_obj, nm.DeviceState.CONFIG)
            yield
        if not fits:
            # The supplicant finds no network that matches the profile's security.
            yield _state['sae_timeout_ms']
            _fail(dev_obj, active, REASON_SSID_NOT_FOUND)
            return
        wrong_key = outcome == 'association-timeout' or not _password_accepted(profile_obj, ap)
        if wrong_key and _rsn_flags(ap) & RSN_SAE and outcome != 'association-timeout':
            # SAE fails before association: no need-auth, and after the supplicant's timeout the
            # network counts as not found.
            yield _state['sae_timeout_ms']
            _fail(dev_obj, active, REASON_SSID_NOT_FOUND)
            return
        if wrong_key:
            yield _state['handshake_ms']
            # An association that takes too long on a profile never joined asks for new secrets
            # with no reason given (supplicant_connection_timeout_cb); a refused key comes with 8.
            _set_device_state(dev_obj, nm.DeviceState.NEED_AUTH,
                              0 if outcome == 'association-timeout' else REASON_SUPPLICANT_DISCONNECT)
            if _state['secret_agent']:
                return  # the agent is asked; the device waits
            # No agent to ask for a new key: NetworkManager gives up a few milliseconds later.
            yield 3
            _fail(dev_obj, active, REASON_NO_SECRETS)
            return
        _set_device_state(dev_obj, nm.DeviceState.IP_CONFIG)
        if outcome == 'dhcp-failure':
            yield _state['dhcp_ms']
            _fail(dev_obj, active, REASON_IP_CONFIG_UNAVAILABLE)
            return
        yield _state['dhcp_ms'] if outcome == 'slow-dhcp' else None
        # The router advertisement comes before DHCPv4's answer; either completes the activation.
        _give_address6(active)
        if outcome != 'ipv6-only' and _state['ipv4_delay_ms'] <= 0:
            _give_address(active)
        _set_device_state(dev_obj, nm.DeviceState.ACTIVATED)
        _set_global_state(nm.NMState.NM_STATE_CONNECTED_GLOBAL)
        _state['retries'].pop(str(conn), None)
        if outcome != 'ipv6-only' and _state['ipv4_delay_ms'] > 0:
            yield _state['ipv4_delay_ms']
            _give_address(active)

    walk = steps()

    def tick():
        if not current():
            return False
        try:
            delay = next(walk)
        except StopIteration:
            return False
        GLib.timeout_add(delay if delay is not None else _state['step_ms'], tick)
        return False

    tick()
    return dbus.ObjectPath(active)


def _autoconnect(profile_path, only_dev=None):
    '''A profile taken up by a disconnected Wi-Fi device with its network in range: a new one at
    once, a failed one again (_retry_later).'''
    if only_dev is None and not _state['autoconnect_new']:
        return
    try:
        profile_obj = dbusmock.get_object(profile_path)
    except KeyError:
        return  # deleted meanwhile
    if not bool(profile_obj.settings.get('connection', {}).get('autoconnect', True)):
        return
    if '802-11-wireless' not in profile_obj.settings:
        return
    ssid = _profile_ssid(profile_obj)
    for dev in _manager().Get(nm.MANAGER_IFACE, 'AllDevices'):
        dev_obj = dbusmock.get_object(dev)
        if WIRELESS not in dev_obj.props or str(dev) in _state['autoconnect_blocked']:
            continue
        if only_dev is not None and str(dev) != str(only_dev):
            continue
        if int(dev_obj.Get(DEVICE, 'State')) != nm.DeviceState.DISCONNECTED:
            continue
        if _matching_ap(dev_obj, ssid, profile_obj) is None:
            continue
        activate_connection(_manager(), profile_path, dev, dbus.ObjectPath('/'), manual=False)
        return


def _switching_set(self, interface_name, property_name, value, *_, **__):
    '''Properties.Set as dbusmock does it, and the radio switched as NetworkManager does when
    the property is one of its switches (a D-Bus method is looked up by the class).'''
    _MOCK['set'](self, interface_name, property_name, value)
    if str(self.path) == nm.MANAGER_OBJ and interface_name == MAIN_IFACE \
            and property_name in ('WirelessEnabled', 'WirelessHardwareEnabled'):
        _apply_radio()


# Held in a dict: dbusmock takes every D-Bus method in this module's namespace for the mock.
_MOCK = {'set': getattr(dbusmock.mockobject.DBusMockObject, '_tavra_plain_set',
                        dbusmock.mockobject.DBusMockObject.Set)}
dbusmock.mockobject.DBusMockObject._tavra_plain_set = _MOCK['set']
dbusmock.mockobject.DBusMockObject.Set = dbus.service.method(
    dbus.PROPERTIES_IFACE, in_signature='ssv', out_signature='')(_switching_set)


def _apply_radio():
    '''The Wi-Fi radio as NetworkManager switches it (nm-manager.c, radio_enabled_for_rstate and
    manager_update_radio_enabled): "WirelessEnabled" is the user's switch and the hardware's
    together, so it stays false while rfkill blocks the radio in hardware; off, every Wi-Fi device
    goes unavailable (reason none), its connection taken down and its access points gone; on, it
    comes back disconnected, finds its access points again with a scan, and autoconnect may take
    up a profile.'''
    manager = _manager()
    hardware = bool(manager.Get(MAIN_IFACE, 'WirelessHardwareEnabled'))
    enabled = bool(manager.Get(MAIN_IFACE, 'WirelessEnabled'))
    if enabled and not hardware:
        manager.Set(MAIN_IFACE, 'WirelessEnabled', False)
        return
    for dev in manager.Get(MAIN_IFACE, 'AllDevices'):
        dev_obj = dbusmock.get_object(dev)
        if WIRELESS not in dev_obj.props:
            continue
        state = int(dev_obj.Get(DEVICE, 'State'))
        if not enabled and state > nm.DeviceState.UNAVAILABLE:
            _take_down(dev_obj, REASON_NONE, nm.DeviceState.UNAVAILABLE)
            _state['hidden_aps'][str(dev)] = list(dev_obj.Get(WIRELESS, 'AccessPoints'))
            dev_obj.Set(WIRELESS, 'AccessPoints', dbus.Array([], signature='o'))
            _set_global_state(nm.NMState.NM_STATE_DISCONNECTED)
        elif enabled and state == nm.DeviceState.UNAVAILABLE:
            _set_device_state(dev_obj, nm.DeviceState.DISCONNECTED, REASON_NONE)
            aps = _state['hidden_aps'].pop(str(dev), None)
            if aps is not None:
                # The first scan finds them again.
                dev_obj.Set(WIRELESS, 'AccessPoints', dbus.Array(aps, signature='o'))
                dev_obj.Set(WIRELESS, 'LastScan', _boottime_ms())

            def autoconnect(dev_obj=dev_obj):
                for profile in dbusmock.get_object(nm.SETTINGS_OBJ).Get(nm.SETTINGS_IFACE, 'Connections'):
                    if int(dev_obj.Get(DEVICE, 'State')) != nm.DeviceState.DISCONNECTED:
                        break
                    _autoconnect(str(profile), dev_obj.path)
                return False
            GLib.timeout_add(_state['step_ms'], autoconnect)


@dbus.service.method(nm.MOCK_IFACE, in_signature='b', out_signature='')
def SetRadioHardware(_self, enabled):
    '''rfkill's hard block (a hardware switch, the firmware) off or on: "WirelessHardwareEnabled";
    the radio follows, back on when the block goes only if the user's switch is on.'''
    manager = _manager()
    if not enabled:
        _state['radio_user'] = bool(manager.Get(MAIN_IFACE, 'WirelessEnabled'))
    manager.Set(MAIN_IFACE, 'WirelessHardwareEnabled', bool(enabled))
    manager.Set(MAIN_IFACE, 'WirelessEnabled', bool(enabled) and _state.get('radio_user', True))


@dbus.service.method(nm.MOCK_IFACE, in_signature='ou', out_signature='')
def DropDevice(_self, dev, reason):
    '''The device becomes unavailable with the reason (rfkill, a supplicant crash), mid-join too.'''
    dev_obj = dbusmock.get_object(dev)
    _take_down(dev_obj, int(reason), nm.DeviceState.UNAVAILABLE)
    _set_global_state(nm.NMState.NM_STATE_DISCONNECTED)


@dbus.service.method(nm.MOCK_IFACE, in_signature='ouu', out_signature='')
def SetDeviceState(_self, dev, state, reason):
    '''A device state as NetworkManager reports it (libnm takes it from "StateReason").'''
    _set_device_state(dbusmock.get_object(dev), int(state), int(reason))


@dbus.service.method(nm.MOCK_IFACE, in_signature='uuu', out_signature='')
def SetTimings(_self, handshake_ms, sae_timeout_ms, ipv4_delay_ms):
    '''The WPA2 handshake's length, the supplicant's timeout, and IPv4's lag behind IPv6.'''
    _state['handshake_ms'] = int(handshake_ms)
    _state['sae_timeout_ms'] = int(sae_timeout_ms)
    _state['ipv4_delay_ms'] = int(ipv4_delay_ms)


@dbus.service.method(nm.MOCK_IFACE, in_signature='', out_signature='s')
def AddWiredProfile(_self):
    '''A stored profile of another kind (wired), which the Wi-Fi page must not list.'''
    return _add_wired_profile()


def _add_wired_profile():
    return _add_connection(dbusmock.get_object(nm.SETTINGS_OBJ), {
        'connection': {'id': 'Wired connection 1', 'type': '802-3-ethernet', 'uuid': str(uuid.uuid4())},
        '802-3-ethernet': {'auto-negotiate': False},
        'ipv4': {'method': 'auto'},
        'ipv6': {'method': 'auto'},
    })


def _populate_demo(mock):
    dev = mock.AddWiFiDevice('wlan0', 'wlan0', nm.DeviceState.DISCONNECTED)
    aps = {}
    for name, ssid, strength, rsn in DEMO_NETWORKS:
        aps[ssid] = mock.AddAccessPoint(dev, name, ssid, '00:11:22:33:44:%02x' % strength,
                                        dbus.UInt32(2), dbus.UInt32(2437), dbus.UInt32(54000),
                                        dbus.Byte(strength), dbus.UInt32(rsn))
        # WPA3-only and enterprise networks announce their key management in RsnFlags alone.
        wpa = 0 if rsn & 0x600 else rsn
        dbusmock.get_object(aps[ssid]).Set(nm.ACCESS_POINT_IFACE, 'WpaFlags', dbus.UInt32(wpa))
    _state['passwords'] = dict(DEMO_PASSWORDS)
    _state['outcomes'].update(DEMO_OUTCOMES)
    conn = AddWiFiConnection(mock, dev, 'HomeNet', 'HomeNet', 'wpa-psk')
    dbusmock.get_object(conn).settings[SECURITY]['psk'] = DEMO_PASSWORDS['HomeNet']
    _add_wired_profile()
    _activate_now(dev, conn, aps['HomeNet'])
    dbusmock.get_object(dev).Set(WIRELESS, 'LastScan', _boottime_ms())


def load(mock, parameters):
    _state['mock'] = mock
    nm.load(mock, parameters)
    manager = _manager()
    manager.AddProperty(nm.MANAGER_IFACE, 'AllDevices', dbus.Array([], signature='o'))
    manager.activate_connection = activate_connection
    _state['step_ms'] = int(parameters.get('step_ms', 300))
    _state['dhcp_ms'] = int(parameters.get('dhcp_ms', 1000))
    _state['scan_ms'] = int(parameters.get('scan_ms', 0))
    _state['scan_jitter'] = int(parameters.get('scan_jitter', 3))
    _state['passwords'] = {str(k): str(v) for k, v in parameters.get('passwords', {}).items()}
    _state['handshake_ms'] = int(parameters.get('handshake_ms', 2000))
    _state['sae_timeout_ms'] = int(parameters.get('sae_timeout_ms', 25000))
    _state['ipv4_delay_ms'] = int(parameters.get('ipv4_delay_ms', 0))
    _state['autoconnect_new'] = bool(parameters.get('autoconnect', True))
    _state['disconnect_ms'] = int(parameters.get('disconnect_ms', 300))
    _state['scan_rate_ms'] = int(parameters.get('scan_rate_ms', 1500))
    _state['scan_rate_active_ms'] = int(parameters.get('scan_rate_active_ms', 8000))
    _state['caller'] = parameters.get('caller')
    _state['autoconnect_retry'] = bool(parameters.get('autoconnect_retry', True))
    _state['autoconnect_reset_ms'] = int(parameters.get('autoconnect_reset_ms', 300000))
    if parameters.get('demo'):
        _populate_demo(mock)
