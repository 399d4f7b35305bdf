#pragma once

class QQuickWindow;

// Benchmark probe: with TAVRA_BENCH_FIRST_FRAME set, prints "first-frame" when the window has
// presented its first frame, then its peak RSS ("vmhwm-kb=N") a second later, and quits.
// Does nothing otherwise.
void installStartupProbe(QQuickWindow *window);

// With the same variable set, prints "phase NAME T" (T: CLOCK_MONOTONIC in microseconds, the
// clock systemd stamps the exec with) so a bench can split the start-up. Does nothing otherwise.
void startupPhase(const char *name);
