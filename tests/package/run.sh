#!/usr/bin/env bash
# The package test: the .deb in $BUILD/package is unpacked into a temporary root (dpkg-deb -x, no
# installation on this machine) and judged as a device would use it: its contents, lintian, the
# unit (systemd-analyze verify and security), the polkit rules (the real polkitd), and the
# unpacked shell run from there against the stand-ins with the unit's environment
# (shell-checks.sh). Prints the figures: exposure, package size, installed size, MemoryMax.
set -euo pipefail
: "${BUILD:?}" "${ROOT:?}"
here="$(cd "$(dirname "$0")" && pwd)"

deb="$(ls "$BUILD"/package/tavra-shell_*.deb)"
work="$(mktemp -d /tmp/tavra-package.XXXXXX)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"

step() { printf '==> package test: %s\n' "$*" >&2; }
fail() {
    printf 'package test FAILED: %s\n' "$*" >&2
    exit 1
}

step "contents"
unit="$root/lib/systemd/system/tavra-shell.service"
for f in usr/bin/tavra-shell usr/share/tavra-shell/assets/questions.json \
    usr/share/tavra-shell/assets/survey_grading.json \
    usr/share/tavra-shell/assets/images/invalid_contact.png lib/systemd/system/tavra-shell.service \
    usr/lib/sysusers.d/tavra-shell.conf usr/lib/tmpfiles.d/tavra-shell.conf \
    usr/share/polkit-1/rules.d/50-tavra-shell.rules etc/tavra-shell/tavra-shell.conf \
    usr/share/doc/tavra-shell/examples/tavra-shell.conf.example usr/share/doc/tavra-shell/copyright \
    usr/share/doc/tavra-shell/device.md; do
    [[ -e "$root/$f" ]] || fail "the package lacks /$f"
done
if [[ -x "$BUILD/src/tavra-check-assets" || -x "$BUILD/tools/tavra-check-assets" ]]; then
    [[ -x "$root/usr/bin/tavra-check-assets" ]] || fail "the package lacks /usr/bin/tavra-check-assets"
fi
[[ ! -e "$root/usr/bin/tavra-shell-tour" ]] || fail "the tour must stay out of the package"
grep -qx /etc/tavra-shell/tavra-shell.conf "$work/control/conffiles" ||
    fail "/etc/tavra-shell/tavra-shell.conf is not a conffile"
# The shell owns no bus name, so the package brings no D-Bus policy of its own.
if find "$root" -path '*dbus-1*' | grep -q .; then
    fail "the package installs D-Bus configuration: $(find "$root" -path '*dbus-1*')"
fi
grep -q 'systemd-sysusers' "$work/control/postinst" || fail "postinst creates no user"
depends="$(dpkg-deb -f "$deb" Depends)"
for p in libqt6quick6 libsystemd0 qml6-module-qtquick-controls libqt6opengl6 fonts-noto-color-emoji; do
    grep -q "\b$p\b" <<<"$depends" || fail "Depends lacks $p: $depends"
done

step "lintian"
lintian --fail-on error "$deb" 2>/dev/null |
    tee "$work/lintian.txt" >&2 || fail "lintian reports errors"

step "systemd-analyze verify"
# ExecStart=, User= and the unit's dependencies are looked up inside the unpacked root: give it
# this machine's units and the user the package's sysusers.d file would create.
cp -rn /lib/systemd/system/. "$root/lib/systemd/system/"
cp /etc/passwd /etc/group "$root/etc/"
echo "tavra:x:60977:60977::/var/lib/tavra-shell:/usr/sbin/nologin" >>"$root/etc/passwd"
echo "tavra:x:60977:" >>"$root/etc/group"
systemd-analyze verify --man=no --root="$root" /lib/systemd/system/tavra-shell.service \
    >"$work/verify.txt" 2>&1 || {
    cat "$work/verify.txt" >&2
    fail "systemd-analyze verify"
}
if grep -v '^$' "$work/verify.txt" >&2; then
    fail "systemd-analyze verify printed warnings"
fi

step "systemd-analyze security"
systemd-analyze security --offline=true --root="$root" /lib/systemd/system/tavra-shell.service \
    >"$work/security.txt" 2>&1 || true
grep -E '^✗' "$work/security.txt" >&2 || true
exposure="$(grep -o 'Overall exposure level for tavra-shell.service: [0-9.]* [A-Z]*' "$work/security.txt" |
    sed 's/.*: //')"
[[ -n "$exposure" ]] || fail "no exposure score: $(cat "$work/security.txt")"
awk -v e="${exposure%% *}" 'BEGIN { exit !(e < 2.0) }' || fail "exposure $exposure is not below 2.0"

# The rest needs root: mount namespaces, a small tmpfs, polkitd.
if [[ $(id -u) -ne 0 ]]; then
    step "SKIPPED the polkit rules and the unpacked shell: they need root"
else
    step "polkit rules"
    unshare -m "$here/polkit-check.sh" "$root" || fail "polkit rules"

    step "the unpacked shell"
    BUILD="$BUILD" ROOT="$ROOT" "$here/shell-checks.sh" "$root" "$unit"
fi

memory_max="$(sed -n 's/^MemoryMax=//p' "$unit")"
rss_basis="$(sed -n 's/^# MemoryMax basis: //p' "$unit")"
echo "package figures: $(basename "$deb"): package $(stat -c %s "$deb") bytes," \
    "installed size $(dpkg-deb -f "$deb" Installed-Size) KiB; exposure $exposure;" \
    "MemoryMax=$memory_max ($rss_basis)"
