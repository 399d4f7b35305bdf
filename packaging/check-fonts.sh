#!/usr/bin/env bash
# Every font family the views name must reach a device: shipped in the package, or in a package
# the .deb depends on. Without it Qt falls back quietly, and icons show as words.
#   check-fonts.sh DEB QML_SOURCE_DIR
set -euo pipefail
deb="$1"
src="$2"

# The families: the Fonts singleton's properties and any family named directly in a view.
mapfile -t wanted < <({
    sed -n 's/^ *readonly property string [A-Za-z]*: *"\([^"]*\)".*/\1/p' "$src/controls/Fonts.qml"
    grep -rhoE 'font\.family: *"[^"]+"' "$src" --include='*.qml' | sed 's/.*"\(.*\)"/\1/'
} | sort -u)
((${#wanted[@]})) || { echo "fonts: no font families found in $src" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
shipped="$(find "$work/root" -type f \( -name '*.woff' -o -name '*.woff2' -o -name '*.ttf' -o -name '*.otf' \) \
    -exec fc-scan --format '%{family}\n' {} \; | tr ',' '\n' | sort -u)"
depends="$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')"

missing=()
for family in "${wanted[@]}"; do
    if grep -qxF "$family" <<<"$shipped"; then
        echo "fonts: $family: in the package" >&2
        continue
    fi
    owner=""
    while IFS= read -r file; do
        owner="$(dpkg-query -S "$file" 2>/dev/null | sed 's/:.*//; s/, /\n/g' |
            grep -xF -f <(printf '%s\n' "$depends") | head -1)" || true
        [[ -n "$owner" ]] && break
    done < <(fc-list ":family=$family" file | sed 's/: *$//')
    if [[ -n "$owner" ]]; then
        echo "fonts: $family: from the dependency $owner" >&2
    else
        missing+=("$family")
    fi
done
if ((${#missing[@]})); then
    printf 'fonts: the package lacks, and depends on no package with, the font family "%s"\n' \
        "${missing[@]}" >&2
    echo "fonts: ./dev setup fetches them with npm (tools/fonts/install-fonts.sh)" >&2
    exit 1
fi
