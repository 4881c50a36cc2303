#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR: installs the build into a temporary
# prefix and checks that exactly the files of installed_files.txt arrive, each
# in its standard place; that the desktop entry, the icon, the man pages and the
# bash completion are well-formed; that the installed travoxa-cli converts the
# bundled example with the installed templates (and fails without them); and
# that the installed window starts.
set -euo pipefail
build=$1
source=$(realpath "$2")
here=$source/tests/install
# shellcheck source=tests/install/checks.sh
. "$here/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

if ! (cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort) |
  diff -u "$here/installed_files.txt" - >"$work/files.diff"; then
  fail "the installed files differ from installed_files.txt (-: expected, +: installed):"
  cat "$work/files.diff"
fi

desktop=$prefix/share/applications/travoxa.desktop
grep -Eq '^Exec=travoxa( |$)' "$desktop" || fail "the desktop entry does not start travoxa"
grep -qx 'Icon=travoxa' "$desktop" || fail "the desktop entry does not show the travoxa icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
fi

icon=$prefix/share/icons/hicolor/scalable/apps/travoxa.svg
if command -v xmllint >/dev/null; then
  xmllint --noout "$icon" || fail "the icon is not well-formed XML"
fi
grep -q '<svg' "$icon" || fail "the icon is not an SVG picture"
if grep -Eq '<image|data:image' "$icon"; then fail "the icon embeds a raster picture"; fi

for page in "$prefix"/share/man/man1/*.1.gz "$prefix"/share/man/de/man1/*.1.gz; do
  warnings=$(gzip -dc "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1) ||
    fail "groff cannot format $(basename "$page")"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

completion=$prefix/share/bash-completion/completions/travoxa-cli
bash -n "$completion" || fail "the bash completion is not valid bash"
if [ -f /usr/share/bash-completion/bash_completion ]; then
  # complete LINE: what the completion offers for the last word of LINE.
  complete_line() {
    bash -c '. /usr/share/bash-completion/bash_completion
      . "$1"
      read -ra COMP_WORDS <<<"$2"
      [[ $2 == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE=$2
      COMP_POINT=${#2}
      _travoxa_cli travoxa-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' _ "$completion" "$1"
  }
  [ "$(complete_line 'travoxa-cli co')" = convert ] || fail "the completion does not offer convert"
  [ "$(complete_line 'travoxa-cli convert --kind ')" = $'db\ngpx' ] ||
    fail "the completion does not offer the kinds gpx and db"
  [ "$(complete_line 'travoxa-cli convert --pri')" = --print-sql ] ||
    fail "the completion does not offer --print-sql"
  [ "$(complete_line 'travoxa-cli convert --q')" = --quiet ] ||
    fail "the completion does not offer --quiet"
  [ "$(complete_line 'travoxa-cli help ')" = $'check\nconvert\nlist\nsql' ] ||
    fail "the completion does not offer the commands after help"
fi

check_converts "$prefix" "$work" "$source"

# The installed window starts on Qt's offscreen platform and runs until stopped
# (its settings and run-time files in the temporary folder).
window_status=0
mkdir -m 700 "$work/runtime"
XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen \
  timeout 3 "$prefix/bin/travoxa" >"$work/window.txt" 2>&1 || window_status=$?
[ "$window_status" -eq 124 ] || fail "the installed travoxa ended with $window_status: $(cat "$work/window.txt")"

# The installed program uses the installed templates: without them it refuses.
mv "$prefix/share/travoxa" "$work/templates-moved"
if "$prefix/bin/travoxa-cli" convert --planner "$work/prog.mov" "$source/examples/Beispiel.gpx" 2>/dev/null; then
  fail "the installed travoxa-cli converted without the templates in share/travoxa"
fi
exit $status
