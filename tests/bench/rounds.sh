# Idle CPU and RSS over 100 rounds of the settings popup and its Wi-Fi page by touch, under Xvfb
# (software scene graph) with the demo's stand-ins; three runs.
set -euo pipefail
if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
    echo "rounds: needs xvfb-run and xdotool; skipped"
    exit 0
fi
xvfb-run -a -s "-screen 0 1280x800x24" "$ROOT/tools/standins/standins.py" --demo -- \
    /usr/bin/python3 "$ROOT/tests/bench/rounds.py" "$BUILD/src/tavra-shell" \
    "$BUILD/tests/bench/bench_minimal_window"
