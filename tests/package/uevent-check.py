#!/usr/bin/python3
'''Whether a process under the unit's sandbox learns of input hot-plug: it opens a netlink socket
of the kobject-uevent family on udev's multicast group, as libudev's monitor does, and this script
(root, outside the sandbox) then sends a device event to that group the way systemd-udevd
announces a touch controller that came back. Exit status 0 when the event arrived.
  uevent-check.py SANDBOX UNIT UID GID'''
import select
import socket
import subprocess
import sys

NETLINK_KOBJECT_UEVENT = 15
UDEV_GROUP = 2  # a bit mask, as libudev binds it
EVENT = b'libudev\0ACTION=add\0DEVPATH=/devices/virtual/input/input99/event99\0SUBSYSTEM=input\0'

LISTENER = f'''
import select, socket, sys
try:
    s = socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, {NETLINK_KOBJECT_UEVENT})
    s.bind((0, {UDEV_GROUP}))
except OSError as e:
    print('no uevent socket:', e, flush=True)
    sys.exit(1)
print('listening', flush=True)
while True:
    ready, _, _ = select.select([s, sys.stdin], [], [])
    if s in ready:
        print('event', s.recv(4096).split(b'\\0')[1].decode(), flush=True)
        sys.exit(0)
    if not sys.stdin.readline():
        print('no event arrived', flush=True)
        sys.exit(1)
'''

sandbox, unit, uid, gid = sys.argv[1:5]
child = subprocess.Popen([sandbox, unit, uid, gid, '--', sys.executable, '-c', LISTENER],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
first = child.stdout.readline().strip()
if first != 'listening':
    print(f'uevent: {first or "the listener died"}', file=sys.stderr)
    sys.exit(1)
sender = socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, NETLINK_KOBJECT_UEVENT)
sender.bind((0, 0))
# The event is multicast; a listener in another network namespace never sees it. Resend a few
# times in case the first one is lost, then tell the listener to give up.
for _ in range(20):
    sender.sendto(EVENT, (0, UDEV_GROUP))
    if select.select([child.stdout], [], [], 0.5)[0]:
        break
child.stdin.close()
answer = child.stdout.readline().strip()
child.wait()
print(f'uevent: {answer}', file=sys.stderr)
sys.exit(0 if answer.startswith('event') else 1)
