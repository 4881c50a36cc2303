#!/usr/bin/env bash
# install_test.sh BUILD_DIR: installs the build into a temporary prefix and checks
# that the programs, the desktop entry and both address-book templates arrive, the
# templates beside the programs, where the programs look for them.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
expect() {
  if [ ! -e "$prefix/$1" ]; then
    echo "not installed: $1"
    status=1
  fi
}
expect bin/travoxa
expect bin/travoxa-cli
expect share/applications/travoxa.desktop
for template in travoxa.adr travoxa1.adr; do
  for file in GEO00001.mdb KEY00001.mdb KEYTAB.INI; do
    expect "bin/$template/$file"
  done
done
# A file manager's "Open with" hands the chosen files to the program.
grep -qx 'Exec=travoxa %F' "$prefix/share/applications/travoxa.desktop" || {
  echo "the desktop entry does not start travoxa with the chosen files"
  status=1
}
exit $status
