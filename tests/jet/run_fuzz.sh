#!/bin/sh
# Runs the Jet libFuzzer target for a short time on a corpus seeded from the
# shared Access fixtures (copied at test time into a fresh folder).
#   run_fuzz.sh FUZZER FIXTURES_DIR WORK_DIR SECONDS [REQUIRED]
# REQUIRED=1: a missing fixtures folder fails the run instead of fuzzing from
# an empty corpus.
set -eu
fuzzer=$1 fixtures=$2 work=$3 seconds=$4 required=${5:-0}
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
if [ -d "$fixtures/mdb" ]; then
  # The large files slow every mutation down; the small ones cover the same code.
  find "$fixtures/mdb" -name '*.mdb' -size -400k -exec cp {} "$work/corpus/" \;
elif [ "$required" = 1 ]; then
  echo "run_fuzz: shared fixtures not found at $fixtures (required)" >&2
  exit 1
else
  echo "run_fuzz: shared fixtures not found; fuzzing from an empty corpus"
fi
exec "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=400000 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus"
