#!/usr/bin/env bash
# Sets everything up and runs the main job on the bundled example: converts
# examples/Beispiel.gpx into the address book "Beispiel.adr" of a fresh demo
# route-planner folder, demo/prog.mov, then lists the rows it holds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
rm -rf demo/prog.mov
mkdir -p demo/prog.mov
build/cli/travoxa-cli convert --planner demo/prog.mov examples/Beispiel.gpx
echo
echo "demo/prog.mov/Beispiel.adr:"
ls -l demo/prog.mov/Beispiel.adr
echo
build/cli/travoxa-cli list demo/prog.mov/Beispiel.adr
