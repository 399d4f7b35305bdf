#!/usr/bin/env bash
# The sanitizer build and what runs in it: one clang build with AddressSanitizer +
# UndefinedBehaviorSanitizer holds the unit and bus tests, the UI tests of the riskiest pages and
# the libFuzzer targets of this folder; only those are built.
#
#   sanitize.sh build                      configure (once) and build them
#   sanitize.sh test [ctest args...]       the tests labelled "sanitize"
#   sanitize.sh replay [name [input...]]   every committed input of each target (or of one), once
#   sanitize.sh explore SECONDS            each target mutates its inputs for the seconds
#
# Environment: ROOT (the source tree), SANITIZE_BUILD (default ROOT/build-asan). The targets are
# the ones tests/fuzz/CMakeLists.txt declares, read from the list it writes into the build.
set -euo pipefail
ROOT="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
SANITIZE_BUILD="${SANITIZE_BUILD:-${TAVRA_SANITIZE_BUILD_DIR:-$ROOT/build-asan}}"
FUZZ_SRC="$ROOT/tests/fuzz"
# Replaying a committed input: generous, as the slowest seed takes well under a second even
# under the sanitizers on a loaded machine.
FUZZ_REPLAY_TIMEOUT=120
# Exploration gives one input this long before it counts as a timeout finding.
FUZZ_TIMEOUT="${TAVRA_FUZZ_TIMEOUT:-25}"

log() { printf '==> %s\n' "$*" >&2; }

build() {
    if [[ ! -f "$SANITIZE_BUILD/build.ninja" ]]; then
        CC=clang CXX=clang++ cmake -S "$ROOT" -B "$SANITIZE_BUILD" -G Ninja \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
            -DTAVRA_SANITIZE=ON
    fi
    cmake --build "$SANITIZE_BUILD" --parallel "$(nproc)" --target sanitize_tests fuzzers
}

sanitize_env() {
    export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1"
    # Leaks of the project's own code fail; the file lists the third-party ones that may not.
    export LSAN_OPTIONS="suppressions=$FUZZ_SRC/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # GLib's slice allocator would hide GVariant and GObject leaks from LeakSanitizer.
    export G_SLICE=always-malloc
}

run_tests() {
    sanitize_env
    export QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled:
    # Two lanes for the CPU-bound tests and one for the tour's check, which mostly waits.
    ctest --test-dir "$SANITIZE_BUILD" -L sanitize --no-tests=error --output-on-failure --parallel 3 "$@"
}

# The targets CMake declared (tavra_fuzzer() in CMakeLists.txt), as configured in the build.
FUZZERS=()
read_fuzzers() {
    local list="$SANITIZE_BUILD/tests/fuzz/fuzzers.txt"
    if [[ ! -s "$list" ]]; then
        log "no $list: the sanitizer build has no fuzz targets (clang's libFuzzer missing?)"
        exit 1
    fi
    mapfile -t FUZZERS < <(sed '/^$/d' "$list")
}

# The committed inputs of one target: its seed corpus and its past findings.
fuzz_inputs() {
    local dir
    for dir in "$FUZZ_SRC/corpus/$1" "$FUZZ_SRC/regressions/$1"; do
        [[ -d "$dir" ]] && find "$dir" -type f ! -name '.*' ! -name '*.md'
    done | sort
}

relpath() { realpath --relative-to="$ROOT" "$1" 2>/dev/null || echo "$1"; }

# What a CI log needs when a target fails on an input: which input, the report, how to run it.
fuzz_report() { # target input log
    local name="${1#fuzz_}" input="$2" log="$3"
    printf '\n==> FUZZ FAILURE: %s on %s\n' "$1" "$(relpath "$input")" >&2
    printf -- '---- last 40 lines of %s ----\n' "$(relpath "$log")" >&2
    tail -n 40 "$log" >&2
    printf -- '---- reproduce ----\n' >&2
    printf '  ./dev fuzz-replay %s %s\n' "$name" "$(relpath "$input")" >&2
    printf '  (the sanitizer build by hand: ASAN_OPTIONS=%s LSAN_OPTIONS=%s UBSAN_OPTIONS=%s G_SLICE=%s %s -timeout=%s %s)\n' \
        "$ASAN_OPTIONS" "$LSAN_OPTIONS" "$UBSAN_OPTIONS" "$G_SLICE" \
        "$(relpath "$SANITIZE_BUILD/tests/fuzz/$1")" "$FUZZ_REPLAY_TIMEOUT" "$(relpath "$input")" >&2
}

# Runs the committed inputs of each target (or of the one named, or only the inputs given)
# once, under the sanitizers. Deterministic: no mutation, no time limit but a per-input one.
# Fails on any input that fails, naming it.
replay() { # [name [input...]]
    local f name bin log one input failed=0 count matched=0
    local only="${1:-}"
    only="${only#fuzz_}"
    local -a inputs
    [[ -z "$only" ]] || shift
    read_fuzzers
    sanitize_env
    mkdir -p "$SANITIZE_BUILD/fuzz"
    for f in "${FUZZERS[@]}"; do
        name="${f#fuzz_}"
        [[ -z "$only" || "$only" == "$name" ]] || continue
        matched=1
        bin="$SANITIZE_BUILD/tests/fuzz/$f"
        if (($# > 0)); then
            inputs=("$@")
        else
            mapfile -t inputs < <(fuzz_inputs "$name")
        fi
        if ((${#inputs[@]} == 0)); then
            log "fuzz replay $name: no committed input (add seeds to tests/fuzz/corpus/$name/)"
            failed=1
            continue
        fi
        log="$SANITIZE_BUILD/fuzz/$name-replay.log"
        # One process for all inputs first (fast); on failure each input on its own, to name it.
        if "$bin" -timeout="$FUZZ_REPLAY_TIMEOUT" "${inputs[@]}" >"$log" 2>&1; then
            printf '==> fuzz replay %-13s %3d inputs passed\n' "$name" "${#inputs[@]}" >&2
            continue
        fi
        failed=1
        count=0
        for input in "${inputs[@]}"; do
            one="$SANITIZE_BUILD/fuzz/$name-replay-$(basename "$input").log"
            if ! "$bin" -timeout="$FUZZ_REPLAY_TIMEOUT" "$input" >"$one" 2>&1; then
                fuzz_report "$f" "$input" "$one"
                count=$((count + 1))
            fi
        done
        if ((count == 0)); then
            # Only together: an input leaves state behind that breaks a later one.
            fuzz_report "$f" "${inputs[*]}" "$log"
            count=1
        fi
        printf '==> fuzz replay %-13s %d of %d inputs FAILED\n' "$name" "$count" "${#inputs[@]}" >&2
    done
    if ((!matched)); then
        log "no fuzz target $only (targets: ${FUZZERS[*]})"
        return 2
    fi
    if ((failed)); then
        log "fuzz replay failed: see the reports above"
        return 1
    fi
}

# Exploration: every target mutates its committed inputs for the given seconds. New inputs go to
# the build folder; a finding (crash, leak, timeout, out of memory) is reported like a replay
# failure, and is kept in build-asan/fuzz/<name>/findings/ for a developer to commit under
# tests/fuzz/regressions/<name>/ once it is fixed.
explore() { # seconds
    local seconds="$1" f name out log execs started took finding failed=0
    local -a before found
    read_fuzzers
    sanitize_env
    for f in "${FUZZERS[@]}"; do
        name="${f#fuzz_}"
        out="$SANITIZE_BUILD/fuzz/$name"
        log="$out.log"
        mkdir -p "$out/corpus" "$out/findings"
        mapfile -t before < <(ls "$out/findings")
        started=$SECONDS
        "$SANITIZE_BUILD/tests/fuzz/$f" -max_total_time="$seconds" -timeout="$FUZZ_TIMEOUT" \
            -print_final_stats=1 -artifact_prefix="$out/findings/" \
            "$out/corpus" "$FUZZ_SRC/corpus/$name" >"$log" 2>&1 || failed=1
        took=$((SECONDS - started))
        execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
        mapfile -t found < <(ls "$out/findings" | grep -vxF -f <(printf '%s\n' "${before[@]}" "") |
            sed "s|^|$out/findings/|")
        printf '==> fuzz %-13s %8s executions in %ss, %s new findings\n' "$name" "${execs:-?}" \
            "$took" "${#found[@]}" >&2
        for finding in "${found[@]}"; do
            fuzz_report "$f" "$finding" "$log"
            printf '  to keep it: cp %s tests/fuzz/regressions/%s/\n' "$(relpath "$finding")" \
                "$name" >&2
        done
    done
    if ((failed)); then
        log "a fuzzer stopped on a finding; see the reports above"
        return 1
    fi
}

case "${1:-}" in
build) build ;;
test) shift; run_tests "$@" ;;
replay) shift; replay "$@" ;;
explore) explore "${2:?explore needs the seconds per target}" ;;
*)
    echo "usage: sanitize.sh build | test [ctest args] | replay [name [input...]] | explore SECONDS" >&2
    exit 2
    ;;
esac
