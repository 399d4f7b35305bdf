#!/usr/bin/env bash
# qmllint over every QML module of a build (its own *_qmllint targets, with the build's import
# paths and resources). Fails on any warning not listed in tools/qmllint-accepted.txt; a listed
# one no longer seen is printed, so that the list only shrinks.
# Usage: tools/qmllint.sh [BUILD_DIR]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
ACCEPTED="$ROOT/tools/qmllint-accepted.txt"

# "<file relative to the checkout>: <message>": line numbers move with every edit.
# The targets fail on any warning; what counts is which ones. An error (a file qmllint cannot
# parse) counts as a new warning; a run that failed without a word from qmllint fails here.
output="$(cmake --build "$BUILD" --target all_qmllint -- -k 0 2>&1)" && rc=0 || rc=$?
seen="$(sed -nE "s#^(Warning|Error): $ROOT/([^:]+):[0-9]+:[0-9]+: (.*)#\2: \3#p" <<<"$output" | sort)"
if ((rc != 0)) && [[ -z "$seen" ]]; then
    printf '%s\nqmllint: the lint targets failed (exit status %d)\n' "$output" "$rc" >&2
    exit 1
fi
accepted="$(grep -v -e '^#' -e '^[[:space:]]*$' "$ACCEPTED" | sort)"

new="$(comm -23 <(printf '%s\n' "$seen" | sed '/^$/d') <(printf '%s\n' "$accepted"))"
gone="$(comm -13 <(printf '%s\n' "$seen" | sed '/^$/d') <(printf '%s\n' "$accepted"))"

if [[ -n "$gone" ]]; then
    printf 'qmllint: listed in %s but no longer seen (take them off the list):\n%s\n' \
        "${ACCEPTED#"$ROOT"/}" "$gone" >&2
fi
if [[ -n "$new" ]]; then
    printf 'qmllint: new warnings (fix them; only what the toolkit forces goes on the list):\n%s\n' \
        "$new" >&2
    exit 1
fi
printf 'qmllint: %d accepted warnings, none new\n' "$(printf '%s' "$seen" | grep -c . || true)" >&2
