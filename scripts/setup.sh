#!/usr/bin/env bash
# Installs what building and testing travoxa needs on a Debian 12 machine:
# the compiler tool chain, Qt 6, GoogleTest, the independent Access readers
# (mdbtools from Debian, mdb-reader from npm, pinned by package-lock.json),
# gpsbabel and SQLite for the benchmark comparisons, clang for the libFuzzer
# target, unixODBC and Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev clang
  qt6-base-dev libgl1-mesa-dev
  unixodbc-dev
  mdbtools gpsbabel
  nodejs npm
  xvfb xauth time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ ! -d node_modules/mdb-reader ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "setup: installing npm packages from package-lock.json"
  npm ci --no-audit --no-fund --loglevel=error
fi
