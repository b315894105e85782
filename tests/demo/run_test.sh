#!/usr/bin/env bash
# scripts/run.sh end to end in a temporary demo folder: it refuses a folder
# it did not write, exports the demo station's finished reports on the first
# run and nothing more on the second, downloads the head office's
# counterparties and dictionaries to the station, keeps passwords out of what
# it prints and leaves, and replaces its own folder on the next call.
# usage: run_test.sh SOURCE_DIR BUILD_DIR
set -u
src=$1
export BUILD_DIR=$2
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
fails=0
check() {  # description, expected, actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL: %s\n  expected: [%s]\n  actual:   [%s]\n' "$1" "$2" "$3"
    fails=$((fails + 1))
  fi
}
# The summary lines printed under a "== ..." heading, up to the next blank line.
block() {  # heading, file
  awk -v h="== $1" '$0 == h { on = 1; next } on && $0 == "" { exit } on' "$2"
}
value() {  # label, block text
  printf '%s\n' "$2" | L=$1 awk 'index($0, "  " ENVIRON["L"] " ") == 1 { print substr($0, 40) }'
}

# A folder the script did not write stays untouched, and nothing is built.
mkdir "$W/foreign"
echo keep >"$W/foreign/keep.txt"
bash "$src/scripts/run.sh" "$W/foreign" >"$W/out" 2>"$W/err"
check "exit code for a foreign folder" 1 $?
check "foreign folder kept" "keep.txt" "$(ls -A "$W/foreign")"
check "refusal message" "run.sh: $W/foreign exists and is not a demo folder written by this script; name another one" \
  "$(cat "$W/err")"

demo=$W/demo
bash "$src/scripts/run.sh" "$demo" >"$W/out" 2>"$W/err"
rc=$?
check "exit code" 0 $rc
[ $rc -eq 0 ] || { cat "$W/out" "$W/err"; exit 1; }
check "host results" "$(printf 'Result: 0\nResult: 0\nResult: 0')" "$(grep '^Result:' "$W/out")"

before=$(block "Before the first run" "$W/out")
first=$(block "After the first run" "$W/out")
second=$(block "After the second run" "$W/out")
check "reports before" 0 "$(value "Sales reports (RapSprzNagl)" "$before")"
check "Synch row before" "(none)" "$(value "Synch row, station 12, plug-in 10" "$before")"
# Reports 401..421 are past the 7-day edit period; 422..428 wait.
check "reports sent" 21 "$(value "Sales reports (RapSprzNagl)" "$first")"
check "station reports" "21 / 7" "$(value "Station D5 reports sent / waiting" "$first")"
check "documents sent" 14 "$(value "Documents (NaglDokStacja)" "$first")"
check "cancellation marked" 1 "$(value "  cancelled" "$first")"
check "buyer correction marked" 1 "$(value "  with a corrected buyer" "$first")"
check "Synch row" "status 0, info: (empty)" "$(value "Synch row, station 12, plug-in 10" "$first")"
if [ "$(value "Watermark DoCentrali\\ExpD5DataOd" "$first")" = "$(value "Watermark DoCentrali\\ExpD5DataOd" "$before")" ]; then
  check "watermark moved" "a later date" "unchanged"
fi
check "second run adds nothing" "$first" "$second"

# The counterparty download: the network's 300 new customers, Agro-Mar and
# the vehicle inspection adopted, the six known ones updated.
down=$(block "What came down to the station" "$W/out")
check "counterparties" "300 new, 2 adopted from the station's own, 6 updated, 2 the station's own" \
  "$(value "Counterparties" "$down")"
check "payment forms" "1 new, 4 adopted from the station's own, 0 updated, 0 the station's own" \
  "$(value "Payment forms" "$down")"
check "vehicles" "32 new, 1 adopted from the station's own, 0 updated, 0 the station's own" \
  "$(value "Vehicles" "$down")"
check "cards" "66 new, 0 adopted from the station's own, 0 updated, 0 the station's own" \
  "$(value "Cards (bar codes)" "$down")"
check "download status row" "status 1, info: Pobieranie. Synchronizacja nie zakończona" \
  "$(value "Synch row, station 12, plug-in 1" "$down")"

# Passwords reach neither the output nor any file the run leaves, apart from
# the settings file they come from.
for name in DefaultProfilePassword CentralaProfilePassword; do
  pw=$(awk -F= -v n="$name" '$1 == n { v = $2 } END { print v }' "$src/config/tarv.conf")
  [ -n "$pw" ] || { check "$name in config/tarv.conf" "set" "missing"; continue; }
  check "$name in the output" "" "$(grep -c -F -- "$pw" "$W/out" "$W/err" | grep -v ':0$')"
  check "$name in the demo folder" "" "$(grep -r -l -a -F --exclude=tarv.conf -- "$pw" "$demo")"
done
check "settings copy private" 600 "$(stat -c %a "$demo/tarv.conf")"

# A second call replaces the folder it wrote.
echo stale >"$demo/stale.txt"
bash "$src/scripts/run.sh" "$demo" >"$W/out2" 2>"$W/err2"
check "exit code of the second call" 0 $?
check "old folder replaced" "no" "$([ -e "$demo/stale.txt" ] && echo yes || echo no)"
check "fresh export" "$first" "$(block "After the first run" "$W/out2")"

[ $fails -eq 0 ] && echo "run.sh: all checks passed"
exit $fails
