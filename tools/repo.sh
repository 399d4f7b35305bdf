#!/usr/bin/env bash
# A signed apt repository of the shell's packages, as a fleet's devices update from it: made with
# reprepro, signed with gpg, its public key beside it for the devices' sources (signed-by).
#
#   repo.sh [--out DIR] [DEB...]   (no DEB: the built packages, BUILD/package and BUILD-<arch>/package)
#
# The signing key is the maker's: TAVRA_REPO_GNUPGHOME names a gpg home holding it and
# TAVRA_REPO_KEY its fingerprint or user id. Without them a key made for testing is used, kept in
# BUILD/repo-key (made once, never committed: it is under the build folder). The repository's
# origin and codename are settings too (TAVRA_REPO_ORIGIN, TAVRA_REPO_CODENAME): the devices'
# unattended-upgrades configuration names the origin.
#
# Writes DIR (default BUILD/repo): conf/, dists/, pool/ and tavra-archive-keyring.gpg. Prints DIR.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="${ROOT:-$(cd "$here/.." && pwd)}"
BUILD="${BUILD:-$ROOT/build}"

log() { printf '==> repo: %s\n' "$*" >&2; }

out="$BUILD/repo"
if [[ "${1:-}" == --out ]]; then
    out="${2:?--out needs a folder}"
    shift 2
fi
debs=("$@")
if ((${#debs[@]} == 0)); then
    shopt -s nullglob
    debs=("$BUILD"/package/tavra-shell_*.deb "$BUILD"-*/package/tavra-shell_*.deb)
    shopt -u nullglob
fi
if ((${#debs[@]} == 0)); then
    log "no packages (./dev package first, or name them)"
    exit 1
fi
for tool in reprepro gpg; do
    command -v "$tool" >/dev/null || {
        log "$tool is missing (./dev setup installs it)"
        exit 1
    }
done

origin="${TAVRA_REPO_ORIGIN:-Tavra}"
codename="${TAVRA_REPO_CODENAME:-tavra-bookworm}"
export GNUPGHOME="${TAVRA_REPO_GNUPGHOME:-$BUILD/repo-key}"
# gpg starts an agent for the home it signs from; none is left running behind a build.
trap 'gpgconf --kill gpg-agent 2>/dev/null || true' EXIT
key="${TAVRA_REPO_KEY:-}"
if [[ -z "$key" ]]; then
    [[ -z "${TAVRA_REPO_GNUPGHOME:-}" ]] || {
        log "TAVRA_REPO_GNUPGHOME is set without TAVRA_REPO_KEY (the key to sign with)"
        exit 1
    }
    key="Tavra test repository <repo@tavra.invalid>"
    if ! gpg --batch --list-secret-keys "$key" >/dev/null 2>&1; then
        log "making a signing key for testing in $GNUPGHOME"
        mkdir -p "$GNUPGHOME"
        chmod 0700 "$GNUPGHOME"
        # No passphrase: it signs test repositories only, and lives in the build folder.
        gpg --batch --quiet --passphrase '' --quick-generate-key "$key" ed25519 sign 1y
    fi
fi
fpr="$(gpg --batch --with-colons --list-secret-keys "$key" | awk -F: '$1 == "fpr" { print $10; exit }')"
[[ -n "$fpr" ]] || {
    log "no secret key $key in $GNUPGHOME"
    exit 1
}

archs="$(for d in "${debs[@]}"; do dpkg-deb -f "$d" Architecture; done | sort -u | tr '\n' ' ')"
rm -rf "$out"
mkdir -p "$out/conf"
cat >"$out/conf/distributions" <<EOF
Origin: $origin
Label: Tavra Shell
Codename: $codename
Architectures: ${archs% }
Components: main
Description: The Tavra Shell for Debian 12 devices
SignWith: $fpr
EOF
for d in "${debs[@]}"; do
    reprepro --silent -b "$out" includedeb "$codename" "$d"
done
# The devices' keyring: the public key alone, binary, for a sources entry's signed-by.
gpg --batch --export "$fpr" >"$out/tavra-archive-keyring.gpg"
log "$out: $(reprepro -b "$out" list "$codename" | tr '\n' ';')signed by $fpr"
# Made afresh each time: reprepro's own database is not needed again, and no device reads it.
rm -rf "$out/db"
printf '%s\n' "$out"
