#!/usr/bin/env bash
# ./dev image: the reference image of a device, from the box's recipe without its test parts
# (tests/box/image.sh --reference): Debian 12, the package installed and its unit enabled, as a
# maker writes it to a board's storage. Builds the package first when there is none.
#
#   image.sh [--simulator] [--out DIR]   (DIR default: BUILD/image)
#
# Environment: ROOT, BUILD, ARCH (empty: the build machine's architecture), NATIVE_BUILD.
set -euo pipefail

log() { printf '==> image: %s\n' "$*" >&2; }

out="$BUILD/image"
simulator=()
while (($# > 0)); do
    case "$1" in
    --simulator)
        # The simulated connectivity manager runs on the device's architecture.
        simulator=(--simulator "$BUILD/tools/devsim/tavra-devsim")
        shift
        ;;
    --out)
        out="${2:?--out needs a folder}"
        shift 2
        ;;
    *)
        log "unknown argument $1 (usage: ./dev image [--arch amd64|arm64] [--simulator] [--out DIR])"
        exit 2
        ;;
    esac
done
arch="${ARCH:-$(dpkg --print-architecture)}"
shopt -s nullglob
debs=("$BUILD"/package/tavra-shell_*_"$arch".deb)
shopt -u nullglob
((${#debs[@]} == 1)) || {
    log "no single package for $arch in $BUILD/package (./dev package${ARCH:+ --arch $ARCH} first)"
    exit 1
}
started=$SECONDS
TAVRA_BOX_ARCH="$arch" "$ROOT/tests/box/image.sh" --reference "$out" "${simulator[@]}" "${debs[0]}"
log "$arch reference image in $((SECONDS - started)) s: $out/root.img (write it to the board's root partition:"
log "  dd if=$out/root.img of=/dev/<root partition> bs=4M conv=fsync; its boot loader starts"
log "  vmlinuz and initrd.img, or the board's own kernel, with root=LABEL=tavra-root)"
