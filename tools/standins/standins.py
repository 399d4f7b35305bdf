#!/usr/bin/python3
'''Runs the platform stand-ins on a private system bus and a command on it.

  standins.py [--no-nm] [--no-logind] [--demo] [--devsim PATH] [-- COMMAND ...]

Starts a dbus-daemon in the system-bus role on a private socket, the NetworkManager stand-in
(dbusmock template with the additions libnm needs) and dbusmock's logind template, optionally the
simulated connectivity manager, then runs COMMAND with DBUS_SYSTEM_BUS_ADDRESS set (or, without a
command, prints the address and waits). Everything it started is stopped when the command ends,
on failure and on Ctrl-C.
'''

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = '/usr/bin/python3'  # Debian's interpreter, which sees python3-dbusmock

BUS_CONFIG = '''<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
'''


def _die_with_parent():
    # Children must not outlive this launcher even if it is killed hard.
    import ctypes
    libc = ctypes.CDLL('libc.so.6', use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def wait_for_name(env, name, proc=None, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc is not None and proc.poll() is not None:
            return False
        r = subprocess.run(['dbus-send', '--system', '--print-reply', '--dest=org.freedesktop.DBus',
                            '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner',
                            f'string:{name}'], env=env, capture_output=True, text=True, check=False)
        if 'boolean true' in r.stdout:
            return True
        time.sleep(0.05)
    return False


class Standins:
    def __init__(self):
        self.children = []
        self.tmp = tempfile.mkdtemp(prefix='tavra-bus-')
        self.env = dict(os.environ)

    def spawn(self, argv, **kwargs):
        proc = subprocess.Popen(argv, env=self.env, preexec_fn=_die_with_parent, **kwargs)
        self.children.append(proc)
        return proc

    def start_bus(self):
        socket = os.path.join(self.tmp, 'system_bus_socket')
        conf = os.path.join(self.tmp, 'system.conf')
        with open(conf, 'w', encoding='utf-8') as f:
            f.write(BUS_CONFIG.format(socket=socket))
        # stderr: as root the daemon warns that it cannot raise its fd limit in a sandbox.
        daemon = self.spawn(['dbus-daemon', f'--config-file={conf}', '--nofork', '--print-address=1'],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = daemon.stdout.readline().strip()
        if not address:
            raise RuntimeError('dbus-daemon did not start')
        self.env['DBUS_SYSTEM_BUS_ADDRESS'] = address
        # dbusmock pulls in dbus-x11; keep any stray session bus from starting.
        self.env['DBUS_SESSION_BUS_ADDRESS'] = 'disabled:'
        return address

    def start_template(self, template, bus_name, parameters=None):
        argv = [PYTHON, '-m', 'dbusmock', '--system', '--template', template]
        if parameters:
            import json
            argv += ['--parameters', json.dumps(parameters)]
        proc = self.spawn(argv, stdout=subprocess.DEVNULL)
        if not wait_for_name(self.env, bus_name, proc):
            raise RuntimeError(f'{bus_name} did not appear on the private bus')

    def start_devsim(self, path):
        proc = self.spawn([path])
        if not wait_for_name(self.env, 'com.Tavra.Connectivity.Manager', proc):
            raise RuntimeError('the connectivity-manager simulator did not appear on the private bus')

    def stop(self):
        for proc in reversed(self.children):
            if proc.poll() is None:
                proc.terminate()
        for proc in reversed(self.children):
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
        subprocess.run(['rm', '-rf', self.tmp], check=False)


def print_wifi_demo():
    '''Tells the demo's user how to join its secured network.'''
    sys.path.insert(0, HERE)
    # pylint: disable-next=import-outside-toplevel
    from tavra_networkmanager import DEMO_GUEST_WING, DEMO_PASSWORDS
    print('Wi-Fi demo: "HomeNet" is connected; join "Tavra Lab" with the password '
          f'"{DEMO_PASSWORDS["Tavra Lab"]}" (any other password is rejected); "Clinic-Guest" is open; '
          f'"{DEMO_GUEST_WING}" takes the password "{DEMO_PASSWORDS[DEMO_GUEST_WING]}" but gives '
          'no address.',
          flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--no-nm', action='store_true', help='no NetworkManager stand-in')
    parser.add_argument('--no-logind', action='store_true', help='no logind stand-in')
    parser.add_argument('--demo', action='store_true', help='populate the stand-ins for the demo')
    parser.add_argument('--devsim', metavar='PATH', help='run the connectivity-manager simulator')
    parser.add_argument('command', nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ['--'] else args.command

    standins = Standins()
    # Ctrl-C and TERM end the command and then everything else, in the finally below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        address = standins.start_bus()
        if not args.no_nm:
            standins.start_template(os.path.join(HERE, 'tavra_networkmanager.py'),
                                    'org.freedesktop.NetworkManager', {'demo': True} if args.demo else None)
            if args.demo:
                print_wifi_demo()
        if not args.no_logind:
            standins.start_template('logind', 'org.freedesktop.login1')
        if args.devsim:
            standins.start_devsim(args.devsim)
        if not command:
            print(f'DBUS_SYSTEM_BUS_ADDRESS={address}', flush=True)
            signal.pause()
            return 0
        return subprocess.run(command, env=standins.env, check=False).returncode
    except KeyboardInterrupt:
        return 130
    except RuntimeError as error:
        print(f'standins: {error}', file=sys.stderr)
        return 1
    finally:
        standins.stop()


if __name__ == '__main__':
    sys.exit(main())
