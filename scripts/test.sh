#!/usr/bin/env bash
# Sets everything up and runs all tests: a Release build (what users build),
# the Windows build under Wine, then a build with AddressSanitizer and
# UndefinedBehaviorSanitizer. All treat compiler warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DTRAVOXA_WERROR=ON
(cd build-release && ctest --output-on-failure -j "$(nproc)")

# The Windows programs, cross-built with MinGW-w64 and tested under Wine
# (installs what that needs); compared with the Release build above.
TRAVOXA_LINUX_BUILD=build-release scripts/test-windows.sh build-windows

# The sanitizer build leaves out the window and the benchmarks: Qt's own
# libraries are not instrumented, and the benchmarks are measured, not tested.
scripts/build.sh build-asan -DTRAVOXA_SANITIZE=ON -DTRAVOXA_BUILD_APP=OFF -DTRAVOXA_BUILD_BENCH=OFF \
  -DTRAVOXA_WERROR=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$(nproc)" -LE slow)
