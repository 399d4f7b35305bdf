#!/usr/bin/env bash
# ./dev image: the reference image of a device (tests/box/image.sh): Debian 12, the package
# installed and its unit enabled, as a disk a maker writes whole to a board's storage. It is the
# disk the box's scenarios boot, which layer their test parts over it in an overlay. Builds the
# package first when there is none.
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
TAVRA_BOX_ARCH="$arch" "$ROOT/tests/box/image.sh" "${simulator[@]}" "$out" "${debs[0]}" >/dev/null
log "$arch reference image in $((SECONDS - started)) s: $out/disk.img, a GPT disk whose partition"
log "  tavra-root holds the root file system (ext4, labelled tavra-root). Write it whole to the board's"
log "  storage: dd if=$out/disk.img of=/dev/<disk> bs=4M conv=fsync. The board's boot loader starts"
log "  /vmlinuz and /initrd.img of that partition (Debian keeps them on the newest kernel; copies are"
log "  beside the disk), or the board's own kernel, with root=LABEL=tavra-root rw (docs/device.md)."
