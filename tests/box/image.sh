#!/usr/bin/env bash
# The device's disk, in two forms from one recipe:
#
# - the box's (the default): a stock Debian 12 system as a board maker starts from (systemd, udev,
#   logind, polkitd, NetworkManager with wpa_supplicant, a getty on tty1, the kernel console on the
#   display, journald, timesyncd, unattended-upgrades), plus the packages the shell's Depends name
#   and the test parts: the test's agent, hostapd and dnsmasq for the test networks. The shell
#   itself is not in it: each run installs the fresh .deb into an overlay, so a rebuilt shell does
#   not remake the image.
# - the reference image (--reference): the same system without the test parts, with the package
#   installed and its unit enabled, written to OUT as a maker writes it to a board (root.img, an
#   ext4 file system labelled tavra-root, and the kernel and initramfs beside it). --simulator adds
#   the simulated connectivity manager (DEVSIM) in place of the maker's service.
#
#   image.sh DEB [CACHE]                                  prints the folder holding root.img,
#                                                         vmlinuz and initrd.img
#   image.sh --reference OUT [--simulator DEVSIM] DEB     writes OUT/root.img, vmlinuz, initrd.img
#
# The box's image is kept under CACHE (default /var/cache/tavra-box), keyed by a hash of its
# recipe: this script, the guest's files, the package list (with the Depends of DEB) and the
# suite's sources. An unchanged recipe reuses the image; a changed one builds a new one beside it
# and removes the old ones. The reference image is made afresh each time.
set -euo pipefail
reference=""
devsim=""
if [[ "${1:-}" == --reference ]]; then
    reference="${2:?--reference needs an output folder}"
    shift 2
    if [[ "${1:-}" == --simulator ]]; then
        devsim="$(realpath "${2:?--simulator needs the path of the simulator}")"
        shift 2
    fi
fi
deb="$(realpath "${1:?usage: image.sh DEB [CACHE] | image.sh --reference OUT [--simulator DEVSIM] DEB}")"
cache="${2:-${TAVRA_BOX_CACHE:-/var/cache/tavra-box}}"
here="$(cd "$(dirname "$0")" && pwd)"
arch="${TAVRA_BOX_ARCH:-$(dpkg --print-architecture)}"

log() { printf '==> box image: %s\n' "$*" >&2; }

# The suite's sources as this machine has them (mirror, updates, security), so the guest's
# libraries are the versions the package was built and checked against.
sources=/etc/apt/sources.list.d/debian.sources
[[ -f "$sources" ]] || sources=/etc/apt/sources.list

case "$arch" in
amd64) kernel=linux-image-amd64 ;;
arm64) kernel=linux-image-arm64 ;;
*)
    log "no box for $arch"
    exit 2
    ;;
esac

# A board maker's base: what a device with a touch screen, Wi-Fi and a system bus runs.
base=(systemd-sysv udev kmod dbus network-manager wpasupplicant iw polkitd iproute2
    "$kernel" initramfs-tools systemd-timesyncd procps
    # NetworkManager's connectivity check, which the package recommends (its Recommends are not
    # resolved in the box: apt there has no lists).
    network-manager-config-connectivity-debian
    # Unattended updates from the maker's signed repository.
    unattended-upgrades)
# The test parts: the test networks' access points and their DHCP, and the test's agent (touch
# through uinput, commands from the host).
tests=(hostapd dnsmasq-base python3)
# The shell's Depends, alternatives reduced to their first choice and versions dropped: apt
# resolves the real relations when each run installs the package.
mapfile -t depends < <(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' |
    sed '/^$/d' | sed "s/:any\$//" | sort -u)

# The system into DIR: root.img (ext4, labelled tavra-root), vmlinuz, initrd.img, packages.txt and
# mmdebstrap's log.
build() { # DIR INCLUDE CUSTOMIZE-ARGS...
    local dir="$1" include="$2" tree="$1/tree" mb
    shift 2
    rm -rf "$tree" "$dir/root.img"
    # A board's initramfs holds what finds its root disk, as a maker's MODULES=dep one does (the
    # stock "most" copies every driver; made twice under user-mode emulation it took half an hour
    # of the arm64 image). Written before the kernel is installed, so both builds of it are small.
    mmdebstrap --variant=minbase --architectures="$arch" --include="$include" \
        --essential-hook='mkdir -p "$1/etc/initramfs-tools/conf.d" "$1/usr/share/initramfs-tools/modules.d"' \
        --essential-hook='echo MODULES=list >"$1/etc/initramfs-tools/conf.d/tavra-box"' \
        --essential-hook='printf "%s\n" virtio_pci virtio_blk ext4 >"$1/usr/share/initramfs-tools/modules.d/tavra-box"' \
        --customize-hook="$here/guest/customize.sh \"\$1\" $*" \
        bookworm "$tree" "$sources" >"$dir/mmdebstrap.log" 2>&1 || {
        tail -n 40 "$dir/mmdebstrap.log" >&2
        log "mmdebstrap failed (log: $dir/mmdebstrap.log)"
        return 1
    }
    cp "$(ls "$tree"/boot/vmlinu* | sort -V | tail -1)" "$dir/vmlinuz"
    cp "$(ls "$tree"/boot/initrd.img-* | sort -V | tail -1)" "$dir/initrd.img"
    # The root file system's size: the tree, and room for the package, its logs and a few upgrades.
    mb=$(($(du -sm "$tree" | cut -f1) + 768))
    mke2fs -q -t ext4 -L tavra-root -d "$tree" "$dir/root.img" "${mb}M" >>"$dir/mmdebstrap.log"
    dpkg-query --admindir="$tree/var/lib/dpkg" -W -f '${Package} ${Version}\n' >"$dir/packages.txt"
    rm -rf "$tree"
}

# The reference image: the recipe without the test parts, the package in it and enabled.
if [[ -n "$reference" ]]; then
    mkdir -p "$reference"
    reference="$(realpath "$reference")"
    started=$SECONDS
    log "building the reference image in $reference"
    build "$reference" "$(IFS=,; echo "${base[*]}")" "$here/guest" reference "$deb" ${devsim:+"$devsim"}
    log "reference image built in $((SECONDS - started)) s: $reference/root.img ($(du -sh "$reference/root.img" | cut -f1) on disk)"
    echo "$reference"
    exit 0
fi

key="$( (
    cat "$0"
    # The guest's own files only: a __pycache__ left by a local import must not change the key.
    find "$here/guest" -type f -not -path '*/__pycache__/*' | sort | xargs cat
    printf '%s\n' "$arch" "${base[@]}" "${tests[@]}" "${depends[@]}"
    cat "$sources"
) | sha256sum | cut -c1-16)"
dir="$cache/$arch-$key"
if [[ -f "$dir/ready" ]]; then
    log "reusing $dir"
    touch "$dir/ready"
    echo "$dir"
    exit 0
fi

mkdir -p "$cache"
# One build of an architecture's image at a time; a second caller waits for the first (another
# architecture's build, which can take an hour under emulation, does not hold it up).
exec 9>"$cache/.$arch.lock"
flock 9
if [[ -f "$dir/ready" ]]; then
    echo "$dir"
    exit 0
fi
# Other recipes' images go once unused for a day: a run in another checkout (another branch's
# recipe) may still be booting overlays of one.
for old in "$cache/$arch"-*; do
    [[ "$old" != "$dir" && -z "$(find "$old/ready" -mmin -1440 2>/dev/null)" ]] && rm -rf "$old"
done
rm -rf "$dir"
mkdir -p "$dir"
started=$SECONDS
log "building $dir (${#base[@]} base packages and ${#depends[@]} of the shell's Depends)"
build "$dir" "$(IFS=,; echo "${base[*]},${tests[*]},${depends[*]}")" "$here/guest" box
touch "$dir/ready"
log "built in $((SECONDS - started)) s: $(du -sh "$dir/root.img" | cut -f1) on disk"
echo "$dir"
