#!/usr/bin/python3
'''Idle CPU and memory of the running shell: the idle home screen (nothing due) over
BENCH_SECONDS (default 30) beside an idle minimal window; then 100 rounds of opening the settings
popup, its Wi-Fi page and closing it again by touch (clicks on the X display), the shell's RSS
after rounds 0, 10, 50 and 100. A round whose Wi-Fi page never showed stops the bench without
figures.'''

import os
import subprocess
import sys
import tempfile
import time

SECONDS = float(os.environ.get('BENCH_SECONDS', '30'))
ROUNDS = int(os.environ.get('BENCH_ROUNDS', '100'))
RUNS = int(os.environ.get('BENCH_RUNS', '3'))
TICK = os.sysconf('SC_CLK_TCK')
GEAR, WIFI_ITEM, OUTSIDE = (1220, 58), (640, 454), (100, 700)
# The Wi-Fi page's "Disconnect" button (the demo's network is connected): red only there.
PAGE_PROBE = (640, 728)


def cpu_ticks(pid):
    with open(f'/proc/{pid}/stat', encoding='ascii') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return int(fields[11]) + int(fields[12])


def rss_kb(pid):
    with open(f'/proc/{pid}/status', encoding='ascii') as f:
        for line in f:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    return 0


def idle_cpu(pid):
    before = cpu_ticks(pid)
    time.sleep(SECONDS)
    return (cpu_ticks(pid) - before) / TICK / SECONDS * 100


def tap(point, settle):
    subprocess.run(['xdotool', 'mousemove', str(point[0]), str(point[1]), 'click', '1'], check=True)
    time.sleep(settle)


def page_shown():
    shot = subprocess.run(['import', '-window', 'root', 'png:-'], capture_output=True,
                          check=True).stdout
    out = subprocess.run(['convert', '-', '-crop', '1x1+%d+%d' % PAGE_PROBE, 'txt:-'], input=shot,
                         capture_output=True, check=True).stdout.decode()
    # "0,0: (r,g,b)  #RRGGBB ...": the button's red.
    hexpart = out.split('#')[-1][:6]
    r, g, b = (int(hexpart[i:i + 2], 16) for i in (0, 2, 4))
    return r > 180 and g < 120 and b < 120


def main():
    shell, minimal = sys.argv[1], sys.argv[2]
    for run in range(1, RUNS + 1):
        proc = subprocess.Popen([minimal, '--idle'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(3)
            idle_min = idle_cpu(proc.pid)
        finally:
            proc.terminate()
            proc.wait(timeout=10)
        home = tempfile.mkdtemp(prefix='tavra-bench-')
        os.makedirs(os.path.join(home, 'tavra-shell'), mode=0o700)
        with open(os.path.join(home, 'tavra-shell', 'shared_preferences.json'), 'w',
                  encoding='utf-8') as f:
            f.write('{}')
        proc = subprocess.Popen([shell], env=dict(os.environ, XDG_DATA_HOME=home),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(6)
            idle = idle_cpu(proc.pid)
            rss = {0: rss_kb(proc.pid)}
            for done in range(1, ROUNDS + 1):
                tap(GEAR, 0.5)
                tap(WIFI_ITEM, 0.8)
                if (done == 1 or done % 10 == 0) and not page_shown():
                    shot = os.path.join(tempfile.gettempdir(), 'tavra-rounds-failed.png')
                    subprocess.run(['import', '-window', 'root', shot], check=False)
                    print(f'rounds run {run}/{RUNS}: the Wi-Fi page did not show in round {done} '
                          f'(the screen: {shot}): no figures', flush=True)
                    return 1
                tap(OUTSIDE, 0.5)
                if done in (10, 50) or done == ROUNDS:
                    rss[done] = rss_kb(proc.pid)
        finally:
            proc.terminate()
            proc.wait(timeout=10)
        steps = ', '.join(f'{k}: {v / 1024:.1f}' for k, v in sorted(rss.items()))
        print(f'rounds run {run}/{RUNS}: idle home screen {idle:4.2f}% of a core (minimal window '
              f'{idle_min:4.2f}%, target < 0.50%); RSS MiB after rounds {steps} '
              f'(10 to {ROUNDS}: {(rss[ROUNDS] - rss[10]) / 1024:+.1f} MiB)', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
