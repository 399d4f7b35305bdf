#!/usr/bin/env bash
# The unit as packaged: systemd-analyze verify without a warning; `systemd-analyze security`'s
# list of unmet directives exactly as exposure-expected.txt has it (one protection removed fails,
# however little it moves the score) and the score below 2.0; and the settings whose loss the
# score does not see: a journal rate limit that is one, the touch screen opened read-write,
# memory limits that end in a restart rather than in swap, a restart within seconds, and a
# watchdog that outlasts a storage stall.
#   unit-check.sh ROOT UNITDIR OUT    (ROOT: the unpacked package, with /etc/passwd for User=;
#                                     OUT: a folder that gets security.txt)
set -euo pipefail
root="$1"
unitdir="$2"
out="$3"
here="$(cd "$(dirname "$0")" && pwd)"
unit="$root$unitdir/tavra-shell.service"

step() { printf '==> package test: %s\n' "$*" >&2; }
fail() {
    printf 'package test FAILED: %s\n' "$*" >&2
    exit 1
}
# The value a unit line ends with (the last one wins, as systemd reads them).
setting() { sed -n "s/^$1=//p" "$unit" | tail -1; }
bytes() { # 256M -> 268435456
    numfmt --from=iec "$1"
}

step "systemd-analyze verify"
systemd-analyze verify --man=no --root="$root" "$unitdir/tavra-shell.service" \
    >"$out/verify.txt" 2>&1 || {
    cat "$out/verify.txt" >&2
    fail "systemd-analyze verify"
}
if grep -v '^$' "$out/verify.txt" >&2; then
    fail "systemd-analyze verify printed warnings"
fi

step "systemd-analyze security"
systemd-analyze security --offline=true --root="$root" "$unitdir/tavra-shell.service" \
    >"$out/security.txt" 2>&1 || true
exposure="$(grep -o 'Overall exposure level for tavra-shell.service: [0-9.]* [A-Z]*' "$out/security.txt" |
    sed 's/.*: //')"
[[ -n "$exposure" ]] || fail "no exposure score: $(cat "$out/security.txt")"
sed -n 's/^✗ \([^ ]*\) .*/\1/p' "$out/security.txt" | sort -u >"$out/unmet.txt"
grep -v -e '^#' -e '^$' "$here/exposure-expected.txt" | sort -u >"$out/unmet-expected.txt"
if ! diff "$out/unmet-expected.txt" "$out/unmet.txt" >"$out/unmet.diff"; then
    grep -E '^✗' "$out/security.txt" >&2 || true
    lost="$(sed -n 's/^> //p' "$out/unmet.diff" | paste -sd ' ')"
    gained="$(sed -n 's/^< //p' "$out/unmet.diff" | paste -sd ' ')"
    [[ -z "$lost" ]] || echo "systemd-analyze security: no longer met: $lost" >&2
    [[ -z "$gained" ]] || echo "systemd-analyze security: now met (remove from" \
        "tests/package/exposure-expected.txt): $gained" >&2
    fail "systemd-analyze security's unmet directives differ from tests/package/exposure-expected.txt"
fi
awk -v e="${exposure%% *}" 'BEGIN { exit !(e < 2.0) }' || fail "exposure $exposure is not below 2.0"
echo "systemd-analyze security: exposure $exposure; unmet exactly as expected ($(wc -l <"$out/unmet.txt") directives)" >&2

step "the unit's limits"
# 0 turns journald's limit off: a loop would flood the journal.
for key in LogRateLimitIntervalSec LogRateLimitBurst; do
    value="$(setting "$key")"
    [[ -n "$value" && "$value" != 0 && "$value" != 0s ]] || fail "$key=${value:-(unset)}: no journal rate limit"
done
# libinput opens the event devices read-write; read-only leaves the touch screen dead.
input="$(sed -n 's/^DeviceAllow=char-input *//p' "$unit")"
[[ -n "$input" ]] || fail "the unit does not allow the input devices"
while read -r access; do
    [[ "$access" == *r* && "$access" == *w* ]] || fail "DeviceAllow=char-input $access: libinput needs rw"
done <<<"$input"
# Memory: MemoryHigh throttles and reclaims before MemoryMax ends the shell; no swap, so a leak
# ends in a restart instead of a device that crawls.
memory_max="$(setting MemoryMax)"
memory_high="$(setting MemoryHigh)"
[[ -n "$memory_max" && -n "$memory_high" ]] || fail "MemoryHigh=$memory_high, MemoryMax=$memory_max: both are needed"
(($(bytes "$memory_high") < $(bytes "$memory_max"))) ||
    fail "MemoryHigh=$memory_high is not below MemoryMax=$memory_max"
[[ "$(setting MemorySwapMax)" == 0 ]] || fail "MemorySwapMax=$(setting MemorySwapMax): the shell may swap"
# A crashed shell is back within seconds.
restart_sec="$(setting RestartSec)"
[[ "$restart_sec" =~ ^[0-9]+$ ]] && ((restart_sec <= 2)) ||
    fail "RestartSec=$restart_sec: a crash leaves the screen dark for longer than 2 s"
# An SD card stalls fsync for seconds, and the store fsyncs on the user-interface thread.
watchdog_sec="$(setting WatchdogSec)"
[[ "$watchdog_sec" =~ ^[0-9]+$ ]] && ((watchdog_sec >= 20 && watchdog_sec <= 30)) ||
    fail "WatchdogSec=$watchdog_sec: not between 20 and 30 s"
echo "unit: journal at most $(setting LogRateLimitBurst) lines per $(setting LogRateLimitIntervalSec)" \
    "(before journald's free-space factor), char-input $input, MemoryHigh=$memory_high <" \
    "MemoryMax=$memory_max, no swap, RestartSec=$restart_sec, WatchdogSec=$watchdog_sec" >&2
