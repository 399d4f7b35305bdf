# shellcheck shell=bash
# The test chain's stages, sourced by ./dev: each stage is run and timed; the times are printed
# when the chain ends, whether it passed or not (print_stage_times as the EXIT trap).
STAGE_NAMES=()
STAGE_SECONDS=()
STAGE_CURRENT=""
STAGE_STARTED=0

stage() { # name command...
    STAGE_CURRENT="$1"
    STAGE_STARTED=$SECONDS
    log "stage: $1"
    shift
    "$@"
    STAGE_NAMES+=("$STAGE_CURRENT")
    STAGE_SECONDS+=($((SECONDS - STAGE_STARTED)))
    STAGE_CURRENT=""
}

print_stage_times() {
    local rc=$? i total=0
    printf '==> stage times:\n' >&2
    for i in "${!STAGE_NAMES[@]}"; do
        printf '      %-24s %3d:%02d\n' "${STAGE_NAMES[$i]}" $((STAGE_SECONDS[i] / 60)) \
            $((STAGE_SECONDS[i] % 60)) >&2
        total=$((total + STAGE_SECONDS[i]))
    done
    if [[ -n "$STAGE_CURRENT" ]]; then
        i=$((SECONDS - STAGE_STARTED))
        printf '      %-24s %3d:%02d  FAILED\n' "$STAGE_CURRENT" $((i / 60)) $((i % 60)) >&2
        total=$((total + i))
    fi
    printf '      %-24s %3d:%02d  (%s)\n' total $((total / 60)) $((total % 60)) \
        "$( ((rc == 0)) && echo passed || echo "failed, exit status $rc")" >&2
    return "$rc"
}
