#!/usr/bin/env bash
# Median time from a tap on the survey's "Next" to the next screen's first frame (50 taps).
set -euo pipefail
QT_QPA_PLATFORM=offscreen TAVRA_SHELL_CONFIG=/nonexistent DBUS_SESSION_BUS_ADDRESS=disabled: \
    "$BUILD/tests/bench/survey_nextbench" 50 2>/dev/null | grep -E '^survey Next'
