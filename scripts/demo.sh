#!/usr/bin/env bash
# Sets everything up and runs the main job on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [ -x build/cli/travoxa-cli ] && [ -f examples/Beispiel.gpx ]; then
  build/cli/travoxa-cli convert --dry-run --print-sql examples/Beispiel.gpx
else
  echo "demo: nothing to run yet" >&2
fi
