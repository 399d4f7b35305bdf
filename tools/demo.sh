#!/usr/bin/env bash
# The shell on this machine, with the stand-ins as its services (./dev demo, ./dev screenshots).
#
#   demo.sh run [shell args...]   the shell in a window where there is a display; without one the
#                                 tour runs offscreen, at the panel's size and at 800x480
#   demo.sh screenshots           the README's pictures from the tour: docs/images/home.png,
#                                 survey.png and settings.png
#
# Environment: ROOT, BUILD (a built tree).
set -euo pipefail
ROOT="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
BUILD="${BUILD:-$ROOT/build}"

log() { printf '==> %s\n' "$*" >&2; }

standins() {
    local devsim=()
    [[ -x "$BUILD/tools/devsim/tavra-devsim" ]] && devsim=(--devsim "$BUILD/tools/devsim/tavra-devsim")
    "$ROOT/tools/standins/standins.py" --demo "${devsim[@]}" -- "$@"
}

# The demo device's identity: the public half of its own RSA key (the about page's cloud QR code
# shows it) and a configuration naming it. The private half is never written to disk: the demo
# needs only the public key, and a build folder is no place for a secret.
device_config() {
    local dir="$BUILD/demo-device" err
    mkdir -p "$dir"
    if [[ ! -s "$dir/device-public.pem" ]]; then
        rm -f "$dir/device-private.pem"
        if ! err="$( (openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 |
            openssl pkey -pubout -out "$dir/device-public.pem.new") 2>&1)" ||
            [[ ! -s "$dir/device-public.pem.new" ]]; then
            rm -f "$dir/device-public.pem.new"
            log "cannot make the demo device's key: ${err:-openssl wrote no key}"
            exit 1
        fi
        mv "$dir/device-public.pem.new" "$dir/device-public.pem"
    fi
    printf '[about]\npasscode=517382\npublicKeyFile=%s\n' "$dir/device-public.pem" >"$dir/tavra-shell.conf"
    export TAVRA_SHELL_CONFIG="$dir/tavra-shell.conf"
}

demo() {
    export DBUS_SESSION_BUS_ADDRESS=disabled:
    # The demo keeps its schedule apart from any real one on this machine.
    export XDG_DATA_HOME="$BUILD/demo-data"
    rm -rf "$XDG_DATA_HOME"
    device_config
    if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
        standins "$BUILD/src/tavra-shell" "$@"
        return
    fi
    local out="$BUILD/demo-tour" small="$BUILD/demo-tour-800x480"
    rm -rf "$out" "$small"
    log "no display: running the tour offscreen"
    QT_QPA_PLATFORM=offscreen standins "$BUILD/tools/tour/tavra-shell-tour" "$out" "$@"
    log "screenshots: $out"
    ls "$out"
    # The same tour on the smallest panel the device notes name, from a fresh schedule.
    rm -rf "$XDG_DATA_HOME"
    QT_QPA_PLATFORM=offscreen standins "$BUILD/tools/tour/tavra-shell-tour" --size 800x480 "$small" "$@"
    log "screenshots at 800x480: $small"
}

# The README's pictures, taken by the tour: the home screen with due buttons, a survey screen and
# the settings (the Wi-Fi page where the tour shows one).
screenshots() {
    local out="$BUILD/screenshots-tour"
    rm -rf "$out" "$BUILD/screenshots-data"
    device_config
    XDG_DATA_HOME="$BUILD/screenshots-data" QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: \
        standins "$BUILD/tools/tour/tavra-shell-tour" "$out"
    pick() { # first step whose name matches one of the patterns, in the order given
        local pattern f
        for pattern in "$@"; do
            f="$(ls "$out" | grep -E "^[0-9]+-($pattern)\.png$" | tail -1)"
            [[ -n "$f" ]] && { echo "$out/$f"; return; }
        done
        log "no tour step matches: $*"
        exit 1
    }
    mkdir -p "$ROOT/docs/images"
    cp "$(pick 'all-due.*' 'survey-due')" "$ROOT/docs/images/home.png"
    cp "$(pick 'survey-pick-third' 'survey-question')" "$ROOT/docs/images/survey.png"
    cp "$(pick 'wifi-scan-result' 'wifi-paired' 'settings-menu')" "$ROOT/docs/images/settings.png"
    log "screenshots: docs/images/home.png survey.png settings.png"
}

case "${1:-}" in
run) shift; demo "$@" ;;
screenshots) screenshots ;;
*)
    echo "usage: demo.sh run [shell args...] | screenshots" >&2
    exit 2
    ;;
esac
