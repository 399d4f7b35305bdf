#!/usr/bin/env bash
# Fails on a C++ file that clang-format (the repo's .clang-format) would change, and names it with
# the command that mends it. Tracked files only: build folders and generated code are not ours.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find src tests tools -name '*.cpp' -o -name '*.h' | sort)
fi
bad=()
for f in "${files[@]}"; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if ((${#bad[@]})); then
    printf '==> not formatted as .clang-format says (%d files):\n' "${#bad[@]}" >&2
    printf '      %s\n' "${bad[@]}" >&2
    printf '==> mend with: clang-format -i %s\n' "${bad[*]}" >&2
    exit 1
fi
printf '==> %d C++ files formatted as .clang-format says\n' "${#files[@]}" >&2
