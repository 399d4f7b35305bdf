#!/usr/bin/env bash
# The support bundle on a device that one patient has used: a journal of this boot and the last
# (the shell's own lines, its patient lines under their own identifier, lines of older shells
# that printed them as their own, NetworkManager, wpa_supplicant, the kernel, PID 1 about the
# unit, another service), a stored Wi-Fi profile with its key, and settings that hold a passcode
# and key material (a key file, the key's body in qrText, a PEM block pasted into a value, an old
# passcode in a comment, a mistyped passcode key). The archive must hold none of the patient's
# data nor a secret, in any file or in its raw bytes, and must hold what a technician needs,
# masked: the network lines with the network's stable hash, the kernel lines, the watchdog kill,
# the versions, the harmless settings. Every check is made and reported, not only the first that
# fails.
#   support-check.sh BUNDLE_SCRIPT BINARY   run as root, inside `unshare -m`; BINARY is the
#                                           package's tavra-shell, whose build id the archive names
set -uo pipefail
script="$1"
binary="$2"

problems=0
fail() {
    printf 'package test FAILED: support bundle: %s\n' "$*" >&2
    problems=$((problems + 1))
}
work="$(mktemp -d /tmp/tavra-support.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The journal where journalctl looks for this machine's, in this mount namespace only.
mount --make-rprivate /
mount -t tmpfs tavra-support-log /var/log
mid="$(cat /etc/machine-id)"
mkdir -p "/var/log/journal/$mid"
this_boot="$(tr -d '-' </proc/sys/kernel/random/boot_id)"
last_boot=0123456789abcdef0123456789abcdef
ssid='Marker Home-Net'
stored='Marker Only-Stored'
psk='marker-psk-93817'
bssid=02:00:00:aa:bb:cc
sensor=E8:1A:22:0B:77:02
lease=192.168.77.23
host=patients-laptop
passcode=604931
due='weighinDue 2026-03-10T09:00 -> 2026-03-20T09:00'
n=0
entry() { # boot unit identifier message [field=value...]
    local boot="$1" unit="$2" ident="$3" message="$4"
    shift 4
    n=$((n + 1))
    printf '__CURSOR=c%s\n__REALTIME_TIMESTAMP=%s\n__MONOTONIC_TIMESTAMP=%s\n_BOOT_ID=%s\n' \
        "$n" "$(($(date +%s) * 1000000 - 100000000 + n * 1000))" "$((n * 1000))" "$boot"
    printf '_HOSTNAME=%s\nSYSLOG_IDENTIFIER=%s\nMESSAGE=%s\nPRIORITY=6\n' "$host" "$ident" "$message"
    [[ -n "$unit" ]] && printf '_SYSTEMD_UNIT=%s\n' "$unit"
    local f
    for f in "$@"; do printf '%s\n' "$f"; done
    printf '\n'
}
shell=tavra-shell.service
nm=NetworkManager.service
wpa=wpa_supplicant.service
{
    # An older shell, the boot before: the patient's lines as its own.
    entry $last_boot $shell tavra-shell "{Fever: 2}" _PID=700
    entry $last_boot $shell tavra-shell "crucial + false" _PID=700
    entry $last_boot $shell tavra-shell "##### pairing: $sensor" _PID=700
    entry $last_boot $shell tavra-shell "Clock set by 864000 s: due dates written before moved: $due" _PID=700
    entry $last_boot $nm NetworkManager "<info>  device (wlan0): Activation: starting connection '$ssid' (7d3f)" _PID=400
    # This boot.
    entry "$this_boot" $shell tavra-shell "print init started" _PID=800
    entry "$this_boot" $shell tavra-shell-health "{Fever: 2, Headache: 3}" _PID=800
    entry "$this_boot" $shell tavra-shell-health "crucial + true" _PID=800
    entry "$this_boot" $shell tavra-shell-health "##### pairing: $sensor" _PID=800
    entry "$this_boot" $shell tavra-shell-health "protocol time: 1773133200000" _PID=800
    entry "$this_boot" $shell tavra-shell-health "Clock set by -3600 s: due dates written before moved: $due" _PID=800
    entry "$this_boot" $shell tavra-shell "wifi: could not join $ssid: state 120 reason 7" _PID=800
    entry "$this_boot" $shell tavra-shell "wifi: join: $ssid: key rejected (need-auth 8)" _PID=800
    entry "$this_boot" "" systemd "tavra-shell.service: Watchdog timeout (limit 20s)!" _PID=1 UNIT=$shell
    entry "$this_boot" $nm NetworkManager "<info>  device (wlan0): Activation: starting connection '$ssid' (7d3f)" _PID=410
    entry "$this_boot" $nm NetworkManager "<info>  audit: op=\"connection-activate\" uuid=\"7d3f\" name=\"$ssid\" pid=800 result=\"success\"" _PID=410
    entry "$this_boot" $nm NetworkManager "<info>  dhcp4 (wlan0): option host_name => '$host'" _PID=410
    entry "$this_boot" $nm NetworkManager "<info>  dhcp4 (wlan0): option ip_address => '$lease'" _PID=410
    entry "$this_boot" $nm NetworkManager "<info>  dhcp4 (wlan0): option dhcp_lease_time => '3600'" _PID=410
    entry "$this_boot" $nm NetworkManager "<info>  policy: set '$ssid' (wlan0) as default for IPv4 routing and DNS" _PID=410
    entry "$this_boot" $nm NetworkManager "<info>  manager: a line of a shape nobody foresaw about $stored" _PID=410
    entry "$this_boot" $wpa wpa_supplicant "wlan0: SME: Trying to authenticate with $bssid (SSID='$ssid' freq=2412 MHz)" _PID=420
    entry "$this_boot" $wpa wpa_supplicant "wlan0: CTRL-EVENT-SSID-TEMP-DISABLED id=0 ssid=\"$ssid\" auth_failures=1 duration=10 reason=WRONG_KEY" _PID=420
    entry "$this_boot" "" kernel "wlan0: associate with ${bssid^^} (try 1/3)" _TRANSPORT=kernel
    entry "$this_boot" ssh.service sshd "Accepted password for carer from $lease port 51234" _PID=430
} >"$work/journal.export"
/lib/systemd/systemd-journal-remote -o "/var/log/journal/$mid/system.journal" - <"$work/journal.export" 2>"$work/remote.log" || {
    cat "$work/remote.log" >&2
    fail "could not write the test journal"
    exit 1
}

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$work/private.pem" 2>/dev/null
openssl pkey -in "$work/private.pem" -pubout -out "$work/public.pem"
body="$(grep -v -- ----- "$work/public.pem" | tr -d '\n')"
mkdir "$work/etc" "$work/profiles"
conf="$work/etc/tavra-shell.conf"
{
    printf '; the old passcode was 71%s\n[about]\npasscode=%s\n' "$passcode" "$passcode"
    printf 'publicKeyFile=%s\n' "$work/public.pem"
    printf 'qrText="%s"\n' "$body"
    printf '[device]\nmachineId=unit-17\nlocale=de_DE\nnote="%s"\n' \
        "$(sed -n 2p "$work/private.pem")"
    printf 'Passcode = %s\npascode=864209\n' "$passcode"
} >"$conf"
printf '[connection]\nid=%s\ntype=wifi\n[wifi]\nssid=%s\n[wifi-security]\nkey-mgmt=wpa-psk\npsk=%s\n' \
    "$stored" "$stored" "$psk" >"$work/profiles/stored.nmconnection"

store="$work/support"
TAVRA_SHELL_CONFIG="$conf" TAVRA_SHELL_SUPPORT_DIR="$store" TAVRA_SHELL_NM_PROFILES="$work/profiles" \
    TAVRA_SHELL_BINARY="$binary" "$script" >"$work/out" 2>"$work/err" || fail "exit status $?: $(cat "$work/err")"
archive="$(tail -1 "$work/out")"
[[ "$archive" == "$store"/tavra-shell-support-*.tar.gz && -f "$archive" ]] ||
    { fail "the archive's name is not printed, or it is not in $store: $(cat "$work/out")"; archive="$(ls /var/tmp/tavra-shell-support-*.tar.gz 2>/dev/null | tail -1)"; }
[[ -f "$archive" ]] || { fail "no archive"; exit 1; }
[[ "$(stat -c %a "$archive")" == 600 ]] || fail "the archive is readable by others"
[[ "$(stat -c '%a %U' "$store" 2>/dev/null)" == "700 root" ]] || fail "$store is not root's alone"
mkdir "$work/x"
tar -C "$work/x" -xzf "$archive"
top="$work/x/$(ls "$work/x")"

# Nothing of the patient, no secret: in no file, nor in the archive's raw bytes.
needles="$work/needles"
{
    printf '%s\n' "$ssid" "$stored" "$psk" "$bssid" "${bssid^^}" "$sensor" "$lease" "$host" \
        Fever Headache "crucial +" 1773133200000 "$passcode" 864209 "Clock set by" 2026-03-10T09:00
    grep -hv -- ----- "$work/private.pem" "$work/public.pem" | cut -c1-16
} >"$needles"
while IFS= read -r needle; do
    if found="$(grep -rlF -- "$needle" "$top")"; then
        fail "the archive holds \"$needle\" in $(sed "s|$top/||" <<<"$found" | tr '\n' ' ')"
    fi
done <"$needles"
if zcat "$archive" | grep -aF -f "$needles" -q; then
    fail "the archive's raw bytes hold the patient's data or a secret"
fi
grep -rqF 'Accepted password' "$top" && fail "the archive holds another service's lines"

# What a technician needs, masked: each network one stable name, in every file.
net="network $(grep -ohE "starting connection 'network [0-9a-f]{8}'" "$top"/network-this-boot.txt 2>/dev/null |
    head -1 | grep -oE '[0-9a-f]{8}')"
[[ "$net" =~ ^network\ [0-9a-f]{8}$ ]] || fail "no NetworkManager activation line with the network's hash"
expect() { # file text what
    grep -qF -- "$2" "$top/$1" 2>/dev/null || fail "$3 ($1 lacks \"$2\")"
}
expect network-this-boot.txt "(SSID='$net' freq=2412 MHz)" "the wpa_supplicant line is missing or masked otherwise"
expect network-this-boot.txt "CTRL-EVENT-SSID-TEMP-DISABLED id=0 ssid=\"$net\"" "the wpa_supplicant key failure is missing"
expect network-this-boot.txt "dhcp_lease_time => '3600'" "the lease time is missing"
expect network-previous-boot.txt "starting connection '$net'" "the previous boot's network lines are missing, or the hash changed"
expect kernel-this-boot.txt "wlan0: associate with address " "the kernel line is missing"
expect shell-this-boot.txt "print init started" "the shell's own lines are missing"
expect shell-this-boot.txt "wifi: could not join $net: state 120 reason 7" "the shell's Wi-Fi line is missing"
expect unit-events.txt "Watchdog timeout" "the watchdog kill is missing"
expect versions.txt "systemd" "the versions are missing"
# The binary's build id, as the debug-symbols package names it.
want_id="$(readelf -n "$binary" 2>/dev/null | sed -n 's/.*Build ID: //p')"
[[ -n "$want_id" ]] || fail "readelf finds no build id in $binary"
expect versions.txt "build id $want_id" "the shell's build id is missing"
expect status.txt "NRestarts" "the unit's restarts are missing"
expect settings.txt "machineId=unit-17" "the harmless settings are missing"
expect settings.txt "pascode=(not shown)" "a key outside the allow-list is not marked"
for f in network-state.txt connectivity-manager.txt crashes.txt; do
    [[ -s "$top/$f" ]] || fail "no $f in the archive"
done
if ((problems)); then
    exit 1
fi
echo "support bundle: $(tar -tzf "$archive" | wc -l) entries, none of $(wc -l <"$needles") markers" \
    "and secrets; the network as \"$net\" in NetworkManager's, wpa_supplicant's and the shell's" \
    "lines ($(stat -c %s "$archive") bytes)" >&2
