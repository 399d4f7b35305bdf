#!/usr/bin/python3
'''Start-up: wall time from process start to the first presented frame, and peak RSS, for the
shell (against the stand-ins) and a minimal Qt Quick window, side by side, median of N runs.'''

import os
import statistics
import subprocess
import sys
import time

RUNS = int(os.environ.get('BENCH_RUNS', '7'))


def measure(argv, env):
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    first = None
    rss = None
    for line in proc.stdout:
        if line.strip() == 'first-frame' and first is None:
            first = (time.monotonic() - start) * 1000
        elif line.startswith('vmhwm-kb='):
            rss = int(line.split('=')[1]) / 1024
    proc.wait(timeout=30)
    if first is None or rss is None:
        raise RuntimeError(f'{argv[0]} printed no first frame')
    return first, rss


def main():
    shell, minimal = sys.argv[1], sys.argv[2]
    env = dict(os.environ, TAVRA_BENCH_FIRST_FRAME='1')
    results = {}
    for name, argv in (('minimal window', [minimal]), ('tavra-shell', [shell])):
        runs = [measure(argv, env) for _ in range(RUNS)]
        results[name] = (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs))
    base_ms, base_rss = results['minimal window']
    for name, (ms, rss) in results.items():
        print(f'startup: {name:15s} first frame {ms:6.1f} ms ({ms / base_ms:4.2f}x)   '
              f'peak RSS {rss:6.1f} MiB ({rss / base_rss:4.2f}x)')
    print(f'startup: targets first frame <= 2.00x, peak RSS <= 1.50x (median of {RUNS} runs, '
          f'platform {os.environ.get("QT_QPA_PLATFORM", "default")})')


if __name__ == '__main__':
    main()
