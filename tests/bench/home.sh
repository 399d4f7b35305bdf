# Home screen CPU while it pulses (two states) and idle, under Xvfb with the software scene graph;
# three runs, each against a baseline measured in the same run.
set -euo pipefail
if command -v xvfb-run >/dev/null; then
    wrap=(xvfb-run -a -s "-screen 0 1280x800x24")
else
    wrap=(env QT_QPA_PLATFORM=offscreen)
fi
"${wrap[@]}" "$ROOT/tools/standins/standins.py" --demo -- /usr/bin/python3 "$ROOT/tests/bench/home_cpu.py" \
    "$BUILD/src/tavra-shell" "$BUILD/tests/bench/bench_minimal_window"
