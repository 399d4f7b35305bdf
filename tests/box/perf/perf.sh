#!/bin/bash
# In the guest, as root: the shell and its baselines started by the shell's own unit (a runtime
# drop-in replacing only ExecStart, or adding only the probe's variable), one after the other.
#   perf.sh startup N [NAME=LINE...]   exec to first frame and start job to first frame, N rounds
#                       of each; every NAME=LINE adds the shell with that drop-in line (an experiment)
#   perf.sh pulse S     CPU over S seconds: the minimal pulse, the home screen in two states, idle
#   perf.sh boot-minimal | boot-shell   what the unit starts at the next boot: the minimal window
#                       with libnm in the shell's place (a drop-in on the disk), or the shell
#   perf.sh boot-ready  this boot's READY=1 of the unit, ms since the kernel started
set -u
unit=tavra-shell.service
dropin=/run/systemd/system/$unit.d
bench=/usr/local/lib/tavra-bench
state=/var/lib/tavra-shell/shared_preferences.json
mkdir -p "$bench" "$dropin"
install -m 0755 /mnt/box/bench_minimal_window /mnt/box/bench_minimal_nm_window "$bench/"
boot_dropin=/etc/systemd/system/$unit.d/zz-bench-boot.conf
# The platform the shell chooses for the box's panel (a KMS display without a GPU).
minimal_env='Environment=QT_QPA_PLATFORM=linuxfb QT_QPA_FB_DRM=1'

with() { # drop-in lines...: the unit restarted with them (and no restart of its own)
    systemctl stop "$unit"
    # What the last start set going (NetworkManager's permission checks, timedated) settles
    # first, so it does not fall on the next program's start.
    sleep 3
    printf '%s\n' '[Service]' 'Restart=no' "$@" >"$dropin/zz-bench.conf"
    systemctl daemon-reload
    systemctl reset-failed "$unit" 2>/dev/null
    systemctl start --no-block "$unit"
}
prefs() { # JSON members: the schedule file the shell reads
    printf '{%s}' "$1" >"$state" && chown tavra:tavra "$state" && chmod 600 "$state"
}
mono() { systemctl show -p "$1" --value "$unit"; }

first_frame() { # the running probe's: exec to first frame, start job to first frame, exec to
    # READY=1 (ms; 0 for a program that sends none); then its start-up phases, ms after the exec
    local id line t exec ready
    for _ in $(seq 1 600); do
        id="$(mono InvocationID)"
        line="$(journalctl -o short-monotonic --no-pager _SYSTEMD_INVOCATION_ID="$id" | grep -m1 'first-frame')"
        [ -n "$line" ] && journalctl --no-pager -o cat _SYSTEMD_INVOCATION_ID="$id" | grep -q vmhwm && break
        sleep 0.1
    done
    [ -n "$line" ] || { echo "no first frame"; return 1; }
    t="$(echo "$line" | sed 's/^\[ *\([0-9]*\)\.\([0-9]*\)\].*/\1\2/')"
    exec="$(mono ExecMainStartTimestampMonotonic)"
    ready="$(mono ActiveEnterTimestampMonotonic)"
    [ "$ready" -gt "$exec" ] && ready=$(((ready - exec) / 1000)) || ready=0
    printf '%d %d %d' $(((t - exec) / 1000)) $(((t - $(mono InactiveExitTimestampMonotonic)) / 1000)) "$ready"
    # "phase NAME MONOTONIC-US" lines, as ms after the exec
    journalctl --no-pager -o cat _SYSTEMD_INVOCATION_ID="$id" |
        awk -v exec="$exec" '$1 == "phase" { printf " %s=%d", $2, ($3 - exec) / 1000 }'
    echo
}

cpu() { # seconds: % of a core the unit's processes took over them, after a settle
    sleep 8
    local a b
    a="$(mono CPUUsageNSec)"
    sleep "$1"
    b="$(mono CPUUsageNSec)"
    echo "$(((b - a) / 100000 / $1))" # hundredths of a percent of a core
}

case "$1" in
startup)
    prefs ''
    rounds="$2"
    shift 2
    for round in $(seq 1 "$rounds"); do
        with 'ExecStart=' "ExecStart=$bench/bench_minimal_window" "$minimal_env"
        echo "minimal $(first_frame)"
        with 'ExecStart=' "ExecStart=$bench/bench_minimal_nm_window" "$minimal_env"
        echo "minimal-nm $(first_frame)"
        with 'Environment=TAVRA_BENCH_FIRST_FRAME=1'
        echo "shell $(first_frame)"
        for variant in "$@"; do
            with 'Environment=TAVRA_BENCH_FIRST_FRAME=1' "${variant#*=}"
            echo "${variant%%=*} $(first_frame)"
        done
    done
    ;;
pulse)
    now="$(date +%s%3N)"
    due=$((now - 60000))
    with 'ExecStart=' "ExecStart=$bench/bench_minimal_window --pulse" "$minimal_env"
    echo "minimal-pulse $(cpu "$2")"
    prefs "\"survey_at\":$due,\"measure_weight_at\":$due"
    with
    echo "two-buttons $(cpu "$2")"
    prefs "\"survey_at\":$due,\"measure_weight_at\":$due,\"protocol_till\":0"
    with
    echo "three-buttons $(cpu "$2")"
    prefs ''
    with
    echo "idle $(cpu "$2")"
    ;;
boot-minimal)
    mkdir -p "$(dirname "$boot_dropin")"
    printf '%s\n' '[Service]' 'ExecStart=' "ExecStart=$bench/bench_minimal_nm_window --stay" \
        "$minimal_env" >"$boot_dropin"
    sync
    exit 0
    ;;
boot-shell)
    rm -f "$boot_dropin"
    sync
    exit 0
    ;;
boot-ready)
    for _ in $(seq 1 600); do
        [ "$(mono ActiveState)" = active ] && break
        sleep 0.1
    done
    echo "ready $(($(mono ActiveEnterTimestampMonotonic) / 1000)) $(mono ExecStart | grep -o 'path=[^ ;]*')" \
        "start-job=$(($(mono InactiveExitTimestampMonotonic) / 1000))" \
        "exec=$(($(mono ExecMainStartTimestampMonotonic) / 1000)) restarts=$(mono NRestarts)"
    exit 0
    ;;
esac
systemctl stop "$unit"
rm -f "$dropin/zz-bench.conf"
systemctl daemon-reload
prefs ''
systemctl start --no-block "$unit"
