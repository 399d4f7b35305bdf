#!/usr/bin/python3
'''Start-up: wall time from process start to the first presented frame, and peak RSS, for the
shell (against the stand-ins) and a minimal Qt Quick window, side by side, median of N runs.'''

import os
import statistics
import sys

from first_frame import measure

RUNS = int(os.environ.get('BENCH_RUNS', '7'))


def main():
    shell, minimal = sys.argv[1], sys.argv[2]
    ratios_ms, ratios_rss = [], []
    # The baseline and the shell alternate, so each run's ratio compares like with like.
    for run in range(1, RUNS + 1):
        base_ms, base_rss = measure([minimal], 30)
        ms, rss = measure([shell], 30)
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
