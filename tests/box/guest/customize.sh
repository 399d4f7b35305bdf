#!/bin/sh
# mmdebstrap's customize hook: $1 is the new system's root, $2 this folder. Only what any board's
# image has (its name, its root file system) and the test's agent; nothing of the stock system
# is switched off.
set -eu
root="$1"
guest="$2"
echo tavra-box >"$root/etc/hostname"
printf '127.0.0.1 localhost\n127.0.1.1 tavra-box\n' >"$root/etc/hosts"
echo 'LABEL=tavra-root / ext4 rw,errors=remount-ro 0 1' >"$root/etc/fstab"
mkdir -p "$root/usr/local/lib/tavra-box" "$root/mnt/box"
install -m 0755 "$guest/agent.py" "$root/usr/local/lib/tavra-box/agent.py"
install -m 0644 "$guest/tavra-box-agent.service" "$root/etc/systemd/system/tavra-box-agent.service"
chroot "$root" systemctl enable tavra-box-agent.service
