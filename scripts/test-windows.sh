#!/usr/bin/env bash
# test-windows.sh [DIR]: builds the Windows programs and tests into DIR
# (default build-windows, through scripts/build-windows.sh) and runs them under
# Wine, with a Wine prefix of the build's own: the engine, conversion, core
# and text suites (ctest, leaving out the tests labelled posix-only), then end
# to end: the setup program, run silently, installs into Program Files; the
# installed command line converts the bundled
# example into a prog.mov on the Wine C: drive twice (a new book, then one
# replacing it), its `list` equals the Linux build's, `check` says ok, and
# mdb-export and mdb-reader on Linux read the book. Expects the Linux build of
# the README's test command in build-release (for the comparison).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
linux=${TRAVOXA_LINUX_BUILD:-build-release}

tests=(text_test textsearch_test convert_test jet_tests jet_index_tests jet_create_tests
  templates_tests appcore_test)
scripts/build-windows.sh "$dir" -DTRAVOXA_BUILD_TESTS=ON -- travoxa-cli travoxa travoxa_templates \
  "${tests[@]}"

export WINEPREFIX="$PWD/$dir/wineprefix" WINEDEBUG=-all
# One Wine server and Wine's own services for the whole run, started here with
# no pipe of ctest's (a service inheriting one would keep ctest waiting), and
# ended at the end of the run.
wineserver -p </dev/null >/dev/null 2>&1 || true  # may be running already
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine wineboot --init </dev/null >/dev/null 2>&1

(cd "$dir" && ctest --output-on-failure -j "$(nproc)" -LE posix-only)

# End to end, with the program the setup installs: the setup program made
# as scripts/build-release.sh makes it, run silently.
drive_c="$WINEPREFIX/drive_c"
work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k >/dev/null 2>&1 || true' EXIT
version=$(sed -n 's/^project(travoxa VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
cmake --install "$dir" --prefix "$work/stage" >/dev/null
makensis -V1 -DVERSION="$version" -DSOURCE="$work/stage" -DOUTFILE="$work/travoxa-setup.exe" \
  packaging/windows/travoxa.nsi
program='C:\Program Files\travoxa\travoxa-cli.exe'
installed="$drive_c/Program Files/travoxa"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\travoxa'
rm -rf "$installed" "$drive_c/travoxa-e2e"
# /D= takes the rest of the command line, spaces and all, unquoted.
wine cmd /c "$(winepath -w "$work/travoxa-setup.exe") /S /D=C:\Program Files\travoxa" </dev/null
for f in travoxa-cli.exe travoxa.exe Deinstallieren.exe travoxa.adr/GEO00001.mdb \
  travoxa1.adr/KEYTAB.INI; do
  [ -e "$installed/$f" ] || { echo "test-windows: the setup did not install $f" >&2; exit 1; }
done
# The window in the start menu, named travoxa (its icon is the program's own).
find "$drive_c/users" -path '*/Start Menu/Programs/travoxa/travoxa.lnk' | grep -q . ||
  { echo "test-windows: no start-menu entry travoxa" >&2; exit 1; }
wine reg query "$uninstall_key" /v UninstallString </dev/null 2>/dev/null | grep -q Deinstallieren ||
  { echo "test-windows: no uninstaller registered" >&2; exit 1; }
mkdir -p "$drive_c/travoxa-e2e/prog.mov"
cp examples/Beispiel.gpx "$drive_c/travoxa-e2e/"
mkdir -p "$work/prog.mov"
"$linux/cli/travoxa-cli" convert --quiet --planner "$work/prog.mov" examples/Beispiel.gpx
"$linux/cli/travoxa-cli" list "$work/prog.mov/Beispiel.adr" >"$work/linux.list"

book="$drive_c/travoxa-e2e/prog.mov/Beispiel.adr"
for run in new replaced; do
  wine "$program" convert --quiet --planner 'C:\travoxa-e2e\prog.mov' \
    'C:\travoxa-e2e\Beispiel.gpx' </dev/null
  wine "$program" list 'C:\travoxa-e2e\prog.mov\Beispiel.adr' </dev/null \
    >"$work/wine.list"
  if ! cmp -s "$work/linux.list" "$work/wine.list"; then
    echo "test-windows: the $run book lists differently under Wine:" >&2
    diff "$work/linux.list" "$work/wine.list" >&2 || true
    exit 1
  fi
  for db in GEO00001.mdb KEY00001.mdb; do
    [ "$(wine "$program" check "C:\\travoxa-e2e\\prog.mov\\Beispiel.adr\\$db" \
      </dev/null)" = ok ] || { echo "test-windows: check of $db failed" >&2; exit 1; }
    [ "$("$linux/cli/travoxa-cli" check "$book/$db")" = ok ]
  done
  # The independent readers see every row.
  rows=$(mdb-export "$book/KEY00001.mdb" geocaching | tail -n +2 | wc -l)
  node_rows=$(node tools/mdbreader/dump.mjs "$book/KEY00001.mdb" --table geocaching |
    node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).tables.geocaching.rows.length))')
  listed=$(grep -c '^geocaching' "$work/linux.list")
  if [ "$rows" != "$listed" ] || [ "$node_rows" != "$listed" ]; then
    echo "test-windows: mdb-export read $rows rows, mdb-reader $node_rows, list $listed" >&2
    exit 1
  fi
  ls -A "$drive_c/travoxa-e2e/prog.mov" | grep -q -E '\.(staging|old)$' &&
    { echo "test-windows: a staging folder or an old book was left" >&2; exit 1; }
done

# Killed conversions: the Windows replacement (old book moved aside, new one
# moved in, old one removed) leaves the old or the complete new book after a
# kill at any moment, and the next run puts a book moved aside back.
gen_gpx="$linux/bench/travoxa-gen-gpx"
[ -x "$gen_gpx" ] || cmake --build "$linux" --target travoxa-gen-gpx >/dev/null
kill_dir="$drive_c/travoxa-kill"
rm -rf "$kill_dir"
mkdir -p "$kill_dir/prog.mov" "$work/kill/prog.mov"
cp examples/Beispiel.gpx "$kill_dir/klein.gpx"
"$gen_gpx" 30000 "$kill_dir/gross.gpx"
for source in klein gross; do
  "$linux/cli/travoxa-cli" convert --quiet --name "$source" --planner "$work/kill/prog.mov" \
    "$kill_dir/$source.gpx"
  "$linux/cli/travoxa-cli" list "$work/kill/prog.mov/$source.adr" >"$work/$source.list"
done
wine "$program" convert --quiet --name Ziel --planner 'C:\travoxa-kill\prog.mov' \
  'C:\travoxa-kill\klein.gpx' </dev/null
for round in $(seq 10); do
  wine "$program" convert --quiet --name Ziel --planner 'C:\travoxa-kill\prog.mov' \
    'C:\travoxa-kill\gross.gpx' </dev/null >/dev/null 2>&1 &
  pid=$!
  sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
  sleep "$((RANDOM % 3))"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  book="$kill_dir/prog.mov/Ziel.adr"
  if [ ! -d "$book" ]; then
    # Killed between the two moves: the next run puts the old book back.
    ls -A "$kill_dir/prog.mov" | grep -q '\.old$' ||
      { echo "test-windows: kill $round left no book at all" >&2; exit 1; }
    wine "$program" convert --quiet --name Anderes --planner 'C:\travoxa-kill\prog.mov' \
      'C:\travoxa-kill\klein.gpx' </dev/null
  fi
  "$linux/cli/travoxa-cli" list "$book" >"$work/kill.list"
  if ! cmp -s "$work/kill.list" "$work/klein.list" && ! cmp -s "$work/kill.list" "$work/gross.list"; then
    echo "test-windows: after kill $round the book is neither the old nor the new one" >&2
    exit 1
  fi
  for db in GEO00001.mdb KEY00001.mdb; do
    [ "$("$linux/cli/travoxa-cli" check "$book/$db")" = ok ] ||
      { echo "test-windows: after kill $round $db is damaged" >&2; exit 1; }
  done
done

# The uninstaller (it copies itself away and returns at once) removes the
# programs and its entry.
wine "$installed/Deinstallieren.exe" /S </dev/null
gone=false
for _ in $(seq 50); do
  if [ ! -e "$installed/travoxa-cli.exe" ] &&
    ! wine reg query "$uninstall_key" </dev/null >/dev/null 2>&1; then
    gone=true
    break
  fi
  sleep 0.2
done
$gone || { echo "test-windows: the uninstaller left the program or its entry" >&2; exit 1; }
echo "test-windows: ok"

# The window travoxa.exe, driven with xdotool on an X server of its own.
scripts/test-windows-window.sh "$dir" "$linux"
