"""The shell's cost on the board beside its floors, each started by the shell's own unit in the
same boot: exec to first frame against a minimal Qt Quick window and against one that has
connected libnm before its first frame (the shell's own order), boot to first frame with that
window in the shell's place, the pulsing home screen against a minimal pulse, idle. Three boots;
every round is printed. Run when named (about 4 min a boot). TAVRA_PERF_PARTS picks some of
"startup boot pulse" (all by default)."""
import os
import shlex
import shutil
import statistics

from box import BoxError
from steps import boot_to_shell

ORDER = 90
BOOTS = int(os.environ.get('TAVRA_PERF_BOOTS', '3'))
PARTS = set(os.environ.get('TAVRA_PERF_PARTS', 'startup boot pulse').split())
# Experiments: "NAME=drop-in line;NAME=line", the shell started again with each line added.
VARIANTS = [v for v in os.environ.get('TAVRA_PERF_VARIANTS', '').split(';') if '=' in v]
ROUNDS = int(os.environ.get('TAVRA_PERF_ROUNDS', '3'))
PULSE_SECONDS = 20
BASELINES = ('bench_minimal_window', 'bench_minimal_nm_window')
PROGRAMS = ('minimal', 'minimal-nm', 'shell')

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..', '..'))


def baseline(name):
    # The build of the box's architecture: ./dev names it (build-arm64 for --arch arm64).
    build = os.environ.get('BUILD') or os.environ.get('TAVRA_BUILD_DIR') or os.path.join(ROOT, 'build')
    path = os.path.join(build, 'tests', 'bench', name)
    if not os.path.exists(path):
        raise BoxError('no %s: build it first (cmake --build %s --target %s)' % (path, build, name))
    return path


def ratio(a, b):
    return '%.2fx' % (a / b) if b else '?'


def parse_startup(boot, out):
    """{program: [(exec to first frame, start job to first frame, exec to READY, phases)]}"""
    rows = {p: [] for p in PROGRAMS + tuple(v.split('=', 1)[0] for v in VARIANTS)}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 4 and parts[0] in rows and all(p.isdigit() for p in parts[1:4]):
            phases = ' '.join(parts[4:])
            rows[parts[0]].append(tuple(int(p) for p in parts[1:4]) + (phases,))
    if any(len(r) != ROUNDS for r in rows.values()):
        raise BoxError('boot %d: not every start reached its first frame:\n%s' % (boot, out))
    return rows


def startup(ctx, m, boot):
    ctx.step('boot %d: exec to first frame, the shell and two minimal windows, %d rounds' % (boot, ROUNDS))
    rows = parse_startup(boot, m.sh('bash /mnt/box/perf.sh startup %d %s'
                                    % (ROUNDS, ' '.join(shlex.quote(v) for v in VARIANTS)), timeout=900))
    for (mx, ms, _, mp), (nx, ns, nr, np_), (sx, ss, sr, sp) in zip(*(rows[p] for p in PROGRAMS)):
        ctx.figure('boot %d start-up: exec to first frame shell %d ms, minimal window %d ms (%s), '
                   'minimal with libnm %d ms (%s); exec to READY=1 shell %d ms, minimal with libnm '
                   '%d ms (%s, target <= 1.25x); start job to first frame shell %d ms, minimal %d '
                   'ms (%s), with libnm %d ms (%s)'
                   % (boot, sx, mx, ratio(sx, mx), nx, ratio(sx, nx), sr, nr, ratio(sr, nr),
                      ss, ms, ratio(ss, ms), ns, ratio(ss, ns)))
        ctx.figure('boot %d phases (ms after the exec): shell %s; minimal with libnm %s' % (boot, sp, np_))
    for v in VARIANTS:
        name = v.split('=', 1)[0]
        for (nx, _, nr, _), (vx, _, vr, vp) in zip(rows['minimal-nm'], rows[name]):
            ctx.figure('boot %d experiment %s: exec to first frame %d ms, to READY=1 %d ms (%s of the '
                       'minimal with libnm); phases %s' % (boot, name, vx, vr, ratio(vr, nr), vp))

    def med(program, i):
        return statistics.median(r[i] for r in rows[program])
    ctx.figure('boot %d start-up median: exec to first frame %s of the minimal window, %s of the '
               'one with libnm; exec to READY=1 %s of the one with libnm (target <= 1.25x)'
               % (boot, ratio(med('shell', 0), med('minimal', 0)),
                  ratio(med('shell', 0), med('minimal-nm', 0)),
                  ratio(med('shell', 2), med('minimal-nm', 2))))


def ready_since_boot(m, expect):
    """READY=1 in ms since the kernel started, and how the start went (start job, exec, restarts)."""
    out = m.sh('bash /mnt/box/perf.sh boot-ready', timeout=120).split()
    if len(out) < 3 or out[0] != 'ready' or not out[1].isdigit() or expect not in out[2]:
        raise BoxError('no READY=1 of %s in this boot: %s' % (expect, ' '.join(out)))
    return int(out[1]), ' '.join(out[3:])


def power_cycle(ctx, m, name):
    """A clean power-off and the next power-on of the same disk, up to the guest's agent."""
    m.stop()
    m = ctx.machine_for_disk(m, name)
    m.start()
    m.wait_agent()
    return m


def boot_figure(ctx, m, boot, first_boot_ms):
    """Boot to READY=1 (the first frame) with the minimal window with libnm in the shell's place,
    then with the shell again: both in a second or later boot of the disk, so neither pays the
    first boot's one-off work."""
    ctx.step('boot %d: boot to first frame, the minimal window with libnm in the shell\'s place' % boot)
    m.sh('bash /mnt/box/perf.sh boot-minimal', timeout=60)
    m = power_cycle(ctx, m, 'perf%d-minimal' % boot)
    minimal, minimal_how = ready_since_boot(m, 'bench_minimal_nm_window')
    ctx.step('boot %d: boot to first frame, the shell back in its place' % boot)
    m.sh('bash /mnt/box/perf.sh boot-shell', timeout=60)
    m = power_cycle(ctx, m, 'perf%d-shell' % boot)
    shell, shell_how = ready_since_boot(m, 'tavra-shell')
    ctx.figure('boot %d boot to first frame (READY=1, since the kernel started): shell %d ms, '
               'minimal window with libnm in its place %d ms (%s, target <= 1.05x); the shell in '
               'the disk\'s first boot %d ms' % (boot, shell, minimal, ratio(shell, minimal), first_boot_ms))
    ctx.figure('boot %d boot starts (ms since the kernel started): shell %s; minimal with libnm %s'
               % (boot, shell_how, minimal_how))
    return m


def pulse(ctx, m, boot):
    ctx.step('boot %d: the pulse against a minimal pulse, and idle' % boot)
    out = m.sh('bash /mnt/box/perf.sh pulse %d' % PULSE_SECONDS, timeout=900)
    cpu = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[1].isdigit():
            cpu[parts[0]] = int(parts[1]) / 100
    if set(cpu) != {'minimal-pulse', 'two-buttons', 'three-buttons', 'idle'}:
        raise BoxError('boot %d: the pulse figures are incomplete:\n%s' % (boot, out))
    base = cpu['minimal-pulse']
    ctx.figure('boot %d pulse: minimal %.1f%% of a core; two buttons %.1f%% (%s), three buttons '
               'and the watch panel %.1f%% (%s) (target <= 1.00x); idle %.2f%% (target < 0.50%%)'
               % (boot, base, cpu['two-buttons'], ratio(cpu['two-buttons'], base),
                  cpu['three-buttons'], ratio(cpu['three-buttons'], base), cpu['idle']))


def perf(ctx):
    for boot in range(1, BOOTS + 1):
        m = ctx.machine_for('perf%d' % boot)
        for name in BASELINES:
            shutil.copy(baseline(name), os.path.join(m.share, name))
        shutil.copy(os.path.join(ROOT, 'tests', 'box', 'perf', 'perf.sh'), os.path.join(m.share, 'perf.sh'))
        ctx.step('boot %d: power on to the shell' % boot)
        boot_to_shell(ctx, m)
        first_boot_ms = ready_since_boot(m, 'tavra-shell')[0]
        m.sh('sleep 10', timeout=30)
        if 'startup' in PARTS:
            startup(ctx, m, boot)
        if 'pulse' in PARTS:
            pulse(ctx, m, boot)
        if 'boot' in PARTS:
            m = boot_figure(ctx, m, boot, first_boot_ms)
        m.kill()


SCENARIOS = {
    'perf': (perf, None),
}
NOT_BY_DEFAULT = {'perf'}
