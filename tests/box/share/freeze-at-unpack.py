#!/usr/bin/python3
"""Runs in the box: waits for dpkg to begin unpacking a new version of PACKAGE over the installed
one (the first of its files extracted beside the old one as FILE.dpkg-new), then stops that dpkg
(SIGSTOP) and writes MARK. The host cuts the power once MARK is there, so the cut falls inside
the unpack, whatever the disk's speed.

  freeze-at-unpack.py PACKAGE MARK [SECONDS]
"""
import os
import signal
import subprocess
import sys
import time

package, mark = sys.argv[1], sys.argv[2]
deadline = time.monotonic() + float(sys.argv[3] if len(sys.argv) > 3 else 600)
files = [p for p in subprocess.run(['dpkg', '-L', package], stdout=subprocess.PIPE, check=True,
                                   text=True).stdout.splitlines() if os.path.isfile(p)]


def unpacking():
    return next((p for p in files if os.path.lexists(p + '.dpkg-new')), None)


def dpkg_pids():
    pids = []
    for pid in os.listdir('/proc'):
        try:
            with open('/proc/%s/comm' % pid) as f:
                if f.read().strip() == 'dpkg':
                    pids.append(int(pid))
        except (OSError, ValueError):
            continue
    return pids


while time.monotonic() < deadline:
    found = unpacking()
    if found:
        pids = dpkg_pids()
        for pid in pids:
            os.kill(pid, signal.SIGSTOP)
        with open(mark, 'w') as f:
            f.write('%s dpkg %s\n' % (found, ' '.join(map(str, pids))))
        sys.exit(0)
    time.sleep(0.002)
print('no unpack of %s began' % package, file=sys.stderr)
sys.exit(1)
