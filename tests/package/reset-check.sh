#!/usr/bin/env bash
# The factory reset on a device one patient has used, in a throw-away root without a service
# manager or NetworkManager running (an overlay of this machine's root, as upgrade-check.sh
# makes): every file of the patient NetworkManager, the shell, the crash handler and the support
# bundle keep must go, the radio's switch must be on again, the settings and the wired profile
# must stay, the reset must flush before it says it is done, and a reset cut short at each of its
# points (the process killed, as a power cut leaves it) must be finished by --resume, which the
# boot unit runs before NetworkManager and the shell. Every check is made and reported.
#   reset-check.sh RESET_SCRIPT RESUME_UNIT      run as root, inside `unshare -m`
set -uo pipefail
script="$1"
resume_unit="$2"

problems=0
fail() {
    printf 'package test FAILED: reset: %s\n' "$*" >&2
    problems=$((problems + 1))
}
work="$(mktemp -d /tmp/tavra-reset.XXXXXX)"
mount --make-rprivate /
mount -t tmpfs tavra-reset "$work"
trap 'umount -R "$work" 2>/dev/null || umount -l "$work"; rmdir "$work"' EXIT
mkdir "$work/upper" "$work/scratch" "$work/root"
r="$work/root"
mount -t overlay tavra-reset-root -o "lowerdir=/,upperdir=$work/upper,workdir=$work/scratch" "$r"
mount -t proc proc "$r/proc"
mount --bind /dev "$r/dev"
mount -t tmpfs run "$r/run"
mount -t tmpfs tmp "$r/tmp"
install -m 0755 "$script" "$r/usr/sbin/tavra-shell-reset"
in_root() { chroot "$r" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }

sc=/etc/NetworkManager/system-connections
nmv=/var/lib/NetworkManager
# What one patient leaves, one path a line.
patient=(
    /var/lib/tavra-shell/shared_preferences.json
    /var/lib/tavra-shell/passcode_backoff.json
    /var/cache/tavra-shell/fontconfig/c
    "$sc/Home.nmconnection"
    /run/NetworkManager/system-connections/Guest.nmconnection
    "$nmv/seen-bssids"
    "$nmv/timestamps"
    "$nmv/internal-7d3f0000-0000-0000-0000-000000000001-wlan0.lease"
    /var/lib/dhcp/dhclient.wlan0.leases
    /var/lib/systemd/coredump/core.tavra-shell.60977.0a.1.zst
    /var/lib/systemd/coredump/core.NetworkManager.0.0a.2.zst
    /var/lib/tavra-shell-support/tavra-shell-support-20270101T000000Z.tar.gz
    /var/lib/tavra-shell-support/.mask-key
    /var/tmp/tavra-shell-support-box-20261201T000000Z.tar.gz
    /var/log/journal/0123456789abcdef/system.journal
)
plant() {
    local f
    for f in "${patient[@]}" "$sc/Wired.nmconnection" "$nmv/NetworkManager.state"; do
        mkdir -p "$r$(dirname "$f")"
        echo "the last patient's" >"$r$f"
    done
    printf '[connection]\nid=Home\ntype=wifi\n[wifi]\nssid=Home\n[wifi-security]\npsk=marker-psk\n' >"$r$sc/Home.nmconnection"
    printf '[connection]\nid=Guest\ntype=802-11-wireless\n' >"$r/run/NetworkManager/system-connections/Guest.nmconnection"
    printf '[connection]\nid=Wired\ntype=ethernet\n' >"$r$sc/Wired.nmconnection"
    printf '[main]\nNetworkingEnabled=true\nWirelessEnabled=false\nWWANEnabled=true\n' >"$r$nmv/NetworkManager.state"
    mkdir -p "$r/etc/tavra-shell"
    printf '[device]\nmachineId=provisioned-17\n' >"$r/etc/tavra-shell/tavra-shell.conf"
}
judge() { # when
    local f
    for f in "${patient[@]}"; do
        [[ -e "$r$f" ]] && fail "$f is still there ($1)"
    done
    [[ -e "$r$sc/Wired.nmconnection" ]] || fail "the wired profile went ($1)"
    grep -qx 'WirelessEnabled=true' "$r$nmv/NetworkManager.state" 2>/dev/null ||
        fail "the Wi-Fi radio stays off ($1)"
    grep -qx 'machineId=provisioned-17' "$r/etc/tavra-shell/tavra-shell.conf" ||
        fail "the device's settings changed ($1)"
    [[ -e "$r/var/lib/tavra-shell-reset/pending" ]] && fail "the reset's mark stays ($1)"
}

# A whole reset; flushed before "done" (no connectivity manager here: status 1, the pairings named).
plant
in_root strace -f -qq -e trace=sync,syncfs,fsync,fdatasync -o /tmp/sync.trace \
    /usr/sbin/tavra-shell-reset --yes </dev/null >"$work/reset.log" 2>&1
judge "after the reset"
syncs="$(grep -c 'sync' "$r/tmp/sync.trace" 2>/dev/null)"
((${syncs:-0} > 0)) || fail "the reset says done without flushing anything (no sync call)"
grep -q 'not done: UnpairScale UnpairBiosensor$' "$work/reset.log" ||
    fail "the reset does not name the pairings it could not remove: $(tail -2 "$work/reset.log")"
# Once more on the reset device: nothing to do, nothing fails but the pairings.
in_root /usr/sbin/tavra-shell-reset --yes </dev/null >"$work/again.log" 2>&1
grep -q 'not done: UnpairScale UnpairBiosensor$' "$work/again.log" ||
    fail "a second reset fails otherwise: $(tail -2 "$work/again.log")"

# Cut short after each point, then the boot's --resume.
for point in schedule profiles journal; do
    plant
    in_root env TAVRA_SHELL_RESET_HOLD="$point" /usr/sbin/tavra-shell-reset --yes </dev/null \
        >"$work/cut.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        grep -q "held after $point" "$work/cut.log" && break
        sleep 0.1
    done
    grep -q "held after $point" "$work/cut.log" || fail "the reset did not reach $point: $(cat "$work/cut.log")"
    pkill -KILL -P "$pid" 2>/dev/null
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [[ -e "$r/var/lib/tavra-shell-reset/pending" ]] || fail "a reset cut short after $point leaves no mark"
    in_root /usr/sbin/tavra-shell-reset --resume </dev/null >"$work/resume.log" 2>&1
    judge "after a cut after $point and the boot's resume"
done
# Without a mark the boot's run touches nothing.
plant
in_root /usr/sbin/tavra-shell-reset --resume </dev/null >"$work/resume.log" 2>&1 ||
    fail "--resume without a mark fails: $(cat "$work/resume.log")"
[[ -e "$r$sc/Home.nmconnection" ]] || fail "--resume without a mark reset the device"

# The boot unit: runs the resume while the mark is there, before NetworkManager and the shell.
if [[ -f "$resume_unit" ]]; then
    grep -qx 'ExecStart=/usr/sbin/tavra-shell-reset --resume' "$resume_unit" || fail "the boot unit does not resume the reset"
    grep -qx 'ConditionPathExists=/var/lib/tavra-shell-reset/pending' "$resume_unit" || fail "the boot unit runs without a mark"
    for before in NetworkManager.service tavra-shell.service; do
        grep -q "^Before=.*\b$before\b" "$resume_unit" || fail "the boot unit is not ordered before $before"
    done
else
    fail "no boot unit $resume_unit"
fi
((problems)) && exit 1
echo "reset: ${#patient[@]} kinds of the patient's files gone after a reset and after a cut at each" \
    "of 3 points and the resume; $syncs flush calls; radio on; settings and wired profile kept" >&2
