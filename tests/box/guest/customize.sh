#!/bin/sh
# The image's own parts: $1 is the new system's root, $2 this folder, $3 the step:
#   system     mmdebstrap's customize hook: what any board's image has (its name, its root file
#              system, its updates); nothing of the stock system is switched off
#   reference  the package $4 (a path inside the root) installed and enabled on the panel; $5, if
#              given, the simulated connectivity manager installed as the maker's service would be.
#              Run in the system's copy, with a /proc and /dev of its own; every dependency is in
#              the system already, so nothing is downloaded.
set -eu
root="$1"
guest="$2"
kind="${3:?customize.sh ROOT GUEST system|reference [DEB [DEVSIM]]}"
case "$kind" in
system)
    echo tavra-box >"$root/etc/hostname"
    printf '127.0.0.1 localhost\n127.0.1.1 tavra-box\n' >"$root/etc/hosts"
    echo 'LABEL=tavra-root / ext4 rw,errors=remount-ro 0 1' >"$root/etc/fstab"
    install -m 0644 "$guest/52tavra-upgrades" "$root/etc/apt/apt.conf.d/52tavra-upgrades"
    install -D -m 0644 "$guest/resume-dpkg.conf" "$root/etc/systemd/system/apt-daily-upgrade.service.d/resume-dpkg.conf"
    ;;
reference)
    DEBIAN_FRONTEND=noninteractive chroot "$root" dpkg -i "$4" </dev/null
    if [ -n "${5:-}" ]; then
        # As the box installs it (share/test-parts.sh): its own user, the package's bus rules, the
        # shell ordered after it.
        install -D -m 0755 "$5" "$root/usr/local/libexec/tavra-devsim"
        chroot "$root" useradd --system --no-create-home --home-dir /nonexistent \
            --shell /usr/sbin/nologin tavra-connectivity
        contract="$root/usr/share/tavra-shell/connectivity"
        install -m 0644 "$contract/com.Tavra.Connectivity.Manager.conf" "$root/etc/dbus-1/system.d/"
        install -m 0644 "$guest/../share/tavra-devsim.service" "$root/etc/systemd/system/"
        mkdir -p "$root/etc/systemd/system/tavra-shell.service.d"
        sed 's/tavra-connectivity\.service/tavra-devsim.service/g' "$contract/tavra-shell-after-connectivity.conf" \
            >"$root/etc/systemd/system/tavra-shell.service.d/after-connectivity.conf"
        chroot "$root" systemctl enable tavra-devsim.service
    fi
    chroot "$root" systemctl set-default graphical.target
    chroot "$root" systemctl enable tavra-shell.service
    ;;
*)
    echo "customize.sh: no image kind $kind" >&2
    exit 2
    ;;
esac
