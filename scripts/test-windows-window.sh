#!/usr/bin/env bash
# test-windows-window.sh [WINDOWS_BUILD [LINUX_BUILD]] [--screenshot FILE.png]:
# drives travoxa.exe under Wine and Xvfb with xdotool through the five steps
# (the planner's prog.mov, the kind, the download folder, the file, "Start
# umwandeln"), once with the mouse, by keyboard only at 100 % and at 200 %,
# and once with the file named on its command line, into prog.mov folders on
# the Wine C: drive; each book's rows must equal those of the book the Linux
# build's travoxa-cli writes from the same file (`list` output). A pocket
# query's ZIP file with the check box "Zusatzwegpunkte …" off gives its
# caches alone, also at the next start (the box remembers), and with it on
# again its additional waypoints too. A GPX file of no known kind chosen as
# Opencaching, which it is not, is refused and asked for again. Then Esc
# stops the conversion of a large file (made by the Linux build's
# travoxa-gen-gpx) and the old book must stay as it was.
# WINDOWS_BUILD (default build-windows) holds travoxa.exe, travoxa-cli.exe and
# the templates (scripts/build-windows.sh); LINUX_BUILD (default build) holds
# cli/travoxa-cli. With --screenshot, the window with the loaded file is saved
# as a PNG. Runs in its own Wine prefix and X server; touches nothing else.
set -euo pipefail
cd "$(dirname "$0")/.."

windows_build=build-windows
linux_build=build
screenshot=
positional=0
while (($#)); do
  case $1 in
    --screenshot)
      screenshot=$(realpath -m "$2")
      shift 2
      ;;
    *)
      if ((positional == 0)); then windows_build=$1; else linux_build=$1; fi
      positional=$((positional + 1))
      shift
      ;;
  esac
done
windows_build=$(realpath "$windows_build")
linux_build=$(realpath "$linux_build")
for f in "$windows_build/app/win32/travoxa.exe" "$windows_build/cli/travoxa-cli.exe" \
  "$windows_build/templates/travoxa.adr" "$linux_build/cli/travoxa-cli"; do
  [ -e "$f" ] || { echo "test-windows-window: $f is missing" >&2; exit 1; }
done
# What drives the window, from Debian (wine comes with scripts/build-windows.sh).
packages=(xvfb xdotool x11-apps x11-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "test-windows-window: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
for tool in wine xvfb-run xdotool xwd xwininfo; do
  command -v "$tool" >/dev/null || { echo "test-windows-window: $tool is missing" >&2; exit 1; }
done

# An X server of its own (the first free display).
if [ -z "${TRAVOXA_WINDOW_TEST_XVFB:-}" ]; then
  exec env TRAVOXA_WINDOW_TEST_XVFB=1 xvfb-run -a -s "-screen 0 2000x1500x24" "$0" \
    "$windows_build" "$linux_build" ${screenshot:+--screenshot "$screenshot"}
fi

work=$(mktemp -d /tmp/travoxa-window-test.XXXXXX)
export HOME=$work/home WINEPREFIX=$work/wine WINEDEBUG=-all
mkdir -p "$HOME"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "test-windows-window: $*" >&2
  exit 1
}

wineboot -i >/dev/null 2>&1
drive_c=$WINEPREFIX/drive_c
cmake --install "$windows_build" --prefix "$drive_c/Program Files/travoxa" >/dev/null
# The route planner with one address book, where travoxa proposes it; the
# downloaded file in a folder of its own.
proposed="$drive_c/Program Files (x86)/Routenplaner/prog.mov"
typed="$drive_c/Routenplaner2/prog.mov"
mkdir -p "$proposed/Alt.adr" "$typed/Alt.adr" "$drive_c/Geocaches" "$drive_c/Geocaches2"
cp examples/Beispiel.gpx "$drive_c/Geocaches/"
# A name beyond ASCII (UTF-16 in the window, UTF-8 in the core).
cp examples/Beispiel.gpx "$drive_c/Geocaches2/Tübingen.gpx"

# A pocket query's ZIP file: its caches and its "-wpts" file.
mkdir -p "$drive_c/Zip"
cp tests/data/pq-zip/1234567_Harz.zip "$drive_c/Zip/"

# The Linux build's books of the same files.
mkdir -p "$work/linux/prog.mov"
for name in Beispiel Tübingen; do
  cp examples/Beispiel.gpx "$work/linux/$name.gpx"
  "$linux_build/cli/travoxa-cli" convert --quiet --planner "$work/linux/prog.mov" \
    "$work/linux/$name.gpx"
  "$linux_build/cli/travoxa-cli" list "$work/linux/prog.mov/$name.adr" >"$work/linux-$name.txt"
done
for option in "" --caches-only; do
  "$linux_build/cli/travoxa-cli" convert --quiet --planner "$work/linux/prog.mov" $option \
    tests/data/pq-zip/1234567_Harz.zip
  "$linux_build/cli/travoxa-cli" list "$work/linux/prog.mov/1234567_Harz.adr" \
    >"$work/linux-1234567_Harz$option.txt"
done
# A GPX file of no known kind, and its book as a Geocaching file.
mkdir -p "$drive_c/Fremd"
cp tests/data/unknown-dialect/Fremd.gpx "$drive_c/Fremd/"
"$linux_build/cli/travoxa-cli" convert --quiet --planner "$work/linux/prog.mov" --dialect g \
  tests/data/unknown-dialect/Fremd.gpx
"$linux_build/cli/travoxa-cli" list "$work/linux/prog.mov/Fremd.adr" >"$work/linux-Fremd.txt"
cmp -s "$work/linux-1234567_Harz.txt" "$work/linux-1234567_Harz--caches-only.txt" &&
  fail "the pocket query's books with and without its additional waypoints are alike"

# The window in a Wine desktop of a fixed size: the window takes its default
# place and size (960 x 720 at 96 dpi, centred), so the controls are where the
# layout puts them.
# Arguments: those of travoxa.exe. With keep_settings set, the window starts
# with what it remembered (otherwise as on its first start).
desktop_size=1200x900
start_window() {
  [ -n "${keep_settings:-}" ] || wine reg delete 'HKCU\Software\travoxa' /f >/dev/null 2>&1 || true
  wine explorer /desktop=travoxa,"$desktop_size" 'C:\Program Files\travoxa\travoxa.exe' "$@" \
    >/dev/null 2>&1 &
  window=
  # Up to two minutes: Wine starts its services first, slowly on a busy
  # machine (a fresh prefix's first start took over half a minute in CI).
  for _ in $(seq 1200); do
    window=$(xdotool search --name 'travoxa$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "travoxa.exe shows no window"
  desktop=$(xdotool search --name 'travoxa - Wine desktop' | head -1)
  # Placed and drawn once it has settled.
  sleep 1.5
  local info
  info=$(xwininfo -id "$window")
  X=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  Y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  WIDTH=$(awk '/Width:/ {print $NF}' <<<"$info")
  HEIGHT=$(awk '/Height:/ {print $NF}' <<<"$info")
  # The client area begins below the frame, the title and the menu.
  left=$((X + 4))
  top=$((Y + 42))
  xdotool windowfocus --sync "$desktop"
  sleep 0.5
}
# Waits until the window has chosen the proposed prog.mov (the search at its
# start found it), which it then remembers.
wait_for_proposal() {
  for _ in $(seq 40); do
    wine reg query 'HKCU\Software\travoxa' /v Planner 2>/dev/null | grep -q 'Routenplaner\\prog.mov' &&
      return
    sleep 0.25
  done
  fail "the prog.mov under Program Files (x86) is not proposed"
}
# A click at a point of the client area.
click() {
  xdotool mousemove --sync $((left + $1)) $((top + $2)) click 1
  sleep 0.4
}
# finish PLANNER RUN [BOOK [LINUX]]: waits for the book (default Beispiel),
# then closes the summary and the window, and compares the book with the Linux
# build's (LINUX names its listing; default BOOK).
finish() {
  local name=${3:-Beispiel}
  local linux=${4:-$name}
  local book=$1/$name.adr
  for _ in $(seq 300); do
    [ -f "$book/GEO00001.mdb" ] && [ -f "$book/KEY00001.mdb" ] &&
      ! compgen -G "$1/.travoxa-*.staging" >/dev/null && break
    sleep 0.1
  done
  [ -f "$book/GEO00001.mdb" ] || fail "$2: no book in $1"
  sleep 1
  xdotool key Return # the summary's OK
  sleep 0.5
  xdotool key ctrl+q
  sleep 1
  wineserver -k 2>/dev/null || true
  "$linux_build/cli/travoxa-cli" list "$book" >"$work/$2.txt"
  diff -u "$work/linux-$linux.txt" "$work/$2.txt" || fail "$2: the book's rows differ from the Linux build's"
  "$linux_build/cli/travoxa-cli" check "$book/GEO00001.mdb" >/dev/null || fail "$2: check GEO00001.mdb"
  "$linux_build/cli/travoxa-cli" check "$book/KEY00001.mdb" >/dev/null || fail "$2: check KEY00001.mdb"
  echo "test-windows-window: $2: $(wc -l <"$work/$2.txt") rows as on Linux"
}

# With the mouse: the proposed prog.mov (the tree's first row), "GPX-Datei",
# the download folder typed into its field, the file, "Start umwandeln".
start_window
wait_for_proposal
click 48 336
click 440 318
click 464 614
xdotool key End shift+Home
xdotool type --delay 10 'C:\Geocaches'
xdotool key Return
sleep 0.5
click 677 341
sleep 1
if [ -n "$screenshot" ]; then
  xwd -silent -root >"$work/screen.xwd"
  python3 tools/xwd_to_png.py "$work/screen.xwd" "$screenshot" "$X" "$Y" "$WIDTH" "$HEIGHT"
  echo "test-windows-window: screenshot $screenshot"
fi
click 68 22
finish "$proposed" mouse

# By keyboard only: the planner's path typed (Alt+P), GPX (Alt+G), the
# download folder typed (Alt+O, Enter moves on to its files), Space loads the
# file, Alt+U starts.
start_window
xdotool key alt+p
xdotool type --delay 10 'C:\Routenplaner2\prog.mov'
xdotool key Return alt+g alt+o
xdotool type --delay 10 'C:\Geocaches2'
xdotool key Return
sleep 0.5
xdotool key space
sleep 1
xdotool key alt+u
finish "$typed" keyboard Tübingen

# By keyboard again at 200 % (192 dpi): the window twice as large, its texts
# drawn at that resolution.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
wineserver -k 2>/dev/null || true
desktop_size=1960x1480
start_window
xdotool key alt+p
xdotool type --delay 10 'C:\Routenplaner2\prog.mov'
xdotool key Return alt+g alt+o
xdotool type --delay 10 'C:\Geocaches'
xdotool key Return
sleep 0.5
xdotool key space
sleep 1
xdotool key alt+u
finish "$typed" scaled-200%
[ "$WIDTH" -ge 1900 ] || fail "at 200 % the window is $WIDTH pixels wide"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
wineserver -k 2>/dev/null || true
desktop_size=1200x900

# The ZIP check box beside the bar (on by default): clicked off, it is kept in
# the registry, and the pocket query gives its caches alone (GPX by Alt+G,
# the folder typed, Space loads its one file, Alt+U starts).
setting() {
  wine reg query 'HKCU\Software\travoxa' /v AdditionalWaypoints 2>/dev/null |
    awk '/AdditionalWaypoints/ {print $NF}' | tr -d '\r'
}
zip_book="$proposed/1234567_Harz.adr"
# The remembered download folder's one file, loaded (Alt+O, Enter moves on
# to the files, Space loads it) in a window started with what it remembered.
load_remembered() {
  rm -rf "$zip_book"
  keep_settings=1 start_window
  xdotool key alt+o Return
  sleep 0.5
  xdotool key space
  sleep 1
}
start_window
wait_for_proposal
[ -z "$(setting)" ] || fail "zip: a setting is kept before the box was clicked"
click 623 639
[ "$(setting)" = 0 ] || fail "zip: the box's click is not kept (AdditionalWaypoints=$(setting))"
xdotool key alt+g alt+o
xdotool type --delay 10 'C:\Zip'
xdotool key Return
sleep 0.5
xdotool key space
sleep 1
xdotool key alt+u
finish "$proposed" zip-caches-only 1234567_Harz 1234567_Harz--caches-only
# The next start remembers the box (and the kind and folder): caches alone again.
load_remembered
xdotool key alt+u
finish "$proposed" zip-remembered 1234567_Harz 1234567_Harz--caches-only
# On again: the prepared ZIP file is prepared again with its additional waypoints.
load_remembered
click 623 639
[ "$(setting)" = 1 ] || fail "zip: the box's second click is not kept (AdditionalWaypoints=$(setting))"
sleep 1
xdotool key alt+u
finish "$proposed" zip-with-waypoints 1234567_Harz

# The file of no known kind: the question (a box titled "travoxa") answered
# "Opencaching-Datei" (Tab from the default "Geocaching-Datei"); its waypoint
# carries nothing of Opencaching, so Start writes no book and says so (a
# second box). The next load of the file asks again; answered by the default,
# Geocaching, it converts as the command line's --dialect g.
wait_for_box() {
  for _ in $(seq 50); do
    xdotool search --name '^travoxa$' >/dev/null 2>&1 && return
    sleep 0.2
  done
  fail "dialect: $1"
}
start_window
wait_for_proposal
xdotool key alt+g alt+o
xdotool type --delay 10 'C:\Fremd'
xdotool key Return
sleep 0.5
xdotool key space
wait_for_box "no question for the file of no known kind"
xdotool key Tab Return
sleep 1
xdotool key alt+u
wait_for_box "no message after the wrong kind"
sleep 1
[ ! -e "$proposed/Fremd.adr" ] || fail "dialect: a book was written for the wrong kind"
xdotool key Return
sleep 0.5
xdotool key alt+o Return
sleep 0.5
xdotool key space
wait_for_box "the kind is not asked for again"
xdotool key Return
sleep 1
xdotool key alt+u
finish "$proposed" dialect-asked-again Fremd

# The file named on the command line: loaded into the proposed prog.mov once
# the search has found it; Alt+U starts.
rm -rf "$proposed/Beispiel.adr"
start_window 'C:\Geocaches\Beispiel.gpx'
wait_for_proposal
sleep 1.5
xdotool key alt+u
finish "$proposed" argument
# "Abbrechen" by its key (Esc) while a large file converts on the worker
# thread: the book of the run before stays as it was, nothing is left behind.
gen=$linux_build/bench/travoxa-gen-gpx
if [ -x "$gen" ]; then
  mkdir -p "$drive_c/Gross"
  # Large enough that the conversion is still running when Esc comes.
  "$gen" 400000 "$drive_c/Gross/Beispiel.gpx"
  before=$(cat "$proposed/Beispiel.adr/"*.mdb | md5sum)
  start_window 'C:\Gross\Beispiel.gpx'
  wait_for_proposal
  # Loaded and prepared once its staging folder is there.
  for _ in $(seq 600); do
    compgen -G "$proposed/.travoxa-*.staging" >/dev/null && break
    sleep 0.1
  done
  sleep 1
  xdotool key ctrl+Return
  sleep 0.3
  xdotool key Escape
  for _ in $(seq 300); do
    compgen -G "$proposed/.travoxa-*.staging" >/dev/null || break
    sleep 0.1
  done
  # Started and stopped: the staging folder is gone while the window is open.
  ! compgen -G "$proposed/.travoxa-*.staging" >/dev/null || fail "cancel: the conversion did not end"
  sleep 1
  xdotool key Return ctrl+q
  sleep 1
  wineserver -k 2>/dev/null || true
  [ "$(cat "$proposed/Beispiel.adr/"*.mdb | md5sum)" = "$before" ] ||
    fail "cancel: the old book changed"
  echo "test-windows-window: cancel: the old book stays as it was"
  rm -rf "$drive_c/Gross"
else
  echo "test-windows-window: $gen is missing; the cancel is not tried"
fi
echo "test-windows-window: ok"
