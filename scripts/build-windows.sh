#!/usr/bin/env bash
# build-windows.sh [DIR] [cmake options...] [-- TARGET...]: cross-builds travoxa
# for 64-bit Windows into DIR (default build-windows) with Debian's MinGW-w64,
# after installing what that needs on a Debian 12 machine: the cross compiler
# (POSIX threads), zlib and GoogleTest's sources for the target, Wine to run
# the template maker and the tests, NSIS and zip for the release files.
# Builds the named targets, or the command line and the templates. The
# programs are linked statically: no DLL of the compiler's run-time may be
# needed, which is checked here.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build ccache
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev googletest
  wine wine64 nsis zip
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "build-windows: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

dir=build-windows
if (($#)) && [ "$1" != -- ] && [[ $1 != -* ]]; then
  dir=$1
  shift
fi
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
((${#targets[@]})) || targets=(travoxa-cli travoxa travoxa_templates)

if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTRAVOXA_BUILD_BENCH=OFF \
    -DTRAVOXA_WERROR=ON "${options[@]}" >/dev/null
elif ((${#options[@]})); then
  cmake -S . -B "$dir" "${options[@]}" >/dev/null
fi
# A build configured before the window was part of it (TRAVOXA_BUILD_APP=OFF)
# gets it when travoxa.exe is asked for.
if [[ " ${targets[*]} " == *" travoxa "* ]] &&
  grep -q '^TRAVOXA_BUILD_APP:BOOL=OFF' "$dir/CMakeCache.txt"; then
  cmake -S . -B "$dir" -DTRAVOXA_BUILD_APP=ON >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"

# Only system DLLs: the compiler's run-time is inside the programs.
for exe in "$dir"/cli/*.exe "$dir"/app/win32/*.exe; do
  [ -f "$exe" ] || continue
  if x86_64-w64-mingw32-objdump -p "$exe" | grep -i -E 'DLL Name: *(libstdc|libgcc|libwinpthread)'; then
    echo "build-windows: $exe needs a DLL of the compiler's run-time" >&2
    exit 1
  fi
done
