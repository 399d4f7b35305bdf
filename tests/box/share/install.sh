#!/bin/bash
# Runs in the box, once: the package installed as the README tells a device maker, and the
# simulated connectivity manager as the maker's own system service, under a user of its own, with
# the bus rules and the shell's ordering drop-in the package ships for it (device.md, section 4).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
share=/mnt/box
# apt resolves the package's Depends against what the image has; nothing is downloaded (the box
# has no network), so a missing dependency fails here. The image's daily upgrade job may hold
# dpkg's lock at this first boot (its timer catches up on a missed run): wait for it.
apt-get install -y -q -o DPkg::Lock::Timeout=600 "$share/tavra-shell.deb" </dev/null
install -D -m 0755 "$share/tavra-devsim" /usr/local/libexec/tavra-devsim
contract=/usr/share/tavra-shell/connectivity
useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin tavra-connectivity
install -m 0644 "$contract/com.Tavra.Connectivity.Manager.conf" /etc/dbus-1/system.d/
install -m 0644 "$share/tavra-devsim.service" /etc/systemd/system/
mkdir -p /etc/systemd/system/tavra-shell.service.d
sed 's/tavra-connectivity\.service/tavra-devsim.service/g' "$contract/tavra-shell-after-connectivity.conf" \
    >/etc/systemd/system/tavra-shell.service.d/after-connectivity.conf
systemctl daemon-reload
systemctl enable tavra-devsim.service
systemctl set-default graphical.target
systemctl enable tavra-shell.service
dpkg-query -W tavra-shell
