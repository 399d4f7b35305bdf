#!/usr/bin/python3
"""./dev system-test: the package on a real Debian 12 system in a virtual machine.

  run.py --deb DEB --devsim PATH [--work DIR] [--runs N] [--list] [scenario...]

Makes or reuses the reference image of DEB (image.sh: the disk `./dev image` writes, the package
installed and enabled), layers the box's test parts onto it in a copy-on-write overlay at one
install boot (the test networks' packages, the test's agent, the simulated connectivity manager as
the maker's system service; share/test-parts.sh), then runs each scenario on a clean overlay of
that. The reference image's disk is never written: what the scenarios boot is what is shipped. A failing scenario prints its step, the screen (a PNG, and what OCR reads on
it) and the journal's last lines. Prints each scenario's time and the figures.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from box import BoxError, Machine, ocr  # noqa: E402
import scenarios  # noqa: E402


def log(msg):
    print('==> box: %s' % msg, file=sys.stderr, flush=True)


def qemu_img(*args):
    subprocess.run(['qemu-img'] + list(args), check=True, stdout=subprocess.DEVNULL)


class Context:
    """What a scenario gets: a fresh machine on its own overlay, the share, the figures."""

    def __init__(self, work, image_dir, installed, share, arch):
        self.work = work
        os.makedirs(work, exist_ok=True)
        self.image_dir = image_dir
        self.installed = installed
        self.share = share
        self.arch = arch
        self.figures = []
        self.current = '(start)'
        self.machine = None

    def step(self, what):
        self.current = what
        log('  step: %s' % what)

    def figure(self, text):
        self.figures.append(text)
        log('  figure: %s' % text)

    def known(self, subject, holds, message):
        """A behaviour an open issue is to mend: its failure is reported, not fatal, so the run
        stays green and the gap stays visible."""
        if holds:
            log('  known gap closed (%s): it holds now' % subject)
        else:
            log('  EXPECTED FAILURE (%s): %s' % (subject, message))
            self.figures.append('expected failure (%s): %s' % (subject, message))

    def machine_for_disk(self, machine, name):
        """Another power-on of the same disk (after a power cut or a power-off)."""
        self.machine = Machine(os.path.join(self.work, name), self.image_dir, machine.disk, self.share,
                               self.arch, name=name, cmdline=machine.cmdline)
        return self.machine

    def machine_for(self, name, cmdline=None):
        disk = os.path.join(self.work, '%s.qcow2' % name)
        if os.path.exists(disk):
            os.unlink(disk)
        qemu_img('create', '-q', '-f', 'qcow2', '-b', self.installed, '-F', 'qcow2', disk)
        self.machine = Machine(os.path.join(self.work, name), self.image_dir, disk, self.share,
                               self.arch, name=name, cmdline=cmdline)
        return self.machine


def file_hash(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def install(work, image_dir, share, arch):
    """The system every scenario starts from: the reference image's disk under an overlay, into
    which one boot layers the test parts (share/test-parts.sh, run instead of the default target
    and powered off after), shut down cleanly. Kept for the next run of the same reference image
    and test parts."""
    installed = os.path.join(work, 'installed.qcow2')
    stamp = os.path.join(work, 'installed.key')
    parts = sorted(os.listdir(os.path.join(share, 'test-parts')))
    key = '%s\n%s\n' % (open(os.path.join(image_dir, 'made-from')).read().strip(),
                         ' '.join([file_hash(os.path.join(share, f)) for f in
                                   ('test-parts.sh', 'agent.py', 'tavra-box-agent.service', 'tavra-devsim',
                                    'tavra-devsim.service')] + parts))
    if os.path.exists(installed) and os.path.exists(stamp) and open(stamp).read() == key:
        log('reusing the installed system (same reference image, same test parts)')
        return installed
    for f in (installed, stamp):
        if os.path.exists(f):
            os.unlink(f)
    qemu_img('create', '-q', '-f', 'qcow2', '-b', os.path.join(image_dir, 'disk.img'), '-F', 'raw', installed)
    m = Machine(os.path.join(work, 'install'), image_dir, installed, share, arch, name='install')
    serial = m.serial_port()
    # The serial console last: /dev/console, where the boot's own failures show.
    m.cmdline = ('root=LABEL=tavra-root rw console=tty0 console=%s '
                 '"systemd.run=/bin/sh -c \'mkdir -p /run/box && mount -t 9p -o trans=virtio,version=9p2000.L,ro '
                 'box /run/box && exec /bin/sh /run/box/test-parts.sh %s\'" '
                 'systemd.run_success_action=poweroff systemd.run_failure_action=poweroff '
                 # Its unit in place of the default target, which the image's own link would keep.
                 'systemd.unit=kernel-command-line.service' % (serial, serial))
    m.start()
    try:
        log('layering the test parts onto the reference image')
        if not m.wait_exit(600):
            raise BoxError('the install boot did not power off in 600 s')
    finally:
        m.kill()
    text = m.serial_text()
    if 'tavra-box: test parts installed' not in text:
        raise BoxError('the test parts did not install; the serial console\'s last lines:\n%s'
                       % '\n'.join(text.splitlines()[-40:]))
    with open(stamp, 'w') as f:
        f.write(key)
    return installed


def report_failure(ctx, error):
    print('\nbox scenario FAILED at step: %s\n  %s' % (ctx.current, error), file=sys.stderr)
    m = ctx.machine
    if m is None:
        return
    if m.running():
        try:
            shot = m.screendump('failure')
            png = shot.save_png(shot.path[:-4] + '.png')
            print('  screen (%s): %s' % (shot.kind(), png), file=sys.stderr)
            words = ' '.join(ocr(png).split())
            print('  on the screen: %s' % (words[:400] or '(no words)'), file=sys.stderr)
        except Exception as e:  # the report goes on without the screen
            print('  (no screen: %s)' % e, file=sys.stderr)
        try:
            print('  the journal\'s last lines:\n' + m.journal(40), file=sys.stderr)
            print('  the shell\'s last lines:\n' + m.journal(30, unit='tavra-shell.service'), file=sys.stderr)
        except Exception as e:
            print('  (no journal: %s)' % e, file=sys.stderr)
    else:
        print('  (QEMU has ended; serial console\'s last lines:)\n' +
              '\n'.join(m.serial_text().splitlines()[-30:]), file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--deb', required=False)
    parser.add_argument('--devsim')
    parser.add_argument('--work', default='/var/tmp/tavra-box')
    parser.add_argument('--arch', default='amd64')
    parser.add_argument('--runs', type=int, default=1)
    parser.add_argument('--list', action='store_true')
    parser.add_argument('scenario', nargs='*')
    args = parser.parse_args()
    if args.list:
        for name, (_, expected) in scenarios.SCENARIOS.items():
            print(name + ('  (expected to fail: %s)' % expected if expected else ''))
        return 0
    names = args.scenario or scenarios.DEFAULT_FOR_ARCH.get(args.arch) or \
        [n for n in scenarios.SCENARIOS if n not in scenarios.NOT_BY_DEFAULT]
    unknown = [n for n in names if n not in scenarios.SCENARIOS]
    if unknown:
        log('no scenario %s (scenarios: %s)' % (', '.join(unknown), ', '.join(scenarios.SCENARIOS)))
        return 2
    if not args.deb or not args.devsim:
        parser.error('--deb and --devsim are needed')

    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    for old in os.listdir(work):
        if old not in ('installed.qcow2', 'installed.key', 'reference'):
            shutil.rmtree(os.path.join(work, old), ignore_errors=True)
    share = os.path.join(work, 'share')
    scenarios.prepare_share(share, os.path.abspath(args.deb), os.path.abspath(args.devsim))

    times = []
    started = time.monotonic()
    env = dict(os.environ, TAVRA_BOX_ARCH=args.arch)
    deb = os.path.abspath(args.deb)
    image_dir = subprocess.run([os.path.join(HERE, 'image.sh'), '--reuse', os.path.join(work, 'reference'), deb],
                               check=True, stdout=subprocess.PIPE, env=env).stdout.decode().strip()
    parts = subprocess.run([os.path.join(HERE, 'image.sh'), '--test-parts', deb],
                           check=True, stdout=subprocess.PIPE, env=env).stdout.decode().strip()
    os.makedirs(os.path.join(share, 'test-parts'))
    for f in os.listdir(parts):
        shutil.copy(os.path.join(parts, f), os.path.join(share, 'test-parts'))
    times.append(('image', time.monotonic() - started, 'ok'))
    started = time.monotonic()
    installed = install(work, image_dir, share, args.arch)
    times.append(('install', time.monotonic() - started, 'ok'))

    failed = []
    figures = []
    for run in range(1, args.runs + 1):
        for name in names:
            func, expected = scenarios.SCENARIOS[name]
            label = name if args.runs == 1 else '%s (run %d)' % (name, run)
            log('scenario %s' % label)
            ctx = Context(os.path.join(work, 'run%d' % run), image_dir, installed, share, args.arch)
            began = time.monotonic()
            try:
                func(ctx)
                outcome = 'passed' if not expected else 'passed (was expected to fail: %s)' % expected
            except Exception as error:  # every scenario runs; each failure is reported whole
                if not isinstance(error, (BoxError, AssertionError)):
                    traceback.print_exc()
                report_failure(ctx, error)
                if expected:
                    outcome = 'expected failure: %s' % expected
                else:
                    outcome = 'FAILED'
                    failed.append(label)
            finally:
                if ctx.machine is not None:
                    ctx.machine.kill()
            times.append((label, time.monotonic() - began, outcome))
            figures += ['%s: %s' % (label, f) for f in ctx.figures]

    print('==> box: scenario times:', file=sys.stderr)
    for label, seconds, outcome in times:
        print('      %-34s %4d:%02d  %s' % (label, seconds // 60, seconds % 60, outcome), file=sys.stderr)
    if figures:
        print('==> box: figures:', file=sys.stderr)
        for f in figures:
            print('      ' + f, file=sys.stderr)
    if failed:
        log('%d scenario(s) failed: %s' % (len(failed), ', '.join(failed)))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
