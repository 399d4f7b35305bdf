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
    ratios_ms, ratios_rss = [], []
    # The baseline and the shell alternate, so each run's ratio compares like with like.
    for run in range(1, RUNS + 1):
        base_ms, base_rss = measure([minimal], env)
        ms, rss = measure([shell], env)
        ratios_ms.append(ms / base_ms)
        ratios_rss.append(rss / base_rss)
        print(f'startup run {run}/{RUNS}: minimal window {base_ms:6.1f} ms {base_rss:5.1f} MiB, '
              f'tavra-shell {ms:6.1f} ms {rss:5.1f} MiB: first frame {ms / base_ms:4.2f}x, '
              f'peak RSS {rss / base_rss:4.2f}x', flush=True)
    print(f'startup: median first frame {statistics.median(ratios_ms):4.2f}x (target <= 1.30x), '
          f'peak RSS {statistics.median(ratios_rss):4.2f}x (target <= 1.50x), {RUNS} runs, '
          f'platform {os.environ.get("QT_QPA_PLATFORM", "default")}')


if __name__ == '__main__':
    main()
