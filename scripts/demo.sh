#!/usr/bin/env bash
# Sets everything up and runs the main job on the bundled example: the
# statements that converting examples/Beispiel.gpx would execute.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
build/cli/travoxa-cli convert --dry-run --print-sql examples/Beispiel.gpx
