#!/usr/bin/python3
'''Home screen CPU: one pulsing active button side by side with a minimal window pulsing one
rectangle of the same size, and the idle home screen (nothing due, no countdown), each measured
over BENCH_SECONDS (default 30) after a settle time.'''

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
        pulse_min = measure([minimal, '--pulse'], dict(os.environ))
        pulse_shell = measure([shell], shell_env({'survey_at': now_ms - 60000}))
        idle_shell = measure([shell], shell_env({}))
        print(f'home run {run}/{RUNS}: pulsing button  minimal window {pulse_min:5.2f}% of a core, '
              f'tavra-shell {pulse_shell:5.2f}% ({pulse_shell / max(pulse_min, 0.01):4.2f}x, '
              f'target <= 1.20x); idle home screen {idle_shell:5.2f}% (target < 0.50%), '
              f'{SECONDS:.0f} s each', flush=True)


if __name__ == '__main__':
    main()
