#!/usr/bin/env bash
# The Debian package, made by CPack in a built folder (no second compile), into BUILD/package/;
# refused without the fonts its views use. Uncommitted changes are refused unless
# TAVRA_DEVELOPER_BUILD asks for a developer's package (packaging/version.sh).
#
# Environment: ROOT, BUILD.
set -euo pipefail

log() { printf '==> %s\n' "$*" >&2; }

# Says what to do with uncommitted changes before anything is packed.
"$ROOT/packaging/version.sh" "$ROOT" 0 >/dev/null || exit 1
rm -rf "$BUILD/package"
cpack --config "$BUILD/CPackConfig.cmake" -B "$BUILD/package" >"$BUILD/cpack.log" 2>&1 || {
    cat "$BUILD/cpack.log" >&2
    log "cpack failed"
    exit 1
}
grep -h 'Run-time dependencies found\|Package version' "$BUILD/cpack.log" >&2 || true
deb="$(ls "$BUILD"/package/tavra-shell_*.deb)"
"$ROOT/packaging/check-fonts.sh" "$deb" "$ROOT/src" || {
    rm -f "$deb"
    log "package refused: a font the views use is missing"
    exit 1
}
log "package: $deb ($(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB)"
