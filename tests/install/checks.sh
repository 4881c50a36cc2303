# shellcheck shell=bash
# Checks shared by install_test.sh and deb_test.sh; sourced, not run.
# Each check reports with fail() and goes on; the test ends with $status.

# shellcheck disable=SC2034 # read by the scripts that source this file
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# check_converts ROOT WORK SOURCE_DIR: the travoxa-cli installed in ROOT/bin
# shows its help and converts the bundled example into a fresh route-planner
# folder below WORK with the templates installed in ROOT/share/travoxa; the
# address book holds one row per waypoint in each of its two tables.
check_converts() {
  local root=$1 work=$2 source=$3
  local cli=$root/bin/travoxa-cli example=$source/examples/Beispiel.gpx
  local planner=$work/prog.mov
  "$cli" --help >"$work/help.txt" 2>&1 || fail "travoxa-cli --help: $(cat "$work/help.txt")"
  rm -rf "$planner"
  mkdir -p "$planner"
  if ! "$cli" convert --planner "$planner" "$example" 2>"$work/convert.txt"; then
    fail "travoxa-cli convert: $(cat "$work/convert.txt")"
    return
  fi
  local file
  for file in GEO00001.mdb KEY00001.mdb KEYTAB.INI; do
    [ -f "$planner/Beispiel.adr/$file" ] || fail "the conversion made no Beispiel.adr/$file"
  done
  local waypoints rows table
  waypoints=$(grep -o '<wpt ' "$example" | wc -l)
  "$cli" list "$planner/Beispiel.adr" >"$work/rows.txt" || fail "travoxa-cli list failed"
  for table in _INDEXDATA geocaching; do
    rows=$(grep -c "^$table"$'\t' "$work/rows.txt" || true)
    [ "$rows" -eq "$waypoints" ] || fail "$table holds $rows rows, the example has $waypoints waypoints"
  done
}
