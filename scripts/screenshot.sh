#!/usr/bin/env bash
# screenshot.sh [DIR]: builds the window and saves two pictures of it into DIR
# (default docs/), each taken on a virtual X server (Xvfb) right after a
# conversion, with the result message on top:
#   window.png         the window and the message on a 1280x1024 screen;
#   window-scale2.png  the whole 1280x900 screen with the desktop scaled to 2
#                      (QT_SCALE_FACTOR=2): the window fits.
# As root it runs in a private mount namespace with an empty /tmp and /home,
# so that the folder trees show a geocacher's home folder /home/geocacher
# (with the route planner under ~/.wine) and nothing else of this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs}")
mkdir -p "$out"
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j 2 --target travoxa-screenshot
tool=$(realpath build/tests/app/travoxa-screenshot)
# The pictures are made inside the build folder, which the private /tmp does not hide.
shots=$(realpath build)

# shoot SCREEN NAME [VAR=VALUE ...] -- [TOOL OPTIONS]: one picture.
shoot() {
  local screen=$1 name=$2
  shift 2
  local env=()
  while [ "$1" != "--" ]; do
    env+=("$1")
    shift
  done
  shift
  local shot="$shots/$name"
  rm -f "$shot"
  local run=(env QT_QPA_PLATFORM=xcb "${env[@]}" xvfb-run -a -s "-screen 0 ${screen}x24"
    "$tool" "$shot" "$@")
  if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
    unshare --mount --propagation private \
      sh -c 'mount -t tmpfs tmpfs /tmp && mount -t tmpfs tmpfs /home && exec "$@"' sh \
      env TRAVOXA_SCREENSHOT_HOME=/home/geocacher "${run[@]}"
  else
    "${run[@]}"
  fi
  mv "$shot" "$out/$name"
  echo "screenshot: $out/$name"
}

shoot 1280x1024 window.png -- --result
shoot 1280x900 window-scale2.png QT_SCALE_FACTOR=2 -- --result --whole-screen
