#!/usr/bin/env bash
# Installs the shell's fonts for fontconfig: Material Icons (regular and outlined), Rubik and
# Azeret Mono from the npm registry's font packages (woff/woff2, which FreeType reads). Idempotent:
# a stamp names the installed versions. Without the registry the shell falls back to Debian's
# Material Icons font and the default text font.
set -euo pipefail

DEST="${TAVRA_FONT_DIR:-/usr/local/share/fonts/tavra-shell}"
PACKAGES=(material-icons@1.13.14 @fontsource/rubik@5.3.0 @fontsource/azeret-mono@5.3.0)
STAMP="$DEST/.installed"

if [[ -f "$STAMP" && "$(cat "$STAMP")" == "${PACKAGES[*]}" ]]; then
    exit 0
fi
if ! command -v npm >/dev/null; then
    echo "fonts: npm not found; using the default fonts" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "${PACKAGES[@]}" >/dev/null 2>&1) || {
    echo "fonts: the npm registry could not be reached; using the default fonts" >&2
    exit 1
}
mkdir -p "$DEST"
for tgz in "$work"/*.tgz; do
    tar xzf "$tgz" -C "$work" --wildcards 'package/iconfont/material-icons.woff2' \
        'package/iconfont/material-icons-outlined.woff2' 'package/files/*-latin-[3-7]00-normal.woff' \
        2>/dev/null || true
done
find "$work/package" -name '*.woff*' -exec cp {} "$DEST/" \;
fc-cache -f "$DEST" >/dev/null
echo "${PACKAGES[*]}" >"$STAMP"
echo "fonts: installed $(find "$DEST" -name '*.woff*' | wc -l) font files in $DEST" >&2
