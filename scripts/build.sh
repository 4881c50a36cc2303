#!/usr/bin/env bash
# build.sh DIR [cmake options...] [-- TARGET...]: configures and builds travoxa
# into DIR. A new DIR is a RelWithDebInfo build unless the options say
# otherwise; options given for an existing DIR are applied to it. Builds the
# targets named after "--", or everything when none are named.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
options=()
targets=()
while (($#)); do
  if [ "$1" = -- ]; then
    shift
    targets=("$@")
    break
  fi
  options+=("$1")
  shift
done
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
elif ((${#options[@]})); then
  cmake -S . -B "$dir" "${options[@]}" >/dev/null
fi
if ((${#targets[@]})); then
  cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
else
  cmake --build "$dir" -j "$(nproc)"
fi
