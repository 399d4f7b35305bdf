#!/usr/bin/python3
'''Runs a command under the parts of a unit's sandbox that decide whether the shell works on a
board, as far as they can be had without systemd as the service manager:
  PrivateNetwork=yes          a network namespace of its own (the unit sets none, since udev's
                              events reach only the host's: uevent-check.py would show its loss)
  MemoryDenyWriteExecute=yes  writable-and-executable memory refused (PR_SET_MDWE; kernels
                              before 6.3 lack it: a line says so and the command runs without)
  RestrictAddressFamilies=    socket() and socketpair() of any other family fail with
                              EAFNOSUPPORT, by a seccomp filter as systemd installs one
and as an unprivileged user with the unit's supplementary groups.
  sandbox.py UNIT UID GID -- COMMAND [ARGS...]        (run as root)'''
import ctypes
import errno
import grp
import os
import platform
import socket
import struct
import sys

libc = ctypes.CDLL(None, use_errno=True)

PR_SET_NO_NEW_PRIVS = 38
PR_SET_SECCOMP = 22
SECCOMP_MODE_FILTER = 2
PR_SET_MDWE = 65
PR_MDWE_REFUSE_EXEC_GAIN = 1
CLONE_NEWNET = 0x40000000

# Audit architecture and the numbers of socket() and socketpair(), per machine.
ARCHES = {
    'x86_64': (0xC000003E, (41, 53)),
    'aarch64': (0xC00000B7, (198, 199)),
}


def unit_settings(path):
    settings = {}
    with open(path, encoding='utf-8') as unit:
        for line in unit:
            line = line.strip()
            if not line or line[0] in '#;[' or '=' not in line:
                continue
            key, value = line.split('=', 1)
            settings.setdefault(key, []).append(value)
    return settings


def last_bool(settings, key):
    values = settings.get(key, [])
    return bool(values) and values[-1].lower() in ('yes', 'true', '1', 'on')


def allowed_families(settings):
    '''The families RestrictAddressFamilies= leaves, or None when it restricts nothing. An empty
    assignment resets the list; a "~" list (deny list) is not used by the unit and refused.'''
    families = None
    for value in settings.get('RestrictAddressFamilies', []):
        if not value:
            families = None
            continue
        if value.startswith('~'):
            sys.exit('sandbox: deny lists in RestrictAddressFamilies= are not emulated')
        if value == 'none':
            families = set()
            continue
        families = (families or set()) | {getattr(socket, name) for name in value.split()}
    return families


def filter_families(families):
    machine = platform.machine()
    if machine not in ARCHES:
        sys.exit(f'sandbox: no seccomp numbers for {machine}')
    arch, calls = ARCHES[machine]
    ld_w_abs, jeq_k, ret_k = 0x20, 0x15, 0x06
    allow, refuse = 0x7FFF0000, 0x00050000 | errno.EAFNOSUPPORT
    fams = sorted(families)
    prog = [(ld_w_abs, 0, 0, 4),  # seccomp_data.arch
            (jeq_k, 1, 0, arch),
            (ret_k, 0, 0, allow),
            (ld_w_abs, 0, 0, 0)]  # seccomp_data.nr
    # Not one of the two calls: allow.
    prog.append((jeq_k, 1, 0, calls[0]))
    prog.append((jeq_k, 0, len(fams) + 2, calls[1]))
    prog.append((ld_w_abs, 0, 0, 16))  # args[0], low half (little-endian machines)
    for i, fam in enumerate(fams):
        prog.append((jeq_k, len(fams) - i, 0, fam))
    prog.append((ret_k, 0, 0, refuse))
    prog.append((ret_k, 0, 0, allow))
    raw = b''.join(struct.pack('HBBI', *ins) for ins in prog)
    buf = ctypes.create_string_buffer(raw)

    class Fprog(ctypes.Structure):
        _fields_ = [('len', ctypes.c_ushort), ('filter', ctypes.c_void_p)]

    fprog = Fprog(len(prog), ctypes.addressof(buf))
    if libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0:
        sys.exit('sandbox: PR_SET_NO_NEW_PRIVS failed')
    if libc.prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, ctypes.byref(fprog), 0, 0) != 0:
        sys.exit(f'sandbox: seccomp filter refused: {os.strerror(ctypes.get_errno())}')


def main():
    if len(sys.argv) < 6 or sys.argv[4] != '--':
        sys.exit(__doc__)
    settings = unit_settings(sys.argv[1])
    uid, gid = int(sys.argv[2]), int(sys.argv[3])
    command = sys.argv[5:]

    if last_bool(settings, 'PrivateNetwork') and libc.unshare(CLONE_NEWNET) != 0:
        sys.exit(f'sandbox: no network namespace: {os.strerror(ctypes.get_errno())}')
    if last_bool(settings, 'MemoryDenyWriteExecute') and \
            libc.prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0, 0, 0) != 0:
        print('sandbox: this kernel cannot refuse W+X memory; running without', file=sys.stderr)
    groups = []
    for value in settings.get('SupplementaryGroups', []):
        for name in value.split():
            try:
                groups.append(grp.getgrnam(name).gr_gid)
            except KeyError:
                pass
    os.setgroups(groups)
    os.setresgid(gid, gid, gid)
    os.setresuid(uid, uid, uid)
    families = allowed_families(settings)
    if families is not None:
        filter_families(families)
    os.execvp(command[0], command)


main()
