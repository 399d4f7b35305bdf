#!/bin/sh
# The package's version, from the source tree's history: the project's version, then the date of
# the commit (UTC), the number of commits up to it and its hash, so a later commit's build is a
# newer package ("0.1.0+git20261215.412.53e982a1"); uncommitted changes add ".dirty". Outside a
# git checkout, the project's version alone.
#   version.sh SOURCE_DIR BASE_VERSION               prints the version
#   version.sh SOURCE_DIR BASE_VERSION --changelog   prints the build's Debian changelog entry
set -eu
src="$1"
base="$2"
maintainer="Tavra Shell developers <shell@tavra.example.com>"

if git -C "$src" rev-parse --verify -q HEAD >/dev/null 2>&1; then
    date="$(TZ=UTC git -C "$src" log -1 --format=%cd --date=format-local:%Y%m%d HEAD)"
    count="$(git -C "$src" rev-list --count HEAD)"
    hash="$(git -C "$src" rev-parse --short=8 HEAD)"
    version="$base+git$date.$count.$hash"
    if [ -n "$(git -C "$src" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
        version="$version.dirty"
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
