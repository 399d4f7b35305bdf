#!/bin/bash
# Runs in the box: a copy of the maker's repository serving a build it never published (a higher
# version), with the signature gone and the index rewritten, behind a sources entry that trusts
# the maker's key. apt must refuse its lists, so the forged build never becomes a candidate.
# Prints apt-get update's output and apt's candidates while the entry is there; the caller checks.
#
#   forged-repository.sh [SOURCE-OPTION]   (default: the maker's key, Signed-By)
set -uo pipefail
forged=/var/tmp/forged-repo
rm -rf "$forged"
cp -r /mnt/box/repo "$forged"
suite="$(sed -n 's/^Codename: //p' "$forged"/dists/*/Release | head -1)"
dist="$forged/dists/$suite"
rm -f "$dist/InRelease" "$dist/Release.gpg"
index="main/binary-$(dpkg --print-architecture)"
sed -i 's/^\(Version: .*\)$/\1.forged/' "$dist/$index/Packages"
gzip -kf "$dist/$index/Packages"
# A Release consistent with the rewritten index: only its missing signature gives it away.
{
    sed '/^MD5Sum:/,$d' "$dist/Release"
    echo 'SHA256:'
    for f in "$index/Packages" "$index/Packages.gz" "$index/Release"; do
        printf ' %s %s %s\n' "$(sha256sum <"$dist/$f" | cut -d' ' -f1)" "$(stat -c %s "$dist/$f")" "$f"
    done
} >"$dist/Release.forged"
mv "$dist/Release.forged" "$dist/Release"
cat >/etc/apt/sources.list.d/forged.sources <<SOURCES
Types: deb
URIs: file:$forged
Suites: $suite
Components: main
${1:-Signed-By: /etc/apt/keyrings/tavra-archive-keyring.gpg}
SOURCES
# This entry's lists only; the others stay as they are.
apt-get update -o Dir::Etc::SourceList=/etc/apt/sources.list.d/forged.sources \
    -o Dir::Etc::SourceParts=/nonexistent -o APT::Get::List-Cleanup=0 2>&1
echo '--- candidates'
apt-cache policy tavra-shell
rm /etc/apt/sources.list.d/forged.sources
