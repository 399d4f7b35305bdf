#!/usr/bin/env bash
# Every font family the views name must reach a device: shipped in the package, or in a package
# the .deb depends on. Without it Qt falls back quietly, and icons show as words. And text the
# views show from outside (Wi-Fi names) in Latin Extended, Greek, Cyrillic and CJK must have a
# font on the device too, or it shows as boxes.
#   check-fonts.sh DEB QML_SOURCE_DIR
set -euo pipefail
# The names below are UTF-8: characters, not bytes.
export LC_ALL=C.UTF-8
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

# One name of each script: a character counts when a font shipped in the package or in one of
# its dependencies has it (fontconfig sees the unpacked package's fonts beside the system's).
cat >"$work/fonts.conf" <<EOT
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <dir>$work/root/usr/share/fonts</dir>
  <cachedir>$work/cache</cachedir>
</fontconfig>
EOT
declare -A owners=()
uncovered=()
for name in "Łódź Żółw" "Řeřicha Ůžasné" "İğdır Şişli" "Ωμέγα" "Москва Ёж" "无线网络" "無線網路" \
    "ワイファイ" "와이파이"; do
    for char in $(grep -o . <<<"${name// /}" | sort -u); do
        code="$(printf '%x' "'$char")"
        covered=""
        while IFS= read -r file; do
            [[ -n "$file" ]] || continue
            if [[ "$file" == "$work/root/"* ]]; then
                covered=package
                break
            fi
            [[ -v "owners[$file]" ]] || owners[$file]="$(dpkg-query -S "$file" 2>/dev/null |
                sed 's/:.*//; s/, /\n/g' | grep -xF -f <(printf '%s\n' "$depends") | head -1)" || true
            if [[ -n "${owners[$file]}" ]]; then
                covered="${owners[$file]}"
                break
            fi
        done < <(FONTCONFIG_FILE="$work/fonts.conf" fc-list ":charset=$code" file | sed 's/: *$//')
        [[ -n "$covered" ]] || uncovered+=("$char (U+$code, in \"$name\")")
    done
done
if ((${#uncovered[@]})); then
    printf 'fonts: no font in the package or its dependencies has %s\n' "${uncovered[@]}" >&2
    echo "fonts: packaging/runtime-files.txt names the fallback fonts the package depends on" >&2
else
    echo "fonts: Latin Extended, Greek, Cyrillic and CJK names: covered" >&2
fi

if ((${#missing[@]})); then
    printf 'fonts: the package lacks, and depends on no package with, the font family "%s"\n' \
        "${missing[@]}" >&2
    echo "fonts: ./dev setup fetches them with npm (tools/fonts/install-fonts.sh)" >&2
    exit 1
fi
((${#uncovered[@]} == 0))
