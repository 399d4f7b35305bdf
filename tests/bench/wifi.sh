#!/usr/bin/env bash
# Wi-Fi page benchmarks, three runs, each with its baseline measured in the same run. Sixty access
# points; NetworkManager's periodic scans are played by tests/bench/wifi_drift.py every
# WIFI_BENCH_SCAN_SECS (default 5) seconds: every strength moves by up to 3, then LastScan moves.
# - CPU over 60 s with the page open against the same window without the page: the shell, and
#   the rest of the system here (the bus daemon and the NetworkManager stand-in);
# - scan requests the shell sent after the first (the one on opening; nobody touches the page);
# - delegates the Available list created per scan while no access point came or went;
# - frame intervals that span a list update, with a small animation running (baseline: the same
#   intervals without the page, where only libnm takes the news);
# - method calls to NetworkManager by member; open to first frame; a wrong key to the re-entry
#   sheet on screen.
set -euo pipefail
export QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: TAVRA_SHELL_CONFIG=/nonexistent
BENCH="$BUILD/tests/bench/tavra-wifi-bench"
DRIFT="$ROOT/tests/bench/wifi_drift.py"
SECS="${WIFI_BENCH_SECS:-60}"
FRAME_SECS="${WIFI_BENCH_FRAME_SECS:-30}"
SCAN_SECS="${WIFI_BENCH_SCAN_SECS:-5}"
RUNS="${WIFI_BENCH_RUNS:-3}"

one_run() {
    local out run="$1"
    out="$(mktemp -d)"
    "$BENCH" setup
    pid_of() {
        dbus-send --system --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" | awk '{print $2}'
    }
    local bus nm
    bus="$(pid_of org.freedesktop.DBus)"
    nm="$(pid_of org.freedesktop.NetworkManager)"

    # hold page|none -> $out/<which>.hold (figures) and $out/<which>.log (method calls)
    hold() {
        dbus-monitor --system --profile \
            "type='method_call',destination='org.freedesktop.NetworkManager'" >"$out/$1.log" 2>/dev/null &
        local mon=$!
        /usr/bin/python3 "$DRIFT" "$((SECS + 2))" "$SCAN_SECS" "$run" "$out/$1.drift" &
        local drift=$!
        "$BENCH" hold "$1" "$SECS" "$bus" "$nm" >"$out/$1.hold"
        kill "$drift" "$mon" 2>/dev/null || true
        wait "$drift" "$mon" 2>/dev/null || true
        # The shell's calls only: the scan player's go out under its own name.
        awk -v d="$(cat "$out/$1.drift")" '$1=="mc" && $4!=d' "$out/$1.log" >"$out/$1.calls"
    }
    frames() {
        /usr/bin/python3 "$DRIFT" "$((FRAME_SECS + 2))" "$SCAN_SECS" "$run" &
        local drift=$!
        "$BENCH" frames "$1" "$FRAME_SECS" >"$out/$1.frames"
        kill "$drift" 2>/dev/null || true
        wait "$drift" 2>/dev/null || true
    }
    hold none
    hold page
    frames none
    frames page

    # "cpu SHELL BUS NM" and "scans S delegates D inserted I removed R moved M changed C"
    local shell_n bus_n nm_n shell_p bus_p nm_p
    read -r _ shell_n bus_n nm_n < <(head -1 "$out/none.hold")
    read -r _ shell_p bus_p nm_p < <(head -1 "$out/page.hold")
    local scans delegates inserted removed moved changed
    read -r _ scans _ delegates _ inserted _ removed _ moved _ changed < <(sed -n 2p "$out/page.hold")
    awk -v sp="$shell_p" -v sn="$shell_n" -v bp="$bus_p" -v bn="$bus_n" -v np="$nm_p" -v nn="$nm_n" \
        -v secs="$SECS" 'function pc(x) { return 100 * x / secs }
        function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "n/a" }
        BEGIN {
        printf "  CPU over %d s, %% of a core, page open | no page (ratio):\n", secs
        printf "    shell                   %6.2f | %6.2f  (%s)\n", pc(sp), pc(sn), ratio(sp, sn)
        printf "    bus daemon + stand-in   %6.2f | %6.2f  (%s)  [bus %.2f | %.2f, stand-in %.2f | %.2f]\n",
            pc(bp + np), pc(bn + nn), ratio(bp + np, bn + nn), pc(bp), pc(bn), pc(np), pc(nn)
        printf "    whole system            %6.2f | %6.2f  (%s)\n", pc(sp + bp + np), pc(sn + bn + nn),
            ratio(sp + bp + np, sn + bn + nn)
        }'
    local asked_page asked_none
    asked_page="$(awk '$1=="mc" && $NF=="RequestScan"' "$out/page.calls" | wc -l)"
    asked_none="$(awk '$1=="mc" && $NF=="RequestScan"' "$out/none.calls" | wc -l)"
    echo "  scan requests from the shell: ${asked_page} with the page | ${asked_none} without;" \
        "unasked after the first: $((asked_page > 0 ? asked_page - 1 : 0))"
    local steady steady_d crossed crossed_d
    read -r _ steady steady_d _ crossed crossed_d < <(sed -n 3p "$out/page.hold")
    awk -v s="$scans" -v d="$delegates" -v i="$inserted" -v r="$removed" -v m="$moved" -v c="$changed" \
        -v st="$steady" -v sd="$steady_d" -v cr="$crossed" -v cd="$crossed_d" '
        function per(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "n/a" }
        BEGIN {
        printf "  scans seen %d, access points came %d and went %d; delegates created %d, per scan %s\n", s, i, r, d, per(d, s)
        printf "    scans where no row crossed a bar: %d, delegates per scan %s; where one did (the list re-sorts): %d, per scan %s\n", st, per(sd, st), cr, per(cd, cr)
        printf "    model moves %d, row changes (bars) %d\n", m, c }'
    local fn fp
    read -r -a fn <"$out/none.frames"
    read -r -a fp <"$out/page.frames"
    # frames N median X during-updates N median X p90 X max X
    awk -v pn="${fp[3]}" -v nn="${fn[3]}" -v pu="${fp[5]}" -v nu="${fn[5]}" -v pm="${fp[7]}" -v nm="${fn[7]}" \
        -v p9="${fp[9]}" -v n9="${fn[9]}" -v px="${fp[11]}" -v nx="${fn[11]}" -v secs="$FRAME_SECS" 'BEGIN {
        printf "  frame intervals over %d s, page | no page (ratio): all, median %.1f | %.1f ms;", secs, pn, nn
        printf " spanning an update (%d | %d), median %.1f | %.1f ms (%.2f), p90 %.1f | %.1f ms, max %.1f | %.1f ms (%.2f)\n",
            pu, nu, pm, nm, (nm > 0 ? pm / nm : 0), p9, n9, px, nx, (nx > 0 ? px / nx : 0) }'
    echo "  method calls to NetworkManager in ${SECS} s, by member (page open | baseline without page):"
    for member in $(awk '{print $NF}' "$out/page.calls" "$out/none.calls" | sort -u); do
        printf '    %-20s %5d | %d\n' "$member" \
            "$(awk -v m="$member" '$NF==m' "$out/page.calls" | wc -l)" \
            "$(awk -v m="$member" '$NF==m' "$out/none.calls" | wc -l)"
    done
    "$BENCH" latency 20 | sed 's/^/  /'
    "$BENCH" reentry 10 | sed 's/^/  /'
    rm -rf "$out"
}

for run in $(seq 1 "$RUNS"); do
    echo "wifi run $run:"
    "$ROOT/tools/standins/standins.py" --no-logind -- bash -c "$(declare -f one_run); \
        BENCH='$BENCH' DRIFT='$DRIFT' SECS='$SECS' FRAME_SECS='$FRAME_SECS' SCAN_SECS='$SCAN_SECS' \
        one_run $run"
done
