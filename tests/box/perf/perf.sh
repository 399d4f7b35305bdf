#!/bin/bash
# In the guest, as root: the shell and its baselines started by the shell's own unit (a runtime
# drop-in replacing only ExecStart, or adding only the probe's variable), one after the other.
#   perf.sh startup N   exec to first frame and start job to first frame, N rounds of each
#   perf.sh pulse S     CPU over S seconds: the minimal pulse, the home screen in two states, idle
set -u
unit=tavra-shell.service
dropin=/run/systemd/system/$unit.d
bench=/usr/local/lib/tavra-bench
state=/var/lib/tavra-shell/shared_preferences.json
mkdir -p "$bench" "$dropin"
install -m 0755 /mnt/box/bench_minimal_window "$bench/"
# The platform the shell chooses for the box's panel (a KMS display without a GPU).
minimal_env='Environment=QT_QPA_PLATFORM=linuxfb QT_QPA_FB_DRM=1'

with() { # drop-in lines...: the unit restarted with them (and no restart of its own)
    systemctl stop "$unit"
    printf '%s\n' '[Service]' 'Restart=no' "$@" >"$dropin/zz-bench.conf"
    systemctl daemon-reload
    systemctl reset-failed "$unit" 2>/dev/null
    systemctl start --no-block "$unit"
}
prefs() { # JSON members: the schedule file the shell reads
    printf '{%s}' "$1" >"$state" && chown tavra:tavra "$state" && chmod 600 "$state"
}
mono() { systemctl show -p "$1" --value "$unit"; }

first_frame() { # the running probe's: exec to first frame, start job to first frame (ms)
    local id line t
    for _ in $(seq 1 600); do
        id="$(mono InvocationID)"
        line="$(journalctl -o short-monotonic --no-pager _SYSTEMD_INVOCATION_ID="$id" | grep -m1 'first-frame')"
        [ -n "$line" ] && journalctl --no-pager -o cat _SYSTEMD_INVOCATION_ID="$id" | grep -q vmhwm && break
        sleep 0.1
    done
    [ -n "$line" ] || { echo "no first frame"; return 1; }
    t="$(echo "$line" | sed 's/^\[ *\([0-9]*\)\.\([0-9]*\)\].*/\1\2/')"
    echo "$(((t - $(mono ExecMainStartTimestampMonotonic)) / 1000)) $(((t - $(mono InactiveExitTimestampMonotonic)) / 1000))"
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
    for round in $(seq 1 "$2"); do
        with 'ExecStart=' "ExecStart=$bench/bench_minimal_window" "$minimal_env"
        echo "minimal $(first_frame)"
        with 'Environment=TAVRA_BENCH_FIRST_FRAME=1'
        echo "shell $(first_frame)"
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
esac
systemctl stop "$unit"
rm -f "$dropin/zz-bench.conf"
systemctl daemon-reload
prefs ''
systemctl start --no-block "$unit"
