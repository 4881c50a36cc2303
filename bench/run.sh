#!/usr/bin/env bash
# bench/run.sh [BUILD_DIR] [WORK_DIR]: generates G-dialect GPX files of
# 10,000, 100,000 and 1,000,000 waypoints (TRAVOXA_BENCH_SIZES), times
# `wc -l` and the dry run of each (statements printed to /dev/null) and
# gpsbabel reading the 100,000 file into unicsv, converts the 100,000 and the
# 1,000,000 file end to end into an address book (travoxa-cli convert --planner: the new book
# built beside the old one, both Access databases written, and swapped in),
# and prints a table of wall time, CPU time and peak memory (each the best of
# TRAVOXA_BENCH_REPEAT runs, default 3), with the ratios the runs are held
# to: the dry run against `wc -l`, the end-to-end run against gpsbabel reading
# the same file and against the dry run, and its peak memory; then a 1-cache
# conversion against `travoxa-cli --version` plus one fsync per book file.
# Needs about 2.5 GB of free space in WORK_DIR (default: a temporary folder).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=${2:-$(mktemp -d)}
sizes=(${TRAVOXA_BENCH_SIZES:-10000 100000 1000000})
cmake --build "$build" --target travoxa-cli travoxa-gen-gpx travoxa-measure travoxa_templates >/dev/null
cli="$build/cli/travoxa-cli"
gen="$build/bench/travoxa-gen-gpx"
measure="$build/bench/travoxa-measure"
mkdir -p "$work"

repeat=${TRAVOXA_BENCH_REPEAT:-3}

# Prints "wall_s cpu_s peak_kb", each the smallest of $repeat runs: the
# machine is shared, and other work only ever adds time. travoxa-measure
# takes them from a clock around the child and from the child's resource
# usage, to the microsecond (/usr/bin/time counts in steps of 10 ms, more
# than `wc -l` takes on the 100,000 file).
measure() {
  "$measure" "$repeat" "$@"
}

printf "%-28s %12s %14s %8s %8s %12s %10s\n" "run" "waypoints" "file MB" "wall s" "cpu s" "peak MB" "peak/file"
declare -A wall cpu wc_wall wc_cpu
for n in "${sizes[@]}"; do
  file="$work/bench-$n.gpx"
  [ -f "$file" ] || "$gen" "$n" "$file"
  mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN{printf "%.1f", b/1048576}')
  # Reading the file and counting its lines: the floor for anything that reads it.
  read -r lw lc lkb < <(measure wc -l "$file")
  wc_wall[$n]=$lw
  wc_cpu[$n]=$lc
  printf "%-28s %12s %14s %8.4f %8.4f %12.1f %10.2f\n" "wc -l" "$n" "$mb" "$lw" "$lc" \
    "$(awk -v k="$lkb" 'BEGIN{print k/1024}')" "$(awk -v k="$lkb" -v m="$mb" 'BEGIN{print k/1024/m}')"
  read -r w c kb < <(measure "$cli" convert --dry-run --print-sql --today 13.12.2024 "$file")
  wall[$n]=$w
  cpu[$n]=$c
  printf "%-28s %12s %14s %8.4f %8.4f %12.1f %10.2f\n" "travoxa-cli dry run" "$n" "$mb" "$w" "$c" \
    "$(awk -v k="$kb" 'BEGIN{print k/1024}')" "$(awk -v k="$kb" -v m="$mb" 'BEGIN{print k/1024/m}')"
  if [ "$n" = 100000 ] || [ "$n" = 1000000 ]; then
    rm -rf "$work/prog.mov"
    mkdir -p "$work/prog.mov"
    # Every run but the first replaces the book the run before made.
    read -r ew ec ekb < <(measure "$cli" convert --planner "$work/prog.mov" --today 13.12.2024 "$file")
    if [ "$n" = 100000 ]; then e2e_wall=$ew e2e_cpu=$ec e2e_kb=$ekb e2e_mb=$mb; fi
    printf "%-28s %12s %14s %8.4f %8.4f %12.1f %10.2f\n" "travoxa-cli into .adr" "$n" "$mb" "$ew" "$ec" \
      "$(awk -v k="$ekb" 'BEGIN{print k/1024}')" "$(awk -v k="$ekb" -v m="$mb" 'BEGIN{print k/1024/m}')"
    rm -rf "$work/prog.mov"
  fi
  if [ "$n" = 100000 ] && command -v gpsbabel >/dev/null; then
    read -r gw gc gkb < <(measure gpsbabel -i gpx -f "$file" -o unicsv -F "$work/out.csv")
    printf "%-28s %12s %14s %8.4f %8.4f %12.1f %10.2f\n" "gpsbabel gpx -> unicsv" "$n" "$mb" "$gw" "$gc" \
      "$(awk -v k="$gkb" 'BEGIN{print k/1024}')" "$(awk -v k="$gkb" -v m="$mb" 'BEGIN{print k/1024/m}')"
    rm -f "$work/out.csv"
    ratio_wall=$(awk -v a="$gw" -v b="$w" 'BEGIN{printf "%.1f", a/b}')
    ratio_cpu=$(awk -v a="$gc" -v b="$c" 'BEGIN{printf "%.1f", a/b}')
    ratio_mem=$(awk -v a="$gkb" -v b="$kb" 'BEGIN{printf "%.1f", a/b}')
    gps_wall=$gw gps_cpu=$gc dry_wall=$w dry_cpu=$c
  fi
done

# A 1-cache conversion end to end against the floor of any run that writes a
# book: starting the program (`travoxa-cli --version`) plus one fsync per file
# of the book (each file's bytes written afresh and synced, the sync timed).
# Wall times in ms, the best of TRAVOXA_BENCH_SMALL_REPEAT runs (default 20).
small_repeat=${TRAVOXA_BENCH_SMALL_REPEAT:-20}
best_ms() {
  local best=0 start end us
  for _ in $(seq "$small_repeat"); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    us=$(((end - start) / 1000))
    if [ "$best" = 0 ] || [ "$us" -lt "$best" ]; then best=$us; fi
  done
  awk -v us="$best" 'BEGIN{printf "%.2f", us/1000}'
}
one="$work/bench-1.gpx"
[ -f "$one" ] || "$gen" 1 "$one"
rm -rf "$work/prog.mov"
mkdir -p "$work/prog.mov"
one_ms=$(best_ms "$cli" convert --planner "$work/prog.mov" --today 13.12.2024 "$one")
version_ms=$(best_ms "$cli" --version)
book_files=("$work"/prog.mov/*.adr/*)
fsync_ms=$(python3 - "$small_repeat" "$work/fsync.tmp" "${book_files[@]}" <<'PY'
import os, sys, time
repeat, scratch, files = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
best = None
for _ in range(repeat):
    total = 0.0
    for f in files:
        data = open(f, "rb").read()
        fd = os.open(scratch, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.write(fd, data)
        start = time.perf_counter()
        os.fsync(fd)
        total += time.perf_counter() - start
        os.close(fd)
        os.unlink(scratch)
    best = total if best is None else min(best, total)
print("%.2f" % (best * 1000))
PY
)
rm -rf "$work/prog.mov"
printf "%-28s %12s %10s\n" "run" "waypoints" "wall ms"
printf "%-28s %12s %10s\n" "travoxa-cli --version" "-" "$version_ms"
printf "%-28s %12s %10s\n" "fsync of ${#book_files[@]} book files" "-" "$fsync_ms"
printf "%-28s %12s %10s\n" "travoxa-cli into .adr" 1 "$one_ms"

echo
awk -v c="$one_ms" -v v="$version_ms" -v f="$fsync_ms" -v n="${#book_files[@]}" 'BEGIN {
  printf "1-cache conversion / (--version + %d fsyncs): %.2fx (aim: at most 1.5x)\n", n, c/(v+f)
}'
if [ -n "${ratio_wall:-}" ]; then
  echo "gpsbabel / travoxa at 100,000 waypoints: wall ${ratio_wall}x, cpu ${ratio_cpu}x, peak memory ${ratio_mem}x"
fi
if [ -n "${e2e_wall:-}" ] && [ -n "${gps_wall:-}" ]; then
  awk -v gw="$gps_wall" -v gc="$gps_cpu" -v ew="$e2e_wall" -v ec="$e2e_cpu" -v dw="$dry_wall" \
      -v dc="$dry_cpu" -v kb="$e2e_kb" -v mb="$e2e_mb" 'BEGIN {
    printf "end to end at 100,000 waypoints: gpsbabel / end to end: wall %.1fx, cpu %.1fx (aim: at least 10x by cpu)\n", gw/ew, gc/ec
    printf "end to end / dry run: wall %.2fx, cpu %.2fx (aim: at most 1.6x by cpu); peak %.1f MB (aim: at most 128)\n", ew/dw, ec/dc, kb/1024
  }'
fi
for n in "${sizes[@]}"; do
  awk -v n="$n" -v dw="${wall[$n]}" -v dc="${cpu[$n]}" -v lw="${wc_wall[$n]}" -v lc="${wc_cpu[$n]}" 'BEGIN {
    # A run too short for the clock to see counts as one microsecond.
    if (lw < 0.000001) lw = 0.000001; if (lc < 0.000001) lc = 0.000001
    printf "dry run / wc -l at %d waypoints: wall %.1fx, cpu %.1fx (aim: at most 5x at 100,000, 6x at 1,000,000)\n", n, dw/lw, dc/lc
  }'
done
if [ -n "${cpu[1000000]:-}" ] && [ -n "${cpu[100000]:-}" ]; then
  echo "1,000,000 / 100,000: wall $(awk -v a="${wall[1000000]}" -v b="${wall[100000]}" 'BEGIN{printf "%.1f", a/b}'), cpu $(awk -v a="${cpu[1000000]}" -v b="${cpu[100000]}" 'BEGIN{printf "%.1f", a/b}')"
fi
