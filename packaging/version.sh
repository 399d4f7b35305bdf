#!/bin/sh
# The package's version, from the commit it is built from: the project's version, then the
# commit's own timestamp in UTC to the second, then its hash ("0.1.2+git20261215.091500.53e982a1").
# Every clone has the timestamp, a shallow one too, and a later commit's is later, so a later build
# is a newer package on any build machine (a count of commits is 1 in a shallow clone).
#
# A package from uncommitted changes could not be rebuilt or told apart from its commit's: it is
# refused, unless TAVRA_DEVELOPER_BUILD=1 asks for a developer's package, whose version ends in
# "~dirty" and so sorts below the clean build of the same commit. Outside a git checkout, the
# project's version alone.
#   version.sh SOURCE_DIR BASE_VERSION               prints the version
#   version.sh SOURCE_DIR BASE_VERSION --changelog   prints the build's Debian changelog entry
set -eu
src="$1"
base="$2"
maintainer="Tavra Shell developers <shell@tavra.example.com>"

if git -C "$src" rev-parse --verify -q HEAD >/dev/null 2>&1; then
    stamp="$(TZ=UTC git -C "$src" log -1 --format=%cd --date=format-local:%Y%m%d.%H%M%S HEAD)"
    hash="$(git -C "$src" rev-parse --short=8 HEAD)"
    version="$base+git$stamp.$hash"
    changed="$(git -C "$src" status --porcelain --untracked-files=no 2>/dev/null)"
    if [ -n "$changed" ]; then
        if [ "${TAVRA_DEVELOPER_BUILD:-0}" != 1 ]; then
            {
                echo "version.sh: $src has uncommitted changes; a package is made from a commit:"
                printf '%s\n' "$changed" | head -n 10 | sed 's/^/    /'
                echo "Commit (or stash) them, or make a developer's package, which sorts below the"
                echo "clean build of its commit: ./dev package --developer"
            } >&2
            exit 1
        fi
        version="$version~dirty"
    fi
    change="Build of commit $(git -C "$src" log -1 --format='%h: %s' HEAD)"
    when="$(LC_ALL=C TZ=UTC git -C "$src" log -1 --format=%cd --date=format-local:'%a, %d %b %Y %H:%M:%S +0000' HEAD)"
else
    version="$base"
    change="Built from a source tree without its history."
    when="Tue, 15 Dec 2026 09:00:00 +0000"
fi

if [ "${3:-}" = "--changelog" ]; then
    printf '%s (%s) unstable; urgency=medium\n\n' tavra-shell "$version"
    printf '%s\n' "$change" | fold -s -w 74 | sed 's/ *$//; 1s/^/  * /; 2,$s/^/    /'
    printf '\n -- %s  %s\n' "$maintainer" "$when"
else
    echo "$version"
fi
