#!/usr/bin/env bash
# tour_check.sh SIZE STANDINS DEVSIM TOUR PUBLIC_KEY OUT [ROTATION]: the tour of every screen with
# the screen check on, at the given window (panel) size, on the demo stand-ins, in a home of its
# own; with ROTATION the device setting turns the scene on that panel ("[display] rotation").
set -euo pipefail
size="$1" standins="$2" devsim="$3" tour="$4" key="$5" out="$6" rotation="${7:-}"
rm -rf "$out"
mkdir -p "$out/data"
{
    printf '[device]\nmachineId=tour-0001\n[about]\npublicKeyFile=%s\n' "$key"
    [[ -z "$rotation" ]] || printf '[display]\nrotation=%s\n' "$rotation"
} >"$out/tavra-shell.conf"
export QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: XDG_DATA_HOME="$out/data"
export TAVRA_SHELL_CONFIG="$out/tavra-shell.conf"
exec "$standins" --demo --devsim "$devsim" -- "$tour" --check --size "$size" "$out/screens"
