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


def huge_signal(ctx, name, shapes):
    m = ctx.machine_for(name)
    ctx.step('boot to the first frame')
    state = boot_to_shell(ctx, m, timeout=120)
    pid = state['MainPID']
    time.sleep(5)
    ctx.figure('the guest\'s memory: %s' % ' '.join(m.sh('free -m | sed -n 2p', timeout=30).split()))
    # What bounds any one message the bus passes on (also one sent straight to the shell's name).
    limits = m.sh('grep -h -E "max_message_size|max_incoming_bytes" /usr/share/dbus-1/system.conf '
                  '/etc/dbus-1/system.conf /etc/dbus-1/system.d/*.conf 2>/dev/null; true', timeout=30)
    ctx.figure('the system bus\'s limits: %s' % (' '.join(limits.split()) or 'the built-in ones'))
    before = memory(m, pid)
    since = m.sh('date +"%Y-%m-%d %H:%M:%S"', timeout=30).strip()
    peaks = []
    for command, what in shapes:
        ctx.step('the connectivity manager sends %s' % what)
        send(m, command)
        time.sleep(6)
        still_the_same_shell(m, state, what)
        now = memory(m, pid)
        peaks.append('%s: peak %.0f MB, then %.0f MB' % (what, now['VmHWM'], now['VmRSS']))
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
    events = m.sh('cat /sys/fs/cgroup/system.slice/tavra-shell.service/memory.events', timeout=30)
    ctx.figure('the unit\'s memory events: %s' % ' '.join(events.split()))
    ctx.step('the same shell still runs, under its limit, and answers a tap')
    assert after['VmHWM'] < LIMIT_MB, 'peak RSS %.0f MB' % after['VmHWM']
    tap_changes_screen(m, SETTINGS_BUTTON)
    ctx.step('the journal: the repeated bad signal once (then counted)')
    journal = m.sh('journalctl -u tavra-shell.service --since "%s" --no-pager -o cat' % since, timeout=60)
    lines = journal.splitlines()
    health = [l for l in lines if l.startswith('biosensor health: signal')]
    ctx.figure('%d journal lines for 51 bad health signals' % len(health))
    assert len(health) == 1, 'bad health lines: %s' % health


# The health signals are the ones the shell listens to from its start (the device lists only
# while the devices page is open; their bounds are the bus tests').
def huge_list_signal(ctx):
    huge_signal(ctx, 'huge-signal',
                [('huge BiosensorHealth 22 list', 'a wrong signature of 22 MB (a device list)')])


# An array of strings at the top of a message is what QtDBus would convert as it arrives (22 MB
# of short strings took the shell past its unit's MemoryHigh): the manager's signals are read on
# the shell's own connection, checked before anything is converted.
def huge_strings_signal(ctx):
    huge_signal(ctx, 'huge-strings-signal',
                [('huge ScaleHealth 22 strings', 'a wrong signature of 22 MB (strings)')])


SCENARIOS = {
    'huge-signal': (huge_list_signal, None),
    'huge-strings-signal': (huge_strings_signal, None),
}
