#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures and builds travoxa into DIR. A new
# DIR is a RelWithDebInfo build unless the options say otherwise; options given
# for an existing DIR are applied to it.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
elif [ $# -gt 0 ]; then
  cmake -S . -B "$dir" "$@" >/dev/null
fi
cmake --build "$dir" -j "$(nproc)"
