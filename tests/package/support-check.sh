#!/usr/bin/env bash
# The support bundle on a device's settings that hold a passcode and key material (a key file,
# the key's body in qrText, a PEM block pasted into a value, an old passcode in a comment): the
# archive has each part, keeps the harmless settings, and nowhere holds the passcode or a line of
# a key.
#   support-check.sh BUNDLE_SCRIPT
set -euo pipefail
script="$1"

fail() {
    printf 'package test FAILED: support bundle: %s\n' "$*" >&2
    exit 1
}
work="$(mktemp -d /tmp/tavra-support.XXXXXX)"
trap 'rm -rf "$work"' EXIT

passcode=604931
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$work/private.pem" 2>/dev/null
openssl pkey -in "$work/private.pem" -pubout -out "$work/public.pem"
body="$(grep -v -- ----- "$work/public.pem" | tr -d '\n')"
mkdir "$work/etc"
conf="$work/etc/tavra-shell.conf"
{
    printf '; the old passcode was 71%s\n[about]\npasscode=%s\n' "$passcode" "$passcode"
    printf 'publicKeyFile=%s\n' "$work/public.pem"
    printf 'qrText="%s"\n' "$body"
    printf '[device]\nmachineId=unit-17\nlocale=de_DE\nnote="%s"\n' \
        "$(sed -n 2p "$work/private.pem")"
    printf 'Passcode = %s\n' "$passcode"
} >"$conf"

TAVRA_SHELL_CONFIG="$conf" "$script" -o "$work/bundle.tar.gz" >"$work/out" 2>"$work/err" ||
    fail "exit status $?: $(cat "$work/err")"
[[ "$(stat -c %a "$work/bundle.tar.gz")" == 600 ]] || fail "the archive is readable by others"
mkdir "$work/x"
tar -C "$work/x" -xzf "$work/bundle.tar.gz"
top="$(ls "$work/x")"
for f in journal-this-boot.txt journal-previous-boot.txt crashes.txt status.txt unit.txt \
    security.txt packages.txt system.txt settings.txt; do
    [[ -s "$work/x/$top/$f" ]] || fail "no $f in the archive"
done
grep -qx 'machineId=unit-17' "$work/x/$top/settings.txt" || fail "the harmless settings are missing"
grep -qx 'passcode=(removed)' "$work/x/$top/settings.txt" || fail "the passcode's line is not marked removed"

# Neither the passcode nor any 16 characters of a key's lines, in any file, also compressed.
needles="$work/needles"
{
    echo "$passcode"
    grep -hv -- ----- "$work/private.pem" "$work/public.pem" | cut -c1-16
} >"$needles"
if grep -rF -f "$needles" "$work/x" >"$work/found"; then
    fail "the archive holds a secret: $(head -3 "$work/found")"
fi
if zcat "$work/bundle.tar.gz" | grep -aF -f "$needles" -q; then
    fail "the archive's raw bytes hold a secret"
fi
echo "support bundle: $(tar -tzf "$work/bundle.tar.gz" | wc -l) entries, settings kept without" \
    "the passcode or a line of the key ($(stat -c %s "$work/bundle.tar.gz") bytes)" >&2
