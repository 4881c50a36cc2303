#!/usr/bin/env bash
# build-release.sh [OUT]: builds the release files into OUT (default dist):
# the Debian package (travoxa_<version>_<arch>.deb), the Windows setup program
# (travoxa-<version>-setup.exe) and a ZIP of the Windows programs for users
# without administrator rights (travoxa-<version>-windows-x64.zip). Installs
# what it needs (scripts/setup.sh --demo, scripts/build-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-dist}
version=$(sed -n 's/^project(travoxa VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Linux: the Debian package of a Release build.
scripts/setup.sh --demo
scripts/build.sh build-package -DCMAKE_BUILD_TYPE=Release -DTRAVOXA_BUILD_TESTS=OFF \
  -DTRAVOXA_BUILD_BENCH=OFF
(cd build-package && cpack -G DEB >/dev/null && cp travoxa_*.deb "$out/")

# Windows: the programs and the templates as installed, then the setup
# program and the ZIP made from them.
scripts/build-windows.sh build-windows-package -DTRAVOXA_BUILD_TESTS=OFF
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install build-windows-package --prefix "$stage/travoxa" >/dev/null
makensis -V2 -DVERSION="$version" -DSOURCE="$stage/travoxa" \
  -DOUTFILE="$out/travoxa-$version-setup.exe" packaging/windows/travoxa.nsi
rm -f "$out/travoxa-$version-windows-x64.zip"
(cd "$stage" && zip -qr -X "$out/travoxa-$version-windows-x64.zip" travoxa)
ls -l "$out"
