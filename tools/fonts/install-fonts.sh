#!/usr/bin/env bash
# Installs the shell's fonts for fontconfig: Material Icons (regular and outlined), Rubik and
# Azeret Mono from the npm registry's font packages. Those carry only woff/woff2, which FreeType
# inflates into memory on every start of the shell (about 30 ms before the first frame on the
# desk for the two icon fonts), so they are unpacked here once, to plain TrueType/OpenType files
# (fontTools).
# Idempotent: a stamp names the installed versions and form; an older install is replaced.
# Without the registry the shell falls back to Debian's Material Icons font and the default
# text font.
set -euo pipefail

DEST="${TAVRA_FONT_DIR:-/usr/local/share/fonts/tavra-shell}"
PACKAGES=(material-icons@1.13.14 @fontsource/rubik@5.3.0 @fontsource/azeret-mono@5.3.0)
STAMP="$DEST/.installed"
FORM="sfnt"

if [[ -f "$STAMP" && "$(cat "$STAMP")" == "${PACKAGES[*]} $FORM" ]]; then
    exit 0
fi
if ! command -v npm >/dev/null; then
    echo "fonts: npm not found; using the default fonts" >&2
    exit 1
fi
if ! /usr/bin/python3 -c 'import fontTools.ttLib, brotli' 2>/dev/null; then
    echo "fonts: python3-fonttools and python3-brotli are needed to unpack the fonts;" \
        "using the default fonts" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "${PACKAGES[@]}" >/dev/null 2>&1) || {
    echo "fonts: the npm registry could not be reached; using the default fonts" >&2
    exit 1
}
for tgz in "$work"/*.tgz; do
    tar xzf "$tgz" -C "$work" --wildcards 'package/iconfont/material-icons.woff2' \
        'package/iconfont/material-icons-outlined.woff2' 'package/files/*-latin-[3-7]00-normal.woff' \
        2>/dev/null || true
done
mkdir -p "$work/sfnt"
find "$work/package" -name '*.woff*' -print0 | xargs -0 -r /usr/bin/python3 -c '
import os, sys
from fontTools.ttLib import TTFont
out = sys.argv[1]
for src in sys.argv[2:]:
    font = TTFont(src)
    font.flavor = None
    # Outlined Material Icons has PostScript (CFF) outlines: an OpenType file, not TrueType.
    ext = ".otf" if font.sfntVersion == "OTTO" else ".ttf"
    font.save(os.path.join(out, os.path.splitext(os.path.basename(src))[0] + ext))
' "$work/sfnt"
mkdir -p "$DEST"
# An older install's woff/woff2 copies would be found next to the new files.
find "$DEST" -maxdepth 1 \( -name '*.woff' -o -name '*.woff2' \) -delete
cp "$work"/sfnt/* "$DEST/"
fc-cache -f "$DEST" >/dev/null
echo "${PACKAGES[*]} $FORM" >"$STAMP"
echo "fonts: installed $(find "$DEST" -name '*.[ot]tf' | wc -l) font files in $DEST" >&2
