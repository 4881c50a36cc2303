#!/usr/bin/env bash
# bench/windows.sh [LINUX_BUILD] [WINDOWS_BUILD]: the same 100,000-waypoint
# GPX file converted end to end into an address book by the Linux build's
# travoxa-cli and by the Windows build's travoxa-cli.exe under Wine (its
# build's prefix, the file and prog.mov on the Wine C: drive); prints the wall
# time of each (best of TRAVOXA_BENCH_REPEAT runs, default 3) and their ratio.
# Wine stands in for Windows here.
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build-release}
windows=${2:-build-windows}
repeat=${TRAVOXA_BENCH_REPEAT:-3}
n=${TRAVOXA_BENCH_WAYPOINTS:-100000}
cmake --build "$linux" --target travoxa-cli travoxa-gen-gpx >/dev/null
export WINEPREFIX="$PWD/$windows/wineprefix" WINEDEBUG=-all
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work" "$drive"' EXIT
wine wineboot --init </dev/null >/dev/null 2>&1
work=$(mktemp -d)
drive="$WINEPREFIX/drive_c/travoxa-bench"
mkdir -p "$work/prog.mov" "$drive/prog.mov"
"$linux/bench/travoxa-gen-gpx" "$n" "$work/bench.gpx"
cp "$work/bench.gpx" "$drive/bench.gpx"

best() {
  local best_s=""
  for _ in $(seq "$repeat"); do
    /usr/bin/time -o "$work/time.txt" -f "%e" "$@" </dev/null >/dev/null 2>&1
    local s
    s=$(cat "$work/time.txt")
    if [ -z "$best_s" ] || awk -v a="$s" -v b="$best_s" 'BEGIN {exit !(a < b)}'; then best_s=$s; fi
  done
  echo "$best_s"
}
l=$(best "$linux/cli/travoxa-cli" convert -q --planner "$work/prog.mov" "$work/bench.gpx")
w=$(best wine "$windows/cli/travoxa-cli.exe" convert -q --planner 'C:\travoxa-bench\prog.mov' \
  'C:\travoxa-bench\bench.gpx')
printf "%-34s %10s %8s\n" "run" "waypoints" "wall s"
printf "%-34s %10s %8s\n" "travoxa-cli into .adr (Linux)" "$n" "$l"
printf "%-34s %10s %8s\n" "travoxa-cli.exe into .adr (Wine)" "$n" "$w"
awk -v l="$l" -v w="$w" 'BEGIN {printf "Wine / Linux: %.2f\n", w / l}'
