#!/usr/bin/env bash
# run-qtest.sh PROGRAM [ARGS...]: runs one Qt Test program for ctest. Qt Test exits 0 when a
# case skips, so a skip would read as a pass: a run that passed but skipped exits 77, which ctest
# shows as "Skipped". Where every test must run (TAVRA_NO_SKIPS=1, set by ./dev test on the CI
# machine: root, no display) a skip fails instead. Any other status passes through unchanged.
set -uo pipefail
log="$(mktemp /tmp/tavra-qtest.XXXXXX)"
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
((rc == 0)) || exit "$rc"
grep -qE '^Totals: [0-9]+ passed, 0 failed, [1-9][0-9]* skipped' "$log" || exit 0
if [[ "${TAVRA_NO_SKIPS:-}" == 1 ]]; then
    printf 'FAIL!  : skipped on a machine that must run every case (root, no display):\n' >&2
    grep '^SKIP ' "$log" >&2
    exit 1
fi
exit 77
