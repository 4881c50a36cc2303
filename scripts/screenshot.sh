#!/usr/bin/env bash
# screenshot.sh [OUT.png] [--after-start]: builds the window and saves a picture of
# it, taken on a virtual X server (Xvfb), to OUT.png (default docs/window.png).
# As root it runs in a private mount namespace with an empty /tmp, so that the
# folder tree shows only the example folders the picture is about.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/window.png}")
shift || true
mkdir -p "$(dirname "$out")"
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j 2 --target travoxa-screenshot
tool=$(realpath build/tests/app/travoxa-screenshot)
# The picture is made inside the build folder, which the private /tmp does not hide.
shot=$(realpath build)/window-screenshot.png
rm -f "$shot"
run=(env QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$tool" "$shot" "$@")
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  unshare --mount --propagation private \
    sh -c 'mount -t tmpfs tmpfs /tmp && exec "$@"' sh "${run[@]}"
else
  "${run[@]}"
fi
mv "$shot" "$out"
echo "screenshot: $out"
