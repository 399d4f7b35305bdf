#!/usr/bin/env bash
# Devices benchmark "flood" (see tests/bench/devices_bench.cpp); prints its figures.
set -euo pipefail
export QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: TAVRA_SHELL_CONFIG=/nonexistent
exec "$BUILD/tests/bench/tavra-devices-bench" flood
