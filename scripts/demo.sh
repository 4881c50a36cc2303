#!/usr/bin/env bash
# Sets up what building the programs needs and runs the main job on the bundled
# example: builds the two programs and the address-book templates (no tests, no
# benchmarks) in build-demo/, converts examples/Beispiel.gpx into the address
# book "Beispiel.adr" of a fresh demo route-planner folder, demo/prog.mov, then
# lists the rows it holds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --demo
scripts/build.sh build-demo -DTRAVOXA_BUILD_TESTS=OFF -DTRAVOXA_BUILD_BENCH=OFF \
  -- travoxa travoxa-cli travoxa_templates
rm -rf demo/prog.mov
mkdir -p demo/prog.mov
build-demo/cli/travoxa-cli convert --planner demo/prog.mov examples/Beispiel.gpx
echo
echo "demo/prog.mov/Beispiel.adr:"
ls -l demo/prog.mov/Beispiel.adr
echo
build-demo/cli/travoxa-cli list demo/prog.mov/Beispiel.adr
