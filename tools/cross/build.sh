#!/usr/bin/env bash
# The target's build for another architecture (./dev build --arch arm64), and the build machine's
# simulated device that its tests start (a stand-in, like the Python ones: only the code under
# test runs under emulation). The target's libraries are Debian's ":<arch>" packages beside the
# build machine's own (multiarch); Qt's code generators stay native.
#
# Environment: ROOT, BUILD (the target's build folder), NATIVE_BUILD, ARCH, BUILD_TYPE.
set -euo pipefail
if [[ ! -f "$NATIVE_BUILD/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$NATIVE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE"
fi
cmake --build "$NATIVE_BUILD" --parallel "$(nproc)" --target tavra-devsim
if [[ ! -f "$BUILD/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/$ARCH.cmake" \
        -DTAVRA_DEVSIM_PROGRAM="$NATIVE_BUILD/tools/devsim/tavra-devsim"
fi
cmake --build "$BUILD" --parallel "$(nproc)"
