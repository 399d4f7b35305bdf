#!/usr/bin/env bash
# Installs those of the Debian packages named that are missing (as root, with apt-get; once more
# after apt-get update if the first try fails). Names the missing ones and fails where it cannot.
#
#   install-packages.sh PACKAGE...
set -euo pipefail

log() { printf '==> %s\n' "$*" >&2; }

missing=()
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]} > 0)) || exit 0
if [[ $(id -u) -ne 0 ]] || ! command -v apt-get >/dev/null; then
    log "cannot install packages here (needs root and apt-get). Missing:"
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
fi
log "installing ${#missing[@]} Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}" || {
        log "apt-get could not install: ${missing[*]}"
        exit 1
    }
fi
