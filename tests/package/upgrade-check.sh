#!/usr/bin/env bash
# A device's life with the package, in a throw-away root: an overlay of this machine's root (which
# has every dependency installed) with its own /etc, /var and /usr, so nothing here changes the
# machine. apt-get -y without a terminal, as an unattended upgrade runs it:
#   install; provision (edit the configuration, enable the unit); a factory reset (refused
#   unconfirmed or for another user; then the patient's files gone, the settings kept); upgrade to a newer build whose
#   example changed (no question asked, the edit kept); delete the configuration and upgrade again
#   (succeeds, the file made anew); remove (configuration and schedule kept); purge (all gone,
#   also the enable symlink). Files, owners and modes after each step.
#   upgrade-check.sh DEB        run as root, inside `unshare -m`
set -euo pipefail
deb="$1"

step() { printf '==> package test: upgrades: %s\n' "$*" >&2; }
fail() {
    printf 'package test FAILED: upgrades: %s\n' "$*" >&2
    [[ -s "${apt_log:-}" ]] && sed 's/^/    apt: /' "$apt_log" >&2
    exit 1
}

work="$(mktemp -d /tmp/tavra-upgrade.XXXXXX)"
mount --make-rprivate /
mount -t tmpfs tavra-upgrade "$work"
trap 'umount -R "$work" 2>/dev/null || umount -l "$work"; rmdir "$work"' EXIT
mkdir "$work/upper" "$work/scratch" "$work/root" "$work/debs"
r="$work/root"
mount -t overlay tavra-root -o "lowerdir=/,upperdir=$work/upper,workdir=$work/scratch" "$r"
mount -t proc proc "$r/proc"
mount --bind /dev "$r/dev"
# No service manager inside: the maintainer scripts take the path of an image being built.
mount -t tmpfs run "$r/run"
mount -t tmpfs tmp "$r/tmp"
in_root() { chroot "$r" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }
export -f in_root
export r
apt_log="$work/apt.log"
# Offline: the dependencies are those of this machine; recommended packages are not fetched.
apt() { # unattended: no terminal, nothing on standard input
    setsid --wait bash -c 'in_root apt-get -y -q -o Dpkg::Use-Pty=0 -o APT::Install-Recommends=false "$@"' apt "$@" \
        </dev/null >"$apt_log" 2>&1
}

# A machine that had the shell installed: start from none.
if in_root dpkg-query -W tavra-shell >/dev/null 2>&1; then
    in_root dpkg --purge tavra-shell >/dev/null
fi

# Newer builds: the same package with a higher version and a changed example (as a later build
# that documents a new key).
version="$(dpkg-deb -f "$deb" Version)"
cp "$deb" "$work/debs/tavra-shell-1.deb"
for n in 2 3; do
    dir="$work/build-$n"
    dpkg-deb -R "$deb" "$dir"
    sed -i "s/^Version: .*/Version: $version.$n/" "$dir/DEBIAN/control"
    printf '\n; A key documented by build %s.\n;newKey%s=\n' "$n" "$n" \
        >>"$dir/usr/share/tavra-shell/tavra-shell.conf.example"
    (cd "$dir" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
        xargs -0 md5sum >DEBIAN/md5sums)
    dpkg-deb --root-owner-group -Zxz -b "$dir" "$work/debs/tavra-shell-$n.deb" >/dev/null
done
cp -r "$work/debs" "$r/tmp/"

conf=/etc/tavra-shell/tavra-shell.conf
example=/usr/share/tavra-shell/tavra-shell.conf.example
wants=/etc/systemd/system/graphical.target.wants/tavra-shell.service
resume_wants=/etc/systemd/system/multi-user.target.wants/tavra-shell-reset-resume.service

expect_mode() { # path "mode user:group"
    local got
    got="$(in_root stat -c '%a %U:%G' "$1" 2>&1)" || fail "$1 is missing"
    [[ "$got" == "$2" ]] || fail "$1 is $got, expected $2"
}
expect_absent() { [[ ! -e "$r$1" && ! -L "$r$1" ]] || fail "$1 is still there ($2)"; }
expect_installed() {
    local got
    got="$(in_root dpkg-query -W -f '${Status} ${Version}' tavra-shell 2>/dev/null)" || true
    [[ "$got" == "install ok installed $1" ]] || fail "dpkg reports '$got', expected version $1"
}
# The package owns nothing the provisioning edits: no conffile, and not the configuration.
expect_unowned_conf() {
    [[ -z "$(in_root dpkg-query -W -f '${Conffiles}' tavra-shell)" ]] ||
        fail "the package has conffiles: $(in_root dpkg-query -W -f '${Conffiles}' tavra-shell)"
    if in_root dpkg-query -S "$conf" >/dev/null 2>&1; then fail "dpkg counts $conf as the package's"; fi
}
installed_files() {
    expect_mode /usr/bin/tavra-shell "755 root:root"
    expect_mode "$example" "644 root:root"
    expect_mode /var/lib/tavra-shell "700 tavra:tavra"
    expect_mode "$conf" "640 root:tavra"
    expect_unowned_conf
}

step "install"
apt install /tmp/debs/tavra-shell-1.deb || fail "apt-get install failed"
expect_installed "$version"
installed_files
cmp -s "$r$conf" "$r$example" || fail "$conf is not the example"
# The unit that finishes a reset cut short by a power cut runs at every boot from the start.
[[ -L "$r$resume_wants" ]] || fail "the install does not enable tavra-shell-reset-resume.service"

step "provision: edit the configuration, enable the unit"
printf '\n[device]\nmachineId=provisioned-17\n' >>"$r$conf"
in_root systemctl enable tavra-shell.service >/dev/null 2>&1 || fail "systemctl enable failed"
[[ -L "$r$wants" ]] || fail "enabling made no $wants"

step "factory reset"
# What a patient leaves on the device; the image has no service manager, bus or NetworkManager
# running, so the reset takes its offline paths (files) and says what it could not do.
sc=/etc/NetworkManager/system-connections
mkdir -p "$r$sc" "$r/var/cache/tavra-shell/fontconfig" "$r/var/lib/systemd/coredump" \
    "$r/var/log/journal/0123456789abcdef"
echo '{"survey_at":1}' >"$r/var/lib/tavra-shell/shared_preferences.json"
touch "$r/var/lib/tavra-shell/.shared_preferences.json.tmp-x" "$r/var/cache/tavra-shell/fontconfig/c"
printf '[connection]\nid=Home\ntype=wifi\n[wifi]\nssid=Home\n' >"$r$sc/Home.nmconnection"
printf '[connection]\nid=Wired\ntype=ethernet\n' >"$r$sc/Wired.nmconnection"
touch "$r/var/lib/systemd/coredump/core.tavra-shell.60977.0a.1.zst" \
    "$r/var/lib/systemd/coredump/core.other.0.0a.1.zst" "$r/var/log/journal/0123456789abcdef/system.journal"
patient=(/var/lib/tavra-shell/shared_preferences.json /var/lib/tavra-shell/.shared_preferences.json.tmp-x
    /var/cache/tavra-shell/fontconfig "$sc/Home.nmconnection"
    /var/lib/systemd/coredump/core.tavra-shell.60977.0a.1.zst
    /var/lib/systemd/coredump/core.other.0.0a.1.zst
    /var/log/journal/0123456789abcdef/system.journal)
reset_log="$work/reset.log"
if in_root /usr/sbin/tavra-shell-reset </dev/null >"$reset_log" 2>&1; then fail "the reset ran unconfirmed"; fi
grep -q -- '--yes' "$reset_log" || fail "the unconfirmed reset does not say what to do: $(cat "$reset_log")"
if in_root setpriv --reuid=65534 --regid=65534 --clear-groups /usr/sbin/tavra-shell-reset --yes \
    >"$reset_log" 2>&1; then fail "the reset ran for a user other than root"; fi
for f in "${patient[@]}"; do [[ -e "$r$f" ]] || fail "a refused reset removed $f"; done
in_root /usr/sbin/tavra-shell-reset --yes </dev/null >"$reset_log" 2>&1 && status=0 || status=$?
cat "$reset_log" >&2
for f in "${patient[@]}"; do expect_absent "$f" "after the reset"; done
expect_mode /var/lib/tavra-shell "700 tavra:tavra"
[[ -e "$r$sc/Wired.nmconnection" ]] || fail "the reset removed a wired profile"
grep -qx 'machineId=provisioned-17' "$r$conf" || fail "the reset changed the device's settings"
# No connectivity manager here: the pairings are left, and the reset says so.
((status == 1)) && grep -q 'not done: UnpairScale UnpairBiosensor$' "$reset_log" ||
    fail "the reset did not report the pairings it could not remove (status $status)"
[[ -L "$r$wants" ]] || fail "the reset disabled the unit"

step "upgrade to a build with a changed example"
apt install /tmp/debs/tavra-shell-2.deb || fail "the unattended upgrade failed"
grep -q 'prompt\|Configuration file' "$apt_log" && fail "the upgrade asked about the configuration"
expect_installed "$version.2"
installed_files
grep -qx 'machineId=provisioned-17' "$r$conf" || fail "the upgrade lost the device's edit"
grep -q 'newKey2' "$r$conf" && fail "the upgrade changed the device's configuration"
grep -q 'newKey2' "$r$example" || fail "the example was not upgraded"
[[ -L "$r$wants" ]] || fail "the upgrade disabled the unit"

step "delete the configuration, upgrade"
rm "$r$conf"
apt install /tmp/debs/tavra-shell-3.deb || fail "the upgrade after deleting $conf failed"
expect_installed "$version.3"
installed_files
cmp -s "$r$conf" "$r$example" || fail "$conf was not made anew from the example"

step "remove"
printf '\n[device]\nmachineId=provisioned-17\n' >>"$r$conf"
echo '{}' >"$r/var/lib/tavra-shell/shared_preferences.json"
apt remove tavra-shell || fail "apt-get remove failed"
expect_absent /usr/bin/tavra-shell "after remove"
expect_absent "$example" "after remove"
expect_mode "$conf" "640 root:tavra"
grep -qx 'machineId=provisioned-17' "$r$conf" || fail "remove changed the configuration"
[[ -e "$r/var/lib/tavra-shell/shared_preferences.json" ]] || fail "remove lost the schedule"

step "purge"
apt purge tavra-shell || fail "apt-get purge failed"
for f in "$conf" /etc/tavra-shell /var/lib/tavra-shell "$wants" "$resume_wants" \
    /var/lib/systemd/deb-systemd-helper-enabled/tavra-shell.service.dsh-also; do
    expect_absent "$f" "after purge"
done
if in_root dpkg-query -W tavra-shell >/dev/null 2>&1 &&
    [[ -n "$(in_root dpkg-query -W -f '${Status}' tavra-shell | grep -v 'not-installed')" ]]; then
    fail "dpkg still knows the package: $(in_root dpkg-query -W -f '${Status}' tavra-shell)"
fi
echo "upgrades: install, provision, upgrade with a changed example (no question, edit kept)," \
    "upgrade without the configuration (made anew), remove (configuration and schedule kept)," \
    "purge (nothing left, enable symlink removed): files, owners and modes as expected" >&2
