#!/usr/bin/python3
'''Start to first presented frame of a shell command (TAVRA_BENCH_FIRST_FRAME=1 makes the shell
print "first-frame", then its peak RSS, then quit).

  first_frame.py --probe [--timeout S] -- CMD...    the command draws its first frame in time
  first_frame.py --compare RUNS -- BASE... -- CMD...  both side by side, RUNS times, as ratios
'''

import argparse
import os
import statistics
import subprocess
import sys
import threading
import time


def measure(argv, timeout):
    env = dict(os.environ, TAVRA_BENCH_FIRST_FRAME='1')
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    # A shell that never draws is killed, so the caller fails instead of hanging.
    killer = threading.Timer(timeout, proc.kill)
    killer.start()
    first = rss = None
    try:
        for line in proc.stdout:
            if line.strip() == 'first-frame' and first is None:
                first = (time.monotonic() - start) * 1000
            elif line.startswith('vmhwm-kb='):
                rss = int(line.split('=')[1]) / 1024
        proc.wait()
    finally:
        killer.cancel()
    if first is None or rss is None:
        raise RuntimeError(f'{" ".join(argv)}: no first frame and peak RSS within {timeout} s '
                           f'(exit status {proc.returncode})')
    return first, rss


def split_commands(argv):
    if '--' not in argv:
        return [argv]
    cut = argv.index('--')
    return [argv[:cut], argv[cut + 1:]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--probe', action='store_true')
    parser.add_argument('--compare', type=int, metavar='RUNS')
    parser.add_argument('--timeout', type=float, default=300)
    parser.add_argument('command', nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ['--'] else args.command
    try:
        if args.probe:
            ms, rss = measure(command, args.timeout)
            print(f'first frame: {os.path.basename(command[-1])} after {ms:.0f} ms, peak RSS {rss:.1f} MiB',
                  flush=True)
            return 0
        base, shell = split_commands(command)
        ratios = []
        for run in range(1, args.compare + 1):
            base_ms, _ = measure(base, args.timeout)
            ms, _ = measure(shell, args.timeout)
            ratios.append(ms / base_ms)
            print(f'first frame run {run}/{args.compare}: {" ".join(base)}: {base_ms:7.0f} ms, '
                  f'{" ".join(shell)}: {ms:7.0f} ms: {ms / base_ms:5.2f}x', flush=True)
        print(f'first frame: {", ".join(f"{r:.2f}x" for r in ratios)} '
              f'(median {statistics.median(ratios):.2f}x)', flush=True)
        return 0
    except RuntimeError as error:
        print(f'first frame: {error}', file=sys.stderr)
        return 1


if __name__ == '__main__':
    sys.exit(main())
