#!/usr/bin/env bash
# Wi-Fi page benchmarks, three runs, each with its baseline measured in the same run:
# - bus method calls the shell sends to NetworkManager in 60 s, by member, with the page open
#   (baseline: the same window without the page);
# - CPU of the process over those 60 s (ratio page / no page);
# - open to first frame of the page, median over 20 openings (baseline: an empty page);
# - a wrong key to the re-entry sheet on screen at the stand-in's real timing, median over 10
#   (baseline: the same join to NetworkManager's need-auth).
# Sixty access points whose strengths drift at every scan, as on a device.
set -euo pipefail
export QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: TAVRA_SHELL_CONFIG=/nonexistent
BENCH="$BUILD/tests/bench/tavra-wifi-bench"
SECS="${WIFI_BENCH_SECS:-60}"
RUNS="${WIFI_BENCH_RUNS:-3}"

one_run() {
    local out
    out="$(mktemp -d)"
    "$BENCH" setup
    dbus-monitor --system --profile "type='method_call',destination='org.freedesktop.NetworkManager'" \
        >"$out/none.log" 2>/dev/null &
    local mon=$!
    local cpu_none
    cpu_none="$("$BENCH" hold none "$SECS")"
    kill "$mon"
    dbus-monitor --system --profile "type='method_call',destination='org.freedesktop.NetworkManager'" \
        >"$out/page.log" 2>/dev/null &
    mon=$!
    local cpu_page
    cpu_page="$("$BENCH" hold page "$SECS")"
    kill "$mon"
    wait 2>/dev/null || true
    echo "  method calls to NetworkManager in ${SECS} s, by member (page open | baseline without page):"
    for member in $(awk '$1=="mc" {print $NF}' "$out/page.log" "$out/none.log" | sort -u); do
        printf '    %-20s %5d | %d\n' "$member" \
            "$(awk -v m="$member" '$1=="mc" && $NF==m' "$out/page.log" | wc -l)" \
            "$(awk -v m="$member" '$1=="mc" && $NF==m' "$out/none.log" | wc -l)"
    done
    local gets
    gets="$(awk '$1=="mc" && ($NF=="Get" || $NF=="GetAll")' "$out/page.log" | wc -l)"
    local settings
    # Less what libnm itself reads at start (the baseline's count).
    settings="$(( $(awk '$1=="mc" && $NF=="GetSettings"' "$out/page.log" | wc -l) - $(awk '$1=="mc" && $NF=="GetSettings"' "$out/none.log" | wc -l) ))"
    # 4 stored profiles, one refresh each 1.5 s.
    awk -v g="$gets" -v s="$settings" -v secs="$SECS" 'BEGIN {
        printf "  property Get/GetAll: %d; GetSettings per profile per refresh: %.2f (target 1)\n", g, s / 4 / (secs / 1.5) }'
    awk -v a="$cpu_page" -v b="$cpu_none" -v secs="$SECS" 'BEGIN {
        printf "  CPU: page %.2f%% of a core, baseline %.2f%%, ratio %.2f\n", 100 * a / secs, 100 * b / secs, (b > 0 ? a / b : 0) }'
    "$BENCH" latency 20 | sed 's/^/  /'
    "$BENCH" reentry 10 | sed 's/^/  /'
    rm -rf "$out"
}

for run in $(seq 1 "$RUNS"); do
    echo "wifi run $run:"
    "$ROOT/tools/standins/standins.py" --no-logind -- bash -c "$(declare -f one_run); BENCH='$BENCH' SECS='$SECS' one_run"
done
