#!/bin/bash
# Runs in the box, once: the package installed as the README tells a device maker, and the
# simulated connectivity manager as the maker's own system service.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
share=/mnt/box
# apt resolves the package's Depends against what the image has; nothing is downloaded (the box
# has no network), so a missing dependency fails here.
apt-get install -y -q "$share/tavra-shell.deb" </dev/null
install -D -m 0755 "$share/tavra-devsim" /usr/local/libexec/tavra-devsim
install -m 0644 "$share/com.Tavra.Connectivity.Manager.conf" /etc/dbus-1/system.d/
install -m 0644 "$share/tavra-devsim.service" /etc/systemd/system/
systemctl enable tavra-devsim.service
systemctl set-default graphical.target
systemctl enable tavra-shell.service
dpkg-query -W tavra-shell
