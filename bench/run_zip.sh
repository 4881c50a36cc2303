#!/usr/bin/env bash
# bench/run_zip.sh [BUILD_DIR] [WORK_DIR]: a pocket query as geocaching.com
# sends it, against the same files unzipped. Generates 30,000 caches (about
# 55 MB) and their companion file of 15,000 additional waypoints (about
# 6 MB), packs both deflated into 1234567.zip (the "-wpts" file first inside),
# and converts end to end (travoxa-cli convert --planner):
#
#   the caches' GPX file alone       against the ZIP file with --caches-only
#   both GPX files (two books)       against the ZIP file (one book)
#
# and prints wall time, CPU time and peak memory (each the best of
# TRAVOXA_BENCH_REPEAT runs, default 3), the ZIP runs' times against their
# GPX runs (the aim: at most 1.3x) and their peak memory against the largest
# member, the caches' file (the aim: at most 1.5x). Needs python3 (zipfile)
# to pack the archive, about 200 MB in WORK_DIR (default: a temporary folder).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=${2:-$(mktemp -d)}
caches=${TRAVOXA_BENCH_CACHES:-30000}
cmake --build "$build" --target travoxa-cli travoxa-gen-gpx travoxa_templates >/dev/null
cli="$build/cli/travoxa-cli"
gen="$build/bench/travoxa-gen-gpx"
mkdir -p "$work"
repeat=${TRAVOXA_BENCH_REPEAT:-3}

gpx="$work/1234567.gpx"
wpts="$work/1234567-wpts.gpx"
zip="$work/1234567.zip"
[ -f "$gpx" ] || "$gen" "$caches" "$gpx"
[ -f "$wpts" ] || "$gen" --wpts $((caches / 2)) "$wpts"
if [ ! -f "$zip" ]; then
  python3 - "$zip" "$wpts" "$gpx" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for path in sys.argv[2:]:
        z.write(path, os.path.basename(path))
PY
fi

# Prints "wall_s cpu_s peak_kb", each the smallest of $repeat runs, each run
# into a fresh planner folder.
measure() {
  : >"$work/times.txt"
  for _ in $(seq "$repeat"); do
    rm -rf "$work/prog.mov"
    mkdir -p "$work/prog.mov"
    /usr/bin/time -o "$work/time.txt" -f "%e %U %S %M" \
      "$cli" convert -q --planner "$work/prog.mov" --today 13.12.2024 "$@" >/dev/null 2>&1
    cat "$work/time.txt" >>"$work/times.txt"
  done
  rm -rf "$work/prog.mov"
  awk 'NR == 1 || $1 < w {w = $1} NR == 1 || $2 + $3 < c {c = $2 + $3} NR == 1 || $4 < m {m = $4}
       END {printf "%s %.2f %s\n", w, c, m}' "$work/times.txt"
}

mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN{printf "%.1f", b/1048576}'; }
largest=$(mb "$gpx")
printf "%-36s %10s %8s %8s %10s %14s\n" "run (end to end)" "input MB" "wall s" "cpu s" "peak MB" "peak/largest"
declare -A W C K
# run KEY LABEL INPUT_MB ARGS...
run() {
  local key=$1 label=$2 input=$3 w c k
  shift 3
  read -r w c k < <(measure "$@")
  W[$key]=$w C[$key]=$c K[$key]=$k
  printf "%-36s %10s %8s %8s %10.1f %14.2f\n" "$label" "$input" "$w" "$c" \
    "$(awk -v k="$k" 'BEGIN{print k/1024}')" "$(awk -v k="$k" -v m="$largest" 'BEGIN{print k/1024/m}')"
}
run gpx "caches GPX" "$(mb "$gpx")" "$gpx"
run zipc "ZIP --caches-only" "$(mb "$zip")" --caches-only "$zip"
run two "caches and -wpts GPX (two books)" \
  "$(awk -v a="$(mb "$gpx")" -v b="$(mb "$wpts")" 'BEGIN{print a+b}')" "$gpx" "$wpts"
run zip "ZIP (one book)" "$(mb "$zip")" "$zip"
echo
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }
echo "ZIP --caches-only / caches GPX: wall $(ratio "${W[zipc]}" "${W[gpx]}")x," \
  "cpu $(ratio "${C[zipc]}" "${C[gpx]}")x (aim: at most 1.3x)"
echo "ZIP / both GPX files: wall $(ratio "${W[zip]}" "${W[two]}")x," \
  "cpu $(ratio "${C[zip]}" "${C[two]}")x (aim: at most 1.3x)"
echo "peak memory of the ZIP runs / largest member ($largest MB):" \
  "$(awk -v a="${K[zipc]}" -v b="${K[zip]}" -v m="$largest" 'BEGIN{printf "%.2fx and %.2fx", a/1024/m, b/1024/m}') (aim: at most 1.5x)"
