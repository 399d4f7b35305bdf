"""The shell's cost on the board beside its floors, each started by the shell's own unit in the
same boot: exec to first frame against a minimal Qt Quick window, the pulsing home screen against
a minimal pulse, idle. Three boots; every round is printed. Run when named (about 5 min a boot)."""
import os
import shutil
import statistics

from box import BoxError
from steps import boot_to_shell

ORDER = 90
BOOTS = int(os.environ.get('TAVRA_PERF_BOOTS', '3'))
ROUNDS = 3
PULSE_SECONDS = 20

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..', '..'))


def minimal_window():
    # The build of the box's architecture: ./dev names it (build-arm64 for --arch arm64).
    build = os.environ.get('BUILD') or os.environ.get('TAVRA_BUILD_DIR') or os.path.join(ROOT, 'build')
    path = os.path.join(build, 'tests', 'bench', 'bench_minimal_window')
    if not os.path.exists(path):
        raise BoxError('no %s: build it first (cmake --build %s --target bench_minimal_window)'
                       % (path, build))
    return path


def ratio(a, b):
    return '%.2fx' % (a / b) if b else '?'


def perf(ctx):
    for boot in range(1, BOOTS + 1):
        m = ctx.machine_for('perf%d' % boot)
        shutil.copy(minimal_window(), os.path.join(m.share, 'bench_minimal_window'))
        shutil.copy(os.path.join(ROOT, 'tests', 'box', 'perf', 'perf.sh'), os.path.join(m.share, 'perf.sh'))
        ctx.step('boot %d: power on to the shell' % boot)
        boot_to_shell(ctx, m)
        m.sh('sleep 10', timeout=30)
        ctx.step('boot %d: exec to first frame, the shell and a minimal window, %d rounds' % (boot, ROUNDS))
        out = m.sh('bash /mnt/box/perf.sh startup %d' % ROUNDS, timeout=900)
        rows = {'minimal': [], 'shell': []}
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[0] in rows and parts[1].isdigit():
                rows[parts[0]].append((int(parts[1]), int(parts[2])))
        if len(rows['minimal']) != ROUNDS or len(rows['shell']) != ROUNDS:
            raise BoxError('boot %d: not every start reached its first frame:\n%s' % (boot, out))
        for (mx, ms), (sx, ss) in zip(rows['minimal'], rows['shell']):
            ctx.figure('boot %d start-up: exec to first frame shell %d ms, minimal window %d ms (%s); '
                       'start job to first frame shell %d ms, minimal %d ms (%s)'
                       % (boot, sx, mx, ratio(sx, mx), ss, ms, ratio(ss, ms)))
        ctx.figure('boot %d start-up median: exec %s, start job %s'
                   % (boot, ratio(statistics.median(s for s, _ in rows['shell']),
                                  statistics.median(m_ for m_, _ in rows['minimal'])),
                      ratio(statistics.median(s for _, s in rows['shell']),
                            statistics.median(m_ for _, m_ in rows['minimal']))))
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
        m.kill()


SCENARIOS = {
    'perf': (perf, None),
}
NOT_BY_DEFAULT = {'perf'}
