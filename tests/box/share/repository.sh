#!/bin/bash
# Runs in the box: the device is given the maker's repository as a fleet's provisioning gives it,
# its key in apt's keyrings and a sources entry that trusts that key alone for it (signed-by). The
# repository is read over the share (file:), the box having no network to the host.
set -euo pipefail
repo=/mnt/box/repo
install -D -m 0644 "$repo/tavra-archive-keyring.gpg" /etc/apt/keyrings/tavra-archive-keyring.gpg
suite="$(sed -n 's/^Codename: //p' "$repo"/dists/*/Release | head -1)"
cat >/etc/apt/sources.list.d/tavra.sources <<SOURCES
Types: deb
URIs: file:$repo
Suites: $suite
Components: main
Signed-By: /etc/apt/keyrings/tavra-archive-keyring.gpg
SOURCES
