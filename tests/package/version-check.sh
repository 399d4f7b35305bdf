#!/usr/bin/env bash
# The package versions of builds made on different machines: every build machine and CI clones
# with --depth 1, so the version must order two commits by what a shallow clone of each knows.
# Commits of one day, one second apart, with fixed dates and names (so fixed hashes, the later
# one's below the earlier one's). Also: uncommitted changes are refused unless a developer's
# package is asked for, and that one sorts below the clean build of its commit.
#   version-check.sh VERSION_SCRIPT BASE_VERSION
set -euo pipefail
script="$1"
base="$2"

fail() {
    printf 'package test FAILED: version: %s\n' "$*" >&2
    exit 1
}
work="$(mktemp -d /tmp/tavra-version.XXXXXX)"
trap 'rm -rf "$work"' EXIT
repo="$work/origin"
git init -q "$repo"
commit() { # message date
    GIT_AUTHOR_DATE="$2" GIT_COMMITTER_DATE="$2" git -C "$repo" -c user.name=t \
        -c user.email=t@example.com commit -q --allow-empty -m "$1"
}
shallow_version() { # directory
    rm -rf "$1"
    git clone -q --depth 1 "file://$repo" "$1"
    [[ "$(git -C "$1" rev-list --count HEAD)" == 1 ]] || fail "the clone of $1 is not shallow"
    TAVRA_DEVELOPER_BUILD=0 "$script" "$1" "$base"
}

commit one "2026-12-15T09:15:00+01:00"
first="$(shallow_version "$work/first")"
# The same day, one second later, on a machine in another zone.
commit "the fix" "2026-12-15T10:15:01+02:00"
second="$(shallow_version "$work/second")"
dpkg --compare-versions "$second" gt "$first" ||
    fail "on shallow clones, the later commit's version $second does not follow $first"
dpkg --compare-versions "$first" gt "$base" || fail "a commit's version $first does not follow $base"
[[ "$first" == *20261215.081500* ]] || fail "$first does not carry the commit's time in UTC"

# Uncommitted changes: no package, and a message that says what to do.
clone="$work/second"
echo change >"$clone/tracked"
git -C "$clone" add tracked
if TAVRA_DEVELOPER_BUILD=0 "$script" "$clone" "$base" >"$work/out" 2>"$work/err"; then
    fail "a tree with uncommitted changes got the version $(cat "$work/out")"
fi
grep -q -- '--developer' "$work/err" || fail "the refusal does not say what to do: $(cat "$work/err")"
developer="$(TAVRA_DEVELOPER_BUILD=1 "$script" "$clone" "$base")"
dpkg --compare-versions "$developer" lt "$second" ||
    fail "the developer's package $developer does not sort below its commit's $second"
dpkg --compare-versions "$developer" gt "$first" ||
    fail "the developer's package $developer does not sort above the previous commit's $first"
echo "versions on shallow clones: $first < $second; uncommitted changes refused, a developer's" \
    "package $developer sorts between them" >&2
