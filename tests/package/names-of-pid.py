#!/usr/bin/python3
'''Prints the well-known bus names (system bus) whose owner is the given process.'''
import subprocess
import sys


def call(method, *args):
    out = subprocess.run(['dbus-send', '--system', '--print-reply=literal',
                          '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
                          f'org.freedesktop.DBus.{method}', *args],
                         capture_output=True, text=True, check=False)
    return out.stdout.split()


pid = sys.argv[1]
for name in call('ListNames'):
    if name.startswith(':') or name in ('array', '[', ']'):
        continue
    owner_pid = call('GetConnectionUnixProcessID', f'string:{name}')
    if owner_pid and owner_pid[-1] == pid:
        print(name)
