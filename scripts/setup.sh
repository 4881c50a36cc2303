#!/usr/bin/env bash
# setup.sh [--demo]: installs what building and testing travoxa needs on a
# Debian 12 machine.
#
# Building the programs needs the compiler tool chain, Qt 6 Widgets (with
# Qt's German texts), unixODBC and zlib (for ZIP files); that is all `--demo` installs
# (scripts/demo.sh). Testing adds
# GoogleTest, the independent Access readers (mdbtools from Debian, mdb-reader
# from npm, pinned by package-lock.json), gpsbabel and SQLite for the benchmark
# comparisons, clang for the libFuzzer target, a MariaDB server with its ODBC
# driver (the ODBC tests start a private server), bash-completion and
# desktop-file-utils for the install test, and Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

build_packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev libgl1-mesa-dev qt6-translations-l10n
  unixodbc-dev zlib1g-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev clang
  mariadb-server mariadb-client odbc-mariadb
  mdbtools gpsbabel
  nodejs npm
  bash-completion desktop-file-utils lintian
  xvfb xauth time fonts-dejavu-core
)

demo=false
case ${1-} in
  --demo) demo=true ;;
  "") ;;
  *)
    echo "usage: scripts/setup.sh [--demo]" >&2
    exit 2
    ;;
esac
packages=("${build_packages[@]}")
$demo || packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  # node and npm may come from another source (NodeSource's nodejs bundles npm).
  if [ "$p" = nodejs ] && command -v node >/dev/null; then continue; fi
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

$demo && exit 0
if [ ! -d node_modules/mdb-reader ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "setup: installing npm packages from package-lock.json"
  npm ci --no-audit --no-fund --loglevel=error
fi
