#!/usr/bin/env bash
# The package test: the .deb in $BUILD/package is unpacked into a temporary root (dpkg-deb -x, no
# installation on this machine) and judged as a device would use it: its version, contents and
# fonts, lintian, the unit (systemd-analyze verify and security, input hot-plug under its
# sandbox), installs and upgrades in a throw-away root (upgrade-check.sh), the polkit rules (the
# real polkitd), and the unpacked shell run from there against the stand-ins as the unit runs it
# (shell-checks.sh). Prints the figures: exposure, package size, installed size, MemoryMax.
set -euo pipefail
: "${BUILD:?}" "${ROOT:?}"
here="$(cd "$(dirname "$0")" && pwd)"

deb="$(ls "$BUILD"/package/tavra-shell_*.deb)"
ddeb="$(ls "$BUILD"/package/tavra-shell-dbgsym_*.ddeb 2>/dev/null || true)"
work="$(mktemp -d /tmp/tavra-package.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# Others (the shell's user in shell-checks.sh) run the unpacked files.
chmod 0755 "$work"
root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"

step() { printf '==> package test: %s\n' "$*" >&2; }
fail() {
    printf 'package test FAILED: %s\n' "$*" >&2
    exit 1
}

step "version"
# The package is its commit's (or a developer's, ./dev package --developer), says so in its
# changelog, and a later commit's build is a newer package on any clone (version-check.sh).
base="$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
version="$(dpkg-deb -f "$deb" Version)"
want="$("$ROOT/packaging/version.sh" "$ROOT" "$base")"
[[ "$version" == "$want" ]] || fail "the package is version $version, the source tree $want"
zcat "$root/usr/share/doc/tavra-shell/changelog.gz" | head -1 | grep -qF "tavra-shell ($version)" ||
    fail "the changelog's entry is not this build's: $(zcat "$root/usr/share/doc/tavra-shell/changelog.gz" | head -1)"
"$here/version-check.sh" "$ROOT/packaging/version.sh" "$base" || fail "versions"
echo "version: this build $version" >&2

step "contents"
# Units go where this machine's systemd looks for them (bookworm: /lib/systemd/system).
unitdir="$(pkg-config --variable=systemdsystemunitdir systemd)"
unit="$root$unitdir/tavra-shell.service"
for f in usr/bin/tavra-shell usr/share/tavra-shell/assets/questions.json \
    usr/share/tavra-shell/assets/survey_grading.json \
    usr/share/tavra-shell/assets/images/invalid_contact.png "${unitdir#/}/tavra-shell.service" \
    usr/lib/sysusers.d/tavra-shell.conf usr/lib/tmpfiles.d/tavra-shell.conf \
    usr/share/polkit-1/rules.d/50-tavra-shell.rules usr/share/tavra-shell/tavra-shell.conf.example \
    usr/share/doc/tavra-shell/copyright usr/share/doc/tavra-shell/device.md \
    usr/sbin/tavra-shell-reset usr/sbin/tavra-shell-support-bundle \
    usr/share/dbus-1/interfaces/com.Tavra.Connectivity.Manager.xml \
    "${unitdir#/}/tavra-shell-reset-resume.service"; do
    [[ -e "$root/$f" ]] || fail "the package lacks /$f"
done
# The device's provisioning owns /etc/tavra-shell: the package ships nothing there.
[[ ! -e "$root/etc/tavra-shell" ]] || fail "the package ships $(find "$root/etc/tavra-shell")"
[[ ! -e "$work/control/conffiles" ]] || fail "the package has conffiles: $(cat "$work/control/conffiles")"
if [[ -x "$BUILD/src/tavra-check-assets" || -x "$BUILD/tools/tavra-check-assets" ]]; then
    [[ -x "$root/usr/bin/tavra-check-assets" ]] || fail "the package lacks /usr/bin/tavra-check-assets"
fi
[[ ! -e "$root/usr/bin/tavra-shell-tour" ]] || fail "the tour must stay out of the package"
# The shell owns no bus name, so the package puts no D-Bus policy in effect: the connectivity
# manager's interface goes where D-Bus tools look for one, its rules and the ordering drop-in are
# examples for the maker (well-formed, and naming the users they are about).
dbus_files="$(cd "$root" && find . -path '*dbus-1*' -type f | sort)"
[[ "$dbus_files" == "./usr/share/dbus-1/interfaces/com.Tavra.Connectivity.Manager.xml" ]] ||
    fail "the package installs D-Bus files other than the interface: $dbus_files"
cmp -s "$root/usr/share/dbus-1/interfaces/com.Tavra.Connectivity.Manager.xml" \
    "$ROOT/dbus/com.Tavra.Connectivity.Manager.xml" || fail "the shipped interface is not the shell's"
policy="$root/usr/share/tavra-shell/connectivity/com.Tavra.Connectivity.Manager.conf"
dropin="$root/usr/share/tavra-shell/connectivity/tavra-shell-after-connectivity.conf"
[[ -f "$policy" && -f "$dropin" ]] || fail "the package lacks the connectivity manager's examples"
if command -v xmllint >/dev/null; then
    xmllint --noout "$policy" || fail "the example bus rules are not well-formed XML"
fi
grep -q '<policy user="tavra">' "$policy" || fail "the example bus rules do not name the shell's user"
grep -qx 'After=tavra-connectivity.service' "$dropin" || fail "the drop-in orders nothing"
depends="$(dpkg-deb -f "$deb" Depends)"
for p in libqt6quick6 libsystemd0 qml6-module-qtquick-controls libqt6opengl6 fonts-noto-color-emoji \
    polkitd; do
    grep -q "\b$p\b" <<<"$depends" || fail "Depends lacks $p: $depends"
done
recommends="$(dpkg-deb -f "$deb" Recommends)"
for p in 'systemd-timesyncd | time-daemon' network-manager-config-connectivity-debian; do
    grep -qF "$p" <<<"$recommends" || fail "Recommends lacks $p: $recommends"
done
"$ROOT/packaging/check-fonts.sh" "$deb" "$ROOT/src" || fail "a font the views use is missing"
# The shipped fonts' licence: the SIL Open Font License's own text, not only its name.
grep -q 'SIL OPEN FONT LICENSE Version 1.1' "$root/usr/share/doc/tavra-shell/copyright" ||
    fail "the copyright file lacks the text of the fonts' licence"
# The symbols stripped from the binary, beside it, found by its build id.
[[ -n "$ddeb" ]] || fail "no debug-symbols package beside $(basename "$deb")"
build_id="$(readelf -n "$root/usr/bin/tavra-shell" | sed -n 's/.*Build ID: //p')"
# The listing is read whole: grep -q would stop early and, under pipefail, dpkg-deb's broken pipe
# would read as a missing file.
ddeb_files="$(dpkg-deb -c "$ddeb")"
grep -q "/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" <<<"$ddeb_files" ||
    fail "$(basename "$ddeb") has no symbols for build id $build_id"
[[ "$(dpkg-deb -f "$ddeb" Version)" == "$version" ]] || fail "the debug package's version differs"
step "support bundle"
unshare -m "$here/support-check.sh" "$root/usr/sbin/tavra-shell-support-bundle" "$root/usr/bin/tavra-shell" || fail "support bundle"
step "factory reset and its resume after a power cut"
unshare -m "$here/reset-check.sh" "$root/usr/sbin/tavra-shell-reset" \
    "$root$unitdir/tavra-shell-reset-resume.service" || fail "factory reset"
step "lintian"
# Warnings fail too. The package carries no lintian overrides: what lintian warns about is fixed.
lintian --fail-on error,warning "$deb" 2>/dev/null |
    tee "$work/lintian.txt" >&2 || fail "lintian reports errors or warnings"

step "the unit"
# ExecStart=, User= and the unit's dependencies are looked up inside the unpacked root: give it
# this machine's units and the user the package's sysusers.d file would create.
cp -rn "$unitdir/." "$root$unitdir/"
mkdir -p "$root/etc"
cp /etc/passwd /etc/group "$root/etc/"
echo "tavra:x:60977:60977::/var/lib/tavra-shell:/usr/sbin/nologin" >>"$root/etc/passwd"
echo "tavra:x:60977:" >>"$root/etc/group"
"$here/unit-check.sh" "$root" "$unitdir" "$work" || fail "the unit"
exposure="$(grep -o 'Overall exposure level for tavra-shell.service: [0-9.]* [A-Z]*' "$work/security.txt" |
    sed 's/.*: //')"

# A package for another architecture (./dev package --arch): its programs are the target's, its
# dependencies the target's packages, and they run here only under user-mode emulation.
arch="$(dpkg-deb -f "$deb" Architecture)"
native_arch="$(dpkg --print-architecture)"
if [[ "$arch" != "$native_arch" ]]; then
    step "the $arch programs"
    machine="$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)"
    qemu="qemu-$machine"
    case "$machine" in
    aarch64) elf_machine=AArch64 ;;
    arm) elf_machine=ARM ;;
    *) fail "no ELF machine known for $arch ($machine)" ;;
    esac
    for f in usr/bin/tavra-shell usr/bin/tavra-check-assets; do
        readelf -h "$root/$f" | grep -q "Machine: *$elf_machine" ||
            fail "/$f is not an $elf_machine program: $(readelf -h "$root/$f" | grep Machine)"
    done
    # Each dependency must be a package the target's archive has for its architecture.
    for p in $(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | sort -u); do
        apt-cache show "$p:$arch" >/dev/null 2>&1 || fail "Depends names $p, which has no $arch package"
    done
    # The packed asset checker, under emulation, on the packed assets.
    "$qemu" "$root/usr/bin/tavra-check-assets" "$root/usr/share/tavra-shell/assets" >"$work/assets.txt" 2>&1 || {
        cat "$work/assets.txt" >&2
        fail "the $arch tavra-check-assets rejects the shipped assets"
    }
    echo "$arch: $(readelf -h "$root/usr/bin/tavra-shell" | sed -n 's/ *Machine: *//p') programs;" \
        "the packed tavra-check-assets passes the packed assets under $qemu;" \
        "Depends all resolve to $arch packages" >&2
    step "SKIPPED the polkit rules, installs and the unpacked shell: they run $native_arch programs"
elif [[ $(id -u) -ne 0 ]]; then
    # A package test that left these out would pass without having tried the package on a device.
    fail "the polkit rules, installs and the unpacked shell need root: run the package test as root"
else
    step "input hot-plug under the unit's sandbox"
    # A touch controller that resets or is probed late comes back through udev's netlink events:
    # the unit must let the shell open such a socket, and the events must reach it.
    "$here/uevent-check.py" "$here/sandbox.py" "$unit" 60977 60977 ||
        fail "the unit's sandbox keeps udev's device events from the shell"

    step "a board without its display"
    # The unit starts the shell again and again: say why once per boot, not once per start, and
    # not every 2 s.
    # The shell checks first thing, in its own process (no second sandboxed exec per start).
    check="$root/usr/bin/tavra-shell"
    grep -q '^ExecStartPre=' "$unit" && fail "the unit runs a process before the shell"
    mkdir -m 0700 "$work/run-no-display"
    chown 60977:60977 "$work/run-no-display"
    for start in 1 2 3; do
        if env -i PATH=/usr/bin:/bin RUNTIME_DIRECTORY="$work/run-no-display" TAVRA_DISPLAY_WAIT=0 \
            QT_QPA_PLATFORM="linuxfb:fb=$work/no-fb:size=1280x800" \
            "$here/sandbox.py" "$unit" 60977 60977 -- "$check" >"$work/no-display.$start" 2>&1; then
            fail "start $start without a display was let through"
        fi
    done
    grep -q "^No display: no framebuffer $work/no-fb" "$work/no-display.1" ||
        fail "no line about the missing display: $(cat "$work/no-display.1")"
    [[ ! -s "$work/no-display.2" && ! -s "$work/no-display.3" ]] ||
        fail "the missing display is reported at every start: $(cat "$work/no-display.2")"
    # With its display the shell goes on to its platform (which cannot draw on /dev/null and
    # aborts: the subshell keeps bash's note of that in the file).
    (env -i PATH=/usr/bin:/bin RUNTIME_DIRECTORY="$work/run-no-display" TAVRA_DISPLAY_WAIT=0 \
        QT_QPA_PLATFORM="linuxfb:fb=/dev/null" timeout 30 "$here/sandbox.py" "$unit" 60977 60977 -- \
        "$check") >"$work/display.out" 2>&1 || true
    grep -q "No display" "$work/display.out" && fail "a board with its display was held back"
    restart_sec="$(sed -n 's/^RestartSec=//p' "$unit")"
    grep -q '^LogRateLimitIntervalSec=' "$unit" && grep -q '^LogRateLimitBurst=' "$unit" ||
        fail "the unit sets no log rate limit"
    echo "no display: one line per boot ($(cat "$work/no-display.1" | cut -c1-60)...)," \
        "restart every ${restart_sec} s, at most $(sed -n 's/^LogRateLimitBurst=//p' "$unit") lines" \
        "per $(sed -n 's/^LogRateLimitIntervalSec=//p' "$unit")" >&2

    step "install, upgrades, remove, purge"
    unshare -m "$here/upgrade-check.sh" "$deb" || fail "upgrades"

    step "polkit rules"
    unshare -m "$here/polkit-check.sh" "$root" || fail "polkit rules"

    step "the unpacked shell"
    BUILD="$BUILD" ROOT="$ROOT" "$here/shell-checks.sh" "$root" "$unit"
fi

memory_max="$(sed -n 's/^MemoryMax=//p' "$unit")"
rss_basis="$(sed -n 's/^# MemoryMax basis: //p' "$unit")"
echo "package figures: $(basename "$deb"): package $(stat -c %s "$deb") bytes," \
    "installed size $(dpkg-deb -f "$deb" Installed-Size) KiB; exposure $exposure;" \
    "MemoryMax=$memory_max ($rss_basis); debug symbols $(stat -c %s "$ddeb") bytes"
