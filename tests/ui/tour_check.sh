#!/usr/bin/env bash
# tour_check.sh SIZE STANDINS DEVSIM TOUR PUBLIC_KEY OUT: the tour of every screen with the
# screen check on, at the given window size, on the demo stand-ins, in a home of its own.
set -euo pipefail
size="$1" standins="$2" devsim="$3" tour="$4" key="$5" out="$6"
rm -rf "$out"
mkdir -p "$out/data"
printf '[about]\npublicKeyFile=%s\n' "$key" >"$out/tavra-shell.conf"
export QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: XDG_DATA_HOME="$out/data"
export TAVRA_SHELL_CONFIG="$out/tavra-shell.conf"
exec "$standins" --demo --devsim "$devsim" -- "$tour" --check --size "$size" "$out/screens"
