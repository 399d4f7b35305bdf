#!/usr/bin/env bash
# Settings pages: opening to first frame and QR code cost, three runs (offscreen, software
# scene graph, a private bus with the simulator).
set -euo pipefail
for run in 1 2 3; do
    echo "pages run $run:"
    QT_QPA_PLATFORM=offscreen TAVRA_SHELL_CONFIG=/nonexistent DBUS_SESSION_BUS_ADDRESS=disabled: \
        "$BUILD/tests/bench/tavra-pages-bench" 2>/dev/null | grep -E '^(page|  |QR)'
done
