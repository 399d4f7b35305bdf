#!/bin/sh
# The box's test parts, layered onto the reference image at the box's one install boot (run.py),
# into the copy-on-write overlay every scenario starts from; the reference image's disk itself is
# never written. The boot runs this instead of its default target (systemd.run=), with the share
# mounted at /run/box, and powers off when it ends.
#   - the test networks' access points and their DHCP (hostapd, dnsmasq), fetched with the system;
#   - the test's agent (the host's requests, the touch panel through uinput), started early at
#     each boot;
#   - the simulated connectivity manager as the maker's own system service would be (device.md,
#     section 4): under a user of its own, with the bus rules and the shell's ordering drop-in the
#     package ships for it.
#   test-parts.sh CONSOLE      (its output goes to /dev/CONSOLE, the host's serial log)
set -eu
exec >"/dev/$1" 2>&1
share=/run/box
export DEBIAN_FRONTEND=noninteractive
# Local packages only: the box has no network, so a missing dependency fails here. The image's
# daily upgrade job may hold dpkg's lock at this first boot (its timer catches up on a missed
# run): wait for it.
apt-get install -y -q -o DPkg::Lock::Timeout=600 "$share"/test-parts/*.deb </dev/null
install -D -m 0755 "$share/agent.py" /usr/local/lib/tavra-box/agent.py
install -m 0644 "$share/tavra-box-agent.service" /etc/systemd/system/
mkdir -p /mnt/box
install -D -m 0755 "$share/tavra-devsim" /usr/local/libexec/tavra-devsim
contract=/usr/share/tavra-shell/connectivity
useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin tavra-connectivity
install -m 0644 "$contract/com.Tavra.Connectivity.Manager.conf" /etc/dbus-1/system.d/
install -m 0644 "$share/tavra-devsim.service" /etc/systemd/system/
mkdir -p /etc/systemd/system/tavra-shell.service.d
sed 's/tavra-connectivity\.service/tavra-devsim.service/g' "$contract/tavra-shell-after-connectivity.conf" \
    >/etc/systemd/system/tavra-shell.service.d/after-connectivity.conf
systemctl daemon-reload
systemctl enable tavra-box-agent.service tavra-devsim.service
dpkg-query -W tavra-shell hostapd dnsmasq-base
sync
echo "tavra-box: test parts installed"
