"""Outside input on the bus: what the connectivity manager sends cannot take the shell past its
unit's memory limit, nor flood its journal."""
import time

from box import unit_state
from steps import SETTINGS_BUTTON, boot_to_shell, tap_changes_screen

ORDER = 60

DEVSIM = '/usr/local/libexec/tavra-devsim'
# The unit's MemoryMax.
LIMIT_MB = 256


def memory(m, pid):
    """The shell's resident memory now and at its peak (VmRSS, VmHWM), in MB."""
    out = m.sh('grep -E "^(VmRSS|VmHWM):" /proc/%s/status' % pid, timeout=30)
    kb = dict(line.split(':', 1) for line in out.splitlines() if ':' in line)
    return {k: int(v.split()[0]) / 1024 for k, v in kb.items()}


def send(m, command):
    out = m.sh('%s --send %s' % (DEVSIM, "'%s'" % command), timeout=120)
    assert 'error' not in out, '%s: %s' % (command, out)


def still_the_same_shell(m, state, after):
    """The shell that was running before is still running: else what ended it, from the guest."""
    s = unit_state(m)
    if s.get('ActiveState') == 'active' and s.get('MainPID') == state['MainPID'] and \
            s.get('NRestarts') == state.get('NRestarts'):
        return
    why = m.sh('systemctl show tavra-shell.service -p Result -p ExecMainCode -p ExecMainStatus '
               '-p MemoryCurrent; journalctl -b -k --no-pager -o cat | grep -i -E "oom|killed" | tail -5; '
               'journalctl -b --no-pager -o cat | grep -i -E "tavra-shell.service|watchdog|memory" | tail -8; '
               'free -m', timeout=60,
               check=False)[1]
    raise AssertionError('after %s the shell is not the one that ran (%s):\n%s' % (after, s, why))


def huge_signal(ctx):
    m = ctx.machine_for('huge-signal')
    ctx.step('boot to the first frame')
    state = boot_to_shell(ctx, m, timeout=120)
    pid = state['MainPID']
    time.sleep(5)
    ctx.figure('the guest\'s memory: %s' % ' '.join(m.sh('free -m | sed -n 2p', timeout=30).split()))
    before = memory(m, pid)
    since = m.sh('date +"%Y-%m-%d %H:%M:%S"', timeout=30).strip()
    shapes = [('huge BiosensorHealth 22 list', 'a wrong signature of 22 MB (a device list)'),
              ('huge ScaleHealth 22 strings', 'a wrong signature of 22 MB (strings)'),
              ('huge AvailableScales 22 list', 'a device list of 22 MB'),
              ('huge AvailableBiosensors 22 name', 'a device name of 22 MB')]
    peaks = []
    for command, what in shapes:
        ctx.step('the connectivity manager sends %s' % what)
        send(m, command)
        time.sleep(4)
        still_the_same_shell(m, state, what)
        now = memory(m, pid)
        peaks.append('%s: %.0f MB' % (what, now['VmHWM']))
    ctx.step('the same bad health signal 50 times more')
    for _ in range(50):
        send(m, 'wrong-signature BiosensorHealth')
    time.sleep(3)
    still_the_same_shell(m, state, 'the repeated bad signal')
    after = memory(m, pid)
    ctx.figure('shell RSS %.0f MB, peak %.0f MB before; peak after each signal: %s; RSS %.0f MB, peak '
               '%.0f MB after (MemoryMax %d MB)'
               % (before['VmRSS'], before['VmHWM'], '; '.join(peaks), after['VmRSS'], after['VmHWM'],
                  LIMIT_MB))
    ctx.step('the same shell still runs, under its limit, and answers a tap')
    assert after['VmHWM'] < LIMIT_MB, 'peak RSS %.0f MB' % after['VmHWM']
    tap_changes_screen(m, SETTINGS_BUTTON)
    ctx.step('the journal: each refusal told, the repeated bad signal once (then counted)')
    journal = m.sh('journalctl -u tavra-shell.service --since "%s" --no-pager -o cat' % since, timeout=60)
    lines = journal.splitlines()
    health = [l for l in lines if l.startswith('biosensor health: signal')]
    refused = [l for l in lines if 'signal refused' in l]
    ctx.figure('%d journal lines for 51 bad health signals; refusals: %s'
               % (len(health), ' | '.join(refused) or 'none'))
    assert len(health) == 1, 'bad health lines: %s' % health
    assert any('AvailableScales signal refused: more than 128 devices' in l for l in refused), refused
    assert any('AvailableBiosensors signal refused: a device name' in l for l in refused), refused


SCENARIOS = {
    'huge-signal': (huge_signal, None),
}
