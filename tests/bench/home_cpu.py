#!/usr/bin/python3
'''Home screen CPU: the pulsing home screen (two active buttons; three and the watch panel) side
by side with a minimal window pulsing one rectangle of the same size at 60 frames a second, and the
idle home screen (nothing due, no countdown), each measured over BENCH_SECONDS (default 30) after a
settle time.'''

import json
import os
import subprocess
import sys
import tempfile
import time

SECONDS = float(os.environ.get('BENCH_SECONDS', '30'))
RUNS = int(os.environ.get('BENCH_RUNS', '3'))
TICK = os.sysconf('SC_CLK_TCK')


def cpu_ticks(pid):
    with open(f'/proc/{pid}/stat', encoding='ascii') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def measure(argv, env):
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(3)
        before = cpu_ticks(proc.pid)
        time.sleep(SECONDS)
        after = cpu_ticks(proc.pid)
    finally:
        proc.terminate()
        proc.wait(timeout=10)
    return (after - before) / TICK / SECONDS * 100


def shell_env(prefs):
    home = tempfile.mkdtemp(prefix='tavra-bench-')
    os.makedirs(os.path.join(home, 'tavra-shell'), mode=0o700)
    with open(os.path.join(home, 'tavra-shell', 'shared_preferences.json'), 'w', encoding='utf-8') as f:
        f.write(json.dumps(prefs, separators=(',', ':')))
    return dict(os.environ, XDG_DATA_HOME=home)


def main():
    shell, minimal = sys.argv[1], sys.argv[2]
    # Each run measures the baseline and the shell side by side; every run is printed.
    for run in range(1, RUNS + 1):
        now_ms = int(time.time() * 1000)
        due = now_ms - 60000
        pulse_min = measure([minimal, '--pulse'], dict(os.environ))
        # Survey and weigh-in due: two pulsing buttons. With the protocol on offer too: three,
        # and the watch panel's pulse.
        two = measure([shell], shell_env({'survey_at': due, 'measure_weight_at': due}))
        three = measure([shell], shell_env({'survey_at': due, 'measure_weight_at': due,
                                            'protocol_till': 0}))
        idle_shell = measure([shell], shell_env({}))
        base = max(pulse_min, 0.01)
        print(f'home run {run}/{RUNS}: minimal pulse {pulse_min:5.2f}% of a core; tavra-shell '
              f'two buttons {two:5.2f}% ({two / base:4.2f}x), three buttons and the watch panel '
              f'{three:5.2f}% ({three / base:4.2f}x) (target <= 1.00x); idle home screen '
              f'{idle_shell:5.2f}% (target < 0.50%), {SECONDS:.0f} s each', flush=True)


if __name__ == '__main__':
    main()
