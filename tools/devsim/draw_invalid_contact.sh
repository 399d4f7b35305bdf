#!/usr/bin/env bash
# Draws assets/images/invalid_contact.png: a scale seen from above with its four electrodes and
# two bare feet placed on them. Needs ImageMagick (convert).
set -euo pipefail
out="${1:-$(dirname "$0")/../../assets/images/invalid_contact.png}"
W=480 H=480
foot() { # x y mirror(1|-1): a sole made of a heel, an arch and a ball, and five toes
    local x=$1 y=$2 m=$3
    printf 'ellipse %d,%d 46,58 0,360 ' "$x" "$((y + 70))"
    printf 'ellipse %d,%d 40,50 0,360 ' "$((x + m * 6))" "$((y))"
    printf 'ellipse %d,%d 52,62 0,360 ' "$((x + m * 10))" "$((y - 70))"
    # the big toe on the inner side
    printf 'ellipse %d,%d 18,22 0,360 ' "$((x + m * 30))" "$((y - 148))"
    printf 'ellipse %d,%d 13,16 0,360 ' "$((x + m * 2))" "$((y - 156))"
    printf 'ellipse %d,%d 12,14 0,360 ' "$((x - m * 20))" "$((y - 150))"
    printf 'ellipse %d,%d 11,13 0,360 ' "$((x - m * 38))" "$((y - 138))"
    printf 'ellipse %d,%d 10,12 0,360 ' "$((x - m * 52))" "$((y - 120))"
}
convert -size ${W}x${H} xc:none \
    -fill '#EAEAEA' -stroke '#9E9E9E' -strokewidth 6 -draw "roundrectangle 20,20 460,460 48,48" \
    -stroke none -fill '#8FA3AD' \
    -draw "roundrectangle 70,70 215,225 22,22" -draw "roundrectangle 265,70 410,225 22,22" \
    -draw "roundrectangle 70,255 215,410 22,22" -draw "roundrectangle 265,255 410,410 22,22" \
    -fill '#E8B9A0' -stroke none -strokewidth 3 \
    -draw "$(foot 150 270 1)" -draw "$(foot 330 270 -1)" \
    "$out"
echo "$out"
