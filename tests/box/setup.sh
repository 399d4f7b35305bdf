#!/usr/bin/env bash
# What the box needs on the host: the image is made with mmdebstrap (its disk with mke2fs and
# sfdisk) and booted in QEMU; tesseract reads the panel's screen; reprepro and gpg make the signed
# repository the upgrades read. A box of another architecture (arm64) also needs its QEMU
# machine, and user-mode emulation registered with the kernel (fixed binary) so mmdebstrap can run
# the image's package scripts.
#
#   setup.sh [ARCH]   (no ARCH: the build machine's own)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
arch="${1:-}"
[[ "$arch" != "$(dpkg --print-architecture)" ]] || arch=""

log() { printf '==> %s\n' "$*" >&2; }

packages=(mmdebstrap qemu-system-x86 qemu-utils e2fsprogs fdisk tesseract-ocr tesseract-ocr-eng reprepro gpg)
[[ -z "$arch" ]] || packages+=(qemu-system-arm qemu-user-static arch-test)
"$ROOT/tools/setup/install-packages.sh" "${packages[@]}"
[[ -n "$arch" ]] || exit 0

# A foreign image's package scripts run under user-mode emulation, so the kernel must know the
# emulator. qemu-user-static's rule is loaded by systemd-binfmt at boot; a container or a machine
# without it has none, so the rule is loaded here.
name="qemu-$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)"
rule="/usr/lib/binfmt.d/$name.conf"
[[ -e /proc/sys/fs/binfmt_misc/$name ]] && exit 0
[[ -e /proc/sys/fs/binfmt_misc/register ]] ||
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || {
    log "cannot mount binfmt_misc: the $arch image cannot be made here"
    exit 1
}
[[ -f "$rule" ]] || {
    log "no $rule (qemu-user-static installs it)"
    exit 1
}
grep -v '^#' "$rule" | sed '/^$/d' >/proc/sys/fs/binfmt_misc/register
log "registered $name with binfmt_misc"
