#!/usr/bin/env bash
# Sets everything up and runs all tests: a Release build (what users build),
# the Windows build under Wine, then a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and one with ThreadSanitizer of the tests that
# run work on threads. All treat compiler warnings as errors and fail (not
# skip) the tests that need the shared fixtures when those are missing.
# Before building: the C++ files' formatting (clang-format) and, on the files
# this branch changes, clang-tidy (.clang-tidy: bugprone, performance).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# Every C++ file as .clang-format lays it out.
git ls-files '*.cc' '*.h' | xargs clang-format --dry-run --Werror

scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DTRAVOXA_WERROR=ON \
  -DTRAVOXA_REQUIRE_SHARED=ON

# clang-tidy on the .cc files changed since the branch left main (on main:
# since the commit before), with the Release build's compile commands.
base=HEAD~1
if git rev-parse --verify -q main >/dev/null && [ "$(git rev-parse HEAD)" != "$(git rev-parse main)" ]; then
  base=$(git merge-base HEAD main)
fi
# Only files this build compiles (not the Windows window's), and findings only
# in our own headers (not in the build folder's generated ones).
mapfile -t changed < <(git diff --name-only --diff-filter=d "$base" -- '*.cc' 2>/dev/null |
  while read -r f; do grep -qF "\"file\": \"$PWD/$f\"" build-release/compile_commands.json && echo "$f"; done || true)
if ((${#changed[@]})); then
  # GCC's own warning options in the compile commands are no finding.
  clang-tidy -p build-release --quiet --extra-arg=-Wno-unknown-warning-option \
    --header-filter="^$PWD/(ado|app|bench|cli|convert|edb|jet|platform|templates|tests|text|textsearch|tools)/" \
    "${changed[@]}"
fi

(cd build-release && ctest --output-on-failure -j "$(nproc)")

# The Windows programs, cross-built with MinGW-w64 and tested under Wine
# (installs what that needs); compared with the Release build above.
TRAVOXA_LINUX_BUILD=build-release scripts/test-windows.sh build-windows

# The sanitizer build leaves out the window and the benchmarks: Qt's own
# libraries are not instrumented, and the benchmarks are measured, not tested.
scripts/build.sh build-asan -DTRAVOXA_SANITIZE=ON -DTRAVOXA_BUILD_APP=OFF -DTRAVOXA_BUILD_BENCH=OFF \
  -DTRAVOXA_WERROR=ON -DTRAVOXA_REQUIRE_SHARED=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$(nproc)" -LE slow)

# ThreadSanitizer, only the targets whose tests use threads: the statement
# lanes (convert_test) and the conversion core, whose lanes run the engine,
# with concurrent conversions and a cancel from another thread (appcore_test).
scripts/build.sh build-tsan -DTRAVOXA_SANITIZE_THREAD=ON -DTRAVOXA_BUILD_APP=OFF \
  -DTRAVOXA_BUILD_BENCH=OFF -DTRAVOXA_WERROR=ON -DTRAVOXA_REQUIRE_SHARED=ON \
  -- convert_test appcore_test
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 \
  ctest --output-on-failure -j "$(nproc)" -R '^(StatementLanes|ConverterCoreTest)\.')
