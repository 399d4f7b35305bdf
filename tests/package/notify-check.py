#!/usr/bin/python3
"""What the service manager's notify socket got, judged per sending process: no WATCHDOG=1 before
READY=1 (a ping arms systemd's watchdog, so a slow first frame would be killed), and, with a
limit given, READY=1 and the pings after it at most that many seconds apart.
  notify-check.py LOG MAX_GAP_SECONDS|0 [MIN_PINGS]
LOG lines: "<monotonic seconds> <pid> <message>", as shell-checks.sh's listener writes them."""
import sys

log, max_gap = sys.argv[1], float(sys.argv[2])
min_pings = int(sys.argv[3]) if len(sys.argv) > 3 else 0
events = {}
for line in open(log):
    when, pid, message = line.rstrip('\n').split(' ', 2)
    events.setdefault(pid, []).append((float(when), message))

faults, summary, most_pings = [], [], 0
for pid, got in events.items():
    ready = [t for t, m in got if m == 'READY=1']
    pings = [t for t, m in got if m == 'WATCHDOG=1']
    if pings and (not ready or pings[0] < ready[0]):
        faults.append(f'process {pid} sent WATCHDOG=1 before READY=1')
        continue
    if not ready:
        continue
    most_pings = max(most_pings, len(pings))
    times = [ready[0]] + pings
    gaps = [b - a for a, b in zip(times, times[1:])]
    if gaps:
        summary.append(f'{len(pings)} pings, at most {max(gaps):.2f} s apart')
    if max_gap and gaps and max(gaps) > max_gap:
        faults.append(f'process {pid}: pings {max(gaps):.2f} s apart, more than {max_gap} s')
if most_pings < min_pings:
    faults.append(f'no process sent {min_pings} pings after READY=1')
for fault in faults:
    print(f'notify: {fault}', file=sys.stderr)
print(f'notify: {len(events)} processes; ' + ('; '.join(summary[:3]) or 'no pings'), file=sys.stderr)
sys.exit(1 if faults else 0)
