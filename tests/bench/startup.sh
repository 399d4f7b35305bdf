# Start-up and preferences figures. Runs under Xvfb (software scene graph) when available.
set -euo pipefail
run() {
    if command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1280x800x24" "$@"
    else
        QT_QPA_PLATFORM=offscreen "$@"
    fi
}
run "$ROOT/tools/standins/standins.py" --demo -- /usr/bin/python3 "$ROOT/tests/bench/startup.py" \
    "$BUILD/src/tavra-shell" "$BUILD/tests/bench/bench_minimal_window"
"$BUILD/tests/bench/bench_preferences"
