#!/bin/sh
# mmdebstrap's customize hook: $1 is the new system's root, $2 this folder, $3 the image's kind:
#   box        the box's: the test's agent; the package comes with each run
#   reference  the reference image: the package $4 installed (apt resolves its Depends from the
#              mirror) and enabled on the panel; $5, if given, the simulated connectivity manager
#              installed as the maker's service would be
# Only what any board's image has (its name, its root file system, its updates) and the parts of
# the kind; nothing of the stock system is switched off.
set -eu
root="$1"
guest="$2"
kind="${3:-box}"
echo tavra-box >"$root/etc/hostname"
printf '127.0.0.1 localhost\n127.0.1.1 tavra-box\n' >"$root/etc/hosts"
echo 'LABEL=tavra-root / ext4 rw,errors=remount-ro 0 1' >"$root/etc/fstab"
install -m 0644 "$guest/52tavra-upgrades" "$root/etc/apt/apt.conf.d/52tavra-upgrades"
install -D -m 0644 "$guest/resume-dpkg.conf" "$root/etc/systemd/system/apt-daily-upgrade.service.d/resume-dpkg.conf"
case "$kind" in
box)
    mkdir -p "$root/usr/local/lib/tavra-box" "$root/mnt/box"
    install -m 0755 "$guest/agent.py" "$root/usr/local/lib/tavra-box/agent.py"
    install -m 0644 "$guest/tavra-box-agent.service" "$root/etc/systemd/system/tavra-box-agent.service"
    chroot "$root" systemctl enable tavra-box-agent.service
    ;;
reference)
    cp "$4" "$root/tmp/tavra-shell.deb"
    chroot "$root" apt-get install -y -q /tmp/tavra-shell.deb </dev/null
    rm "$root/tmp/tavra-shell.deb"
    if [ -n "${5:-}" ]; then
        # As the box installs it (share/install.sh): its own user, the package's bus rules, the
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
