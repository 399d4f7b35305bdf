#!/usr/bin/env bash
# The device's disk, as a maker writes it whole to a board's storage, and as the box boots it:
#
# - the system, kept under CACHE (default /var/cache/tavra-box) and keyed by a hash of its recipe
#   (this script, the guest's files, the package list with the Depends of DEB, the suite's
#   sources): a stock Debian 12 system as a board maker starts from (systemd, udev, logind,
#   polkitd, NetworkManager with wpa_supplicant, a getty on tty1, the kernel console on the
#   display, journald, timesyncd, unattended-upgrades) and the packages the shell's Depends name.
#   Beside it, not in it, the packages of the box's test parts (hostapd and dnsmasq for the test
#   networks), fetched against that system.
# - the reference image: that system with the package installed and its unit enabled, written to
#   OUT/disk.img, a GPT disk whose one partition, tavra-root, holds an ext4 file system labelled
#   tavra-root (the kernel and initramfs in its /boot, and copies beside the disk for a boot loader
#   outside it, as QEMU's). --simulator adds the simulated connectivity manager (DEVSIM) in place
#   of the maker's service. The box boots this same disk, under a copy-on-write overlay into which
#   run.py layers the test parts: nothing of the tests is in it.
#
#   image.sh [--simulator DEVSIM] [--reuse] OUT DEB   writes OUT/disk.img, vmlinuz, initrd.img,
#                                                     packages.txt; prints OUT. --reuse keeps an
#                                                     OUT made from the same system and package.
#   image.sh --test-parts DEB                         prints the folder of the test parts' packages
#
# An unchanged recipe reuses the cached system; a changed one builds a new one beside it, and the
# others go once unused for a day. Nothing here needs a loop device: mke2fs fills the partition
# from a folder, at its offset in the disk file, and sfdisk writes the partition table.
set -euo pipefail
devsim=""
reuse=0
test_parts=0
while (($# > 0)); do
    case "$1" in
    --simulator)
        devsim="$(realpath "${2:?--simulator needs the path of the simulator}")"
        shift 2
        ;;
    --reuse)
        reuse=1
        shift
        ;;
    --test-parts)
        test_parts=1
        shift
        ;;
    *) break ;;
    esac
done
usage="usage: image.sh [--simulator DEVSIM] [--reuse] OUT DEB | image.sh --test-parts DEB"
if ((test_parts)); then
    out=""
else
    out="${1:?$usage}"
    shift
fi
deb="$(realpath "${1:?$usage}")"
cache="${TAVRA_BOX_CACHE:-/var/cache/tavra-box}"
here="$(cd "$(dirname "$0")" && pwd)"
arch="${TAVRA_BOX_ARCH:-$(dpkg --print-architecture)}"

log() { printf '==> box image: %s\n' "$*" >&2; }

# The suite's sources as this machine has them (mirror, updates, security), so the guest's
# libraries are the versions the package was built and checked against.
sources=/etc/apt/sources.list.d/debian.sources
[[ -f "$sources" ]] || sources=/etc/apt/sources.list

# The root partition's type is the architecture's in the discoverable partitions' list, so that a
# UEFI loader's systemd-gpt-auto-generator, or a maker's tools, find it without a table.
case "$arch" in
amd64)
    kernel=linux-image-amd64
    root_type=4f68bce3-e8cd-4db1-96e7-fbcaf984b709
    ;;
arm64)
    kernel=linux-image-arm64
    root_type=b921b045-1df0-41c3-af44-4c6f280d3fae
    ;;
*)
    log "no box for $arch"
    exit 2
    ;;
esac

# A board maker's base: what a device with a touch screen, Wi-Fi and a system bus runs.
base=(systemd-sysv udev kmod dbus network-manager wpasupplicant iw polkitd iproute2
    "$kernel" initramfs-tools systemd-timesyncd procps
    # NetworkManager's connectivity check, which the package recommends (its Recommends are not
    # resolved when the package is installed: apt there has no lists).
    network-manager-config-connectivity-debian
    # Unattended updates from the maker's signed repository.
    unattended-upgrades)
# The test parts: the test networks' access points and their DHCP, and python3 for the test's
# agent (fetched only if the system lacks it). Fetched, not installed.
tests=(hostapd dnsmasq-base python3)
# The shell's Depends, alternatives reduced to their first choice and versions dropped: dpkg
# checks the real relations when the package goes in.
mapfile -t depends < <(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' |
    sed '/^$/d' | sed "s/:any\$//" | sort -u)

key="$( (
    cat "$0"
    # The guest's own files only: a __pycache__ left by a local import must not change the key.
    find "$here/guest" -type f -not -path '*/__pycache__/*' | sort | xargs cat
    printf '%s\n' "$arch" "${base[@]}" "${tests[@]}" "${depends[@]}"
    cat "$sources"
) | sha256sum | cut -c1-16)"
system="$cache/$arch-$key"

# The system into $system: tree/ (the root file system as a folder), test-parts/ (the test parts'
# packages), packages.txt and mmdebstrap's log.
build_system() {
    local dir="$1" tree="$1/tree"
    # A board's initramfs holds what finds its root disk, as a maker's MODULES=dep one does (the
    # stock "most" copies every driver; made twice under user-mode emulation it took half an hour
    # of the arm64 image). Written before the kernel is installed, so both builds of it are small.
    # The test parts' packages are fetched while apt still has its lists, and taken out of the
    # system's apt cache.
    mmdebstrap --variant=minbase --architectures="$arch" --include="$(IFS=,; echo "${base[*]},${depends[*]}")" \
        --essential-hook='mkdir -p "$1/etc/initramfs-tools/conf.d" "$1/usr/share/initramfs-tools/modules.d"' \
        --essential-hook='echo MODULES=list >"$1/etc/initramfs-tools/conf.d/tavra-box"' \
        --essential-hook='printf "%s\n" virtio_pci virtio_blk ext4 >"$1/usr/share/initramfs-tools/modules.d/tavra-box"' \
        --customize-hook="$here/guest/customize.sh \"\$1\" $here/guest system" \
        --customize-hook='rm -f "$1"/var/cache/apt/archives/*.deb' \
        --customize-hook="APT_CONFIG=\"\$MMDEBSTRAP_APT_CONFIG\" apt-get install -y -q --download-only ${tests[*]}" \
        --customize-hook="mkdir -p $dir/test-parts && mv \"\$1\"/var/cache/apt/archives/*.deb $dir/test-parts/" \
        bookworm "$tree" "$sources" >"$dir/mmdebstrap.log" 2>&1 || {
        tail -n 40 "$dir/mmdebstrap.log" >&2
        log "mmdebstrap failed (log: $dir/mmdebstrap.log)"
        return 1
    }
    dpkg-query --admindir="$tree/var/lib/dpkg" -W -f '${Package} ${Version}\n' >"$dir/packages.txt"
}

if [[ ! -f "$system/ready" ]]; then
    mkdir -p "$cache"
    # One build of an architecture's system at a time; a second caller waits for the first
    # (another architecture's build, which can take an hour under emulation, does not hold it up).
    exec 9>"$cache/.$arch.lock"
    flock 9
    if [[ ! -f "$system/ready" ]]; then
        # Other recipes' systems go once unused for a day: a run in another checkout (another
        # branch's recipe) may still be booting overlays of one.
        for old in "$cache/$arch"-*; do
            [[ "$old" != "$system" && -z "$(find "$old/ready" -mmin -1440 2>/dev/null)" ]] && rm -rf "$old"
        done
        rm -rf "$system"
        mkdir -p "$system"
        started=$SECONDS
        log "building $system (${#base[@]} base packages and ${#depends[@]} of the shell's Depends)"
        build_system "$system"
        touch "$system/ready"
        log "built in $((SECONDS - started)) s: $(du -sh "$system/tree" | cut -f1)"
    fi
    exec 9>&-
fi
touch "$system/ready"

if ((test_parts)); then
    echo "$system/test-parts"
    exit 0
fi

# --- The reference image -----------------------------------------------------------------------
mkdir -p "$out"
out="$(realpath "$out")"
stamp="$system $(sha256sum <"$deb" | cut -c1-64) ${devsim:+$(sha256sum <"$devsim" | cut -c1-64)}"
if ((reuse)) && [[ -f "$out/disk.img" && "$(cat "$out/made-from" 2>/dev/null)" == "$stamp" ]]; then
    log "reusing the reference image in $out (same system, same package)"
    echo "$out"
    exit 0
fi
started=$SECONDS
rm -rf "$out/tree" "$out/disk.img" "$out/made-from"
cp -a "$system/tree" "$out/tree"
# The package's scripts run in the new system as on a device (adduser, the unit's links), with a
# /proc and /dev of their own, in a mount namespace that goes with them.
cp "$deb" "$out/tree/tmp/tavra-shell.deb"
unshare -m -- sh -c '
    set -e
    t="$1"; shift
    mount --make-rprivate /
    mount -t proc proc "$t/proc"
    mount --rbind /dev "$t/dev"
    "$@"
' sh "$out/tree" "$here/guest/customize.sh" "$out/tree" "$here/guest" reference /tmp/tavra-shell.deb \
    ${devsim:+"$devsim"} >"$out/install.log" 2>&1 || {
    tail -n 30 "$out/install.log" >&2
    log "the package did not install into the reference image (log: $out/install.log)"
    exit 1
}
rm -f "$out/tree/tmp/tavra-shell.deb"
# mke2fs -d keeps whole seconds of the times only. Caches that record their sources' times to the
# nanosecond would read as stale on the board: fontconfig's did, and the shell rebuilt its own font
# cache at each start after a reset. So the times are cut to the second here, and the font caches
# are made again against those.
python3 - "$out/tree" <<'PY'
import os
import sys
for top, dirs, files in os.walk(sys.argv[1]):
    for name in [''] + dirs + files:
        path = os.path.join(top, name)
        st = os.lstat(path)
        os.utime(path, ns=(st.st_atime_ns // 10**9 * 10**9, st.st_mtime_ns // 10**9 * 10**9),
                 follow_symlinks=False)
PY
chroot "$out/tree" fc-cache -s >>"$out/install.log" 2>&1
cp "$(ls "$out/tree"/boot/vmlinu* | sort -V | tail -1)" "$out/vmlinuz"
cp "$(ls "$out/tree"/boot/initrd.img-* | sort -V | tail -1)" "$out/initrd.img"
dpkg-query --admindir="$out/tree/var/lib/dpkg" -W -f '${Package} ${Version}\n' >"$out/packages.txt"
# The disk: 1 MiB for the partition table and alignment, the root file system (the tree, and room
# for the package's data, its logs and a few upgrades), and the table's backup copy at the end.
mb=$(($(du -sm "$out/tree" | cut -f1) + 768))
truncate -s $((mb + 2))M "$out/disk.img"
mke2fs -q -t ext4 -L tavra-root -E offset=1048576 -d "$out/tree" "$out/disk.img" "${mb}M"
sfdisk -q "$out/disk.img" >"$out/sfdisk.log" 2>&1 <<EOF || { cat "$out/sfdisk.log" >&2; exit 1; }
label: gpt
start=1MiB, size=${mb}MiB, type=$root_type, name=tavra-root
EOF
rm -rf "$out/tree" "$out/sfdisk.log"
echo "$stamp" >"$out/made-from"
log "reference image in $((SECONDS - started)) s: $out/disk.img ($(du -sh "$out/disk.img" | cut -f1) on disk," \
    "$((mb + 2)) MiB whole)"
echo "$out"
