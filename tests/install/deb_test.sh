#!/usr/bin/env bash
# deb_test.sh BUILD_DIR SOURCE_DIR VERSION CPACK: makes the Debian package of the
# build with cpack and checks it with dpkg-deb: its name and version, that it
# depends on runtime libraries only (Qt 6 Widgets, unixODBC, the C and C++
# runtime: no -dev package, no test tool), that it holds exactly the files of
# installed_files.txt below /usr with stripped programs, that lintian finds no
# error or warning in it, and that the travoxa-cli unpacked from it converts
# the bundled example.
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
version=$3
cpack=$4
here=$source/tests/install
# shellcheck source=tests/install/checks.sh
. "$here/checks.sh"
for tool in dpkg-deb dpkg-shlibdeps readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (a Debian system with dpkg-dev and binutils makes the package)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.txt" 2>&1; then
  cat "$work/cpack.txt"
  echo "FAIL: cpack could not make the package"
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work/out/travoxa_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  echo "FAIL: no $(basename "$deb"); cpack made: $(ls "$work/out")"
  exit 1
fi

[ "$(dpkg-deb -f "$deb" Package)" = travoxa ] || fail "the package is not named travoxa"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package version is not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "the package is not for $arch"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',|' '\n' <<<"$depends" | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' || true)
for name in $names; do
  case $name in
    libc6 | libgcc-s1 | libstdc++6 | libodbc[0-9]* | libltdl7 | libqt6core6 | libqt6gui6 | libqt6widgets6) ;;
    *) fail "the package depends on $name, which is not a runtime library of travoxa" ;;
  esac
done
grep -qx libqt6widgets6 <<<"$names" || fail "the package does not depend on Qt 6 Widgets"
grep -qx 'libodbc[0-9]*' <<<"$names" || fail "the package does not depend on unixODBC"

# Regular files only (lines starting with "-"); every one below ./usr/.
if ! dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { print $6 }' | sed 's|^\./||' | LC_ALL=C sort |
  diff -u <(sed 's|^|usr/|' "$here/installed_files.txt") - >"$work/files.diff"; then
  fail "the package's files differ from installed_files.txt below usr/ (-: expected, +: packaged):"
  cat "$work/files.diff"
fi

[ "$(dpkg-deb -f "$deb" Recommends)" = qt6-translations-l10n ] ||
  fail "the package does not recommend qt6-translations-l10n"
[ -n "$(dpkg-deb -f "$deb" Homepage)" ] || fail "the package names no Homepage"

# Debian's policy: lintian finds no error and no warning (the CI installs it).
if command -v lintian >/dev/null; then
  if ! lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$work/lintian.txt" 2>&1; then
    fail "lintian finds errors or warnings:"
    cat "$work/lintian.txt"
  fi
else
  echo "NOTE: lintian is missing: the package is not checked against Debian's policy"
fi

dpkg-deb -x "$deb" "$work/root"
for program in travoxa travoxa-cli; do
  if readelf -S "$work/root/usr/bin/$program" | grep -q '\.debug_info'; then
    fail "usr/bin/$program in the package is not stripped"
  fi
done
check_converts "$work/root/usr" "$work" "$source"
exit $status
