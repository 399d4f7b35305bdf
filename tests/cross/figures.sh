# Figures of a cross build, each against the build machine's own in the same run (three runs by
# default, BENCH_RUNS):
# - the build of what the package ships (tavra-shell, tavra-check-assets; BENCH_TARGETS) in a
#   fresh folder, from clean (nothing taken from ccache) and with a warm cache;
# - the size of the .deb (when both packages are there: ./dev package and ./dev package --arch);
# - start to first frame of the target's shell under user-mode emulation.
# Environment: ROOT, BUILD (the cross build), NATIVE_BUILD, ARCH, QEMU, BUILD_TYPE.
set -euo pipefail
runs="${BENCH_RUNS:-3}"
read -ra targets <<<"${BENCH_TARGETS:-tavra-shell tavra-check-assets}"
work="$BUILD/bench-builds"
toolchain="$ROOT/cmake/toolchains/$ARCH.cmake"

configure() { # folder [cmake args...]
    local dir="$1"
    shift
    rm -rf "$dir"
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DBUILD_TESTING=OFF "$@" >/dev/null
}

timed_build() { # folder [env...]: seconds of the build alone
    local dir="$1" start
    shift
    start="$(date +%s.%N)"
    env "$@" cmake --build "$dir" --parallel "$(nproc)" --target "${targets[@]}" >"$dir.log" 2>&1 || {
        tail -20 "$dir.log" >&2
        return 1
    }
    awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { printf "%.1f", a - b }' 
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "cross build ($ARCH) of ${targets[*]}, $runs runs, $(nproc) cores:"
for run in $(seq 1 "$runs"); do
    declare -A secs=()
    for kind in native cross; do
        args=()
        [[ $kind == cross ]] && args=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
        # From clean: every object compiled (and stored, so the next build finds it); then the
        # same in a fresh folder of the same path, from the cache.
        configure "$work/$kind" "${args[@]}"
        secs[$kind-clean]="$(timed_build "$work/$kind" CCACHE_RECACHE=1)"
        configure "$work/$kind" "${args[@]}"
        secs[$kind-warm]="$(timed_build "$work/$kind")"
    done
    printf '  run %d: from clean: native %.0f s, %s %.0f s (%sx); warm cache: native %.1f s, %s %.1f s (%sx)\n' \
        "$run" "${secs[native-clean]}" "$ARCH" "${secs[cross-clean]}" \
        "$(ratio "${secs[cross-clean]}" "${secs[native-clean]}")" \
        "${secs[native-warm]}" "$ARCH" "${secs[cross-warm]}" \
        "$(ratio "${secs[cross-warm]}" "${secs[native-warm]}")"
done
rm -rf "$work"

native_deb="$(ls "$NATIVE_BUILD"/package/tavra-shell_*.deb 2>/dev/null | head -1)"
cross_deb="$(ls "$BUILD"/package/tavra-shell_*_"$ARCH".deb 2>/dev/null | head -1)"
if [[ -n "$native_deb" && -n "$cross_deb" ]]; then
    n="$(stat -c %s "$native_deb")"
    c="$(stat -c %s "$cross_deb")"
    echo "package: $(basename "$native_deb") $n bytes, $(basename "$cross_deb") $c bytes ($(ratio "$c" "$n")x)"
else
    echo "package: sizes need both packages (./dev package and ./dev package --arch $ARCH)"
fi

QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: "$ROOT/tools/standins/standins.py" --demo \
    --devsim "$NATIVE_BUILD/tools/devsim/tavra-devsim" -- /usr/bin/python3 "$ROOT/tests/bench/first_frame.py" \
    --compare "$runs" -- "$NATIVE_BUILD/src/tavra-shell" -- "$QEMU" "$BUILD/src/tavra-shell"
