#!/usr/bin/env bash
# scripts/run.sh end to end in a temporary demo folder: it refuses a folder
# it did not write, exports the demo station's finished reports on the first
# run and nothing more on the second, downloads the head office's
# counterparties and dictionaries to the station and uploads the station's
# own, keeps passwords out of what
# it prints and leaves, and replaces its own folder on the next call. That
# call moves the head office to a private PostgreSQL server (--server) and
# must tell the same story; a third, stopped halfway, stops its server.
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
value() {  # start of a summary line, block text: the rest of that line, blanks in front dropped
  printf '%s\n' "$2" | L="  $1" awk 'index($0, ENVIRON["L"]) == 1 { s = substr($0, length(ENVIRON["L"]) + 1); sub(/^ +/, "", s); print s }'
}

# A folder the script did not write stays untouched, and nothing is built.
mkdir "$W/foreign"
echo keep >"$W/foreign/keep.txt"
bash "$src/scripts/run.sh" "$W/foreign" >"$W/out" 2>"$W/err"
check "exit code for a foreign folder" 1 $?
check "foreign folder kept" "keep.txt" "$(ls -A "$W/foreign")"
check "refusal message" "run.sh: $W/foreign exists and is not a demo folder written by this script; name another one" \
  "$(cat "$W/err")"

# A folder that cannot be written is named before anything is built.
echo file >"$W/file"
for bad in "$W/file/demo:$W/file is not a folder" "/proc/tarv-demo:/proc is not writable"; do
  dir=${bad%%:*} why=${bad#*:}
  bash "$src/scripts/run.sh" "$dir" >"$W/out" 2>"$W/err"
  check "exit code for $dir" 1 $?
  check "nothing built for $dir" "" "$(cat "$W/out")"
  case "$why" in
    *"not a folder") text="run.sh: cannot create the demo folder $dir: $why; name another one" ;;
    *) text="run.sh: cannot write the demo folder $dir: $why; name another one" ;;
  esac
  check "message for $dir" "$text" "$(cat "$W/err")"
done

demo=$W/demo
bash "$src/scripts/run.sh" "$demo" >"$W/out" 2>"$W/err"
rc=$?
check "exit code" 0 $rc
[ $rc -eq 0 ] || { cat "$W/out" "$W/err"; exit 1; }
check "host results" "$(printf 'Result: 0\nResult: 0\nResult: 0')" "$(grep '^Result:' "$W/out")"

before=$(block "Before the first run" "$W/out")
first=$(block "After the first run" "$W/out")
second=$(block "After the second run" "$W/out")
# Reports 401..421 are past the 7-day edit period; 422..428 wait.
date='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}'
matches() {  # description, extended regex, actual
  if ! printf '%s' "$3" | grep -Eqx -- "$2"; then check "$1" "/$2/" "$3"; fi
}
check "nothing sent before" "none [RapSprzNagl]" "$(value "Reports sent to the head office: " "$before")"
matches "ready before" "21; the next run sends them \[NaglRapD5\]" \
  "$(value "Reports ready at the station, their edit period over: " "$before")"
check "export before" "not run yet, - [Synch]" "$(value "The export at the head office: " "$before")"
matches "reports sent" "21, from $date to $date, gross [0-9]+\.[0-9]{2} PLN \[RapSprzNagl, RapSprzPoz\]" \
  "$(value "Reports sent to the head office: " "$first")"
check "documents" "14 documents: 1 cancelled, 1 with a corrected buyer [NaglDokStacja]" \
  "$(value "  with " "$first")"
matches "reports waiting, and why" "7, from $date to $date, still in the 7-day invoice-edit period;" \
  "$(value "Reports waiting at the station: " "$first")"
check "none ready after the run" "" "$(value "Reports ready at the station" "$first")"
check "export status" "status 0, no message [Synch]" "$(value "The export at the head office: " "$first")"
check "logs named last" "  Logs: $W/demo/log/ (code page 1250, CR LF; read one with: iconv -f CP1250 -t UTF-8 FILE)" \
  "$(printf '%s\n' "$first" | tail -n 1)"
watermark() { value "The next run starts from reports ending at or after " "$1"; }
if [ "$(watermark "$first")" = "$(watermark "$before")" ]; then
  check "watermark moved" "a later date" "unchanged"
fi
# The gross is that of the report lines at the head office.
hq_password=$(awk -F= '$1 == "CentralaProfilePassword" { v = $2 } END { print v }' "$src/config/tarv.conf")
gross=$(printf '%s\n' "$hq_password" | TARV_DATA_DIR=$W/demo/data "$BUILD_DIR/tools/tarvdb" run xe centrala \
  <(echo 'SELECT ROUND(SUM(Brutto), 2) FROM RapSprzPoz;') 2>/dev/null)
matches "gross of the report lines" ".*gross $(printf '%.2f' "$gross") PLN.*" "$(value "Reports sent to the head office: " "$first")"
check "second run adds nothing" "$first" "$second"

# The counterparty download: the network's 300 new customers, Agro-Mar and
# the vehicle inspection adopted, the six known ones updated; the station's
# two own counterparties went up and are linked to what the head office made.
down=$(block "What came down to the station" "$W/out")
check "counterparties" "300 new, 2 adopted from the station's own, 6 updated, 0 the station's own" \
  "$(value "Counterparties" "$down")"
check "payment forms" "1 new, 4 adopted from the station's own, 0 updated, 0 the station's own" \
  "$(value "Payment forms" "$down")"
check "vehicles" "32 new, 1 adopted from the station's own, 0 updated, 0 the station's own" \
  "$(value "Vehicles" "$down")"
check "cards" "66 new, 0 adopted from the station's own, 0 updated, 0 the station's own" \
  "$(value "Cards (bar codes)" "$down")"
check "closing status row" "status 0, info: (empty)" "$(value "Synch row, station 12, plug-in 1" "$down")"
up=$(block "What went up to the head office" "$W/out")
check "counterparties sent" "2 (2 records)" "$(value "Counterparties sent" "$up")"
check "own counterparties linked" "2" "$(value "Station's own counterparties linked" "$up")"

# Passwords reach neither the output nor any file the run leaves, apart from
# the settings file they come from.
no_passwords() {  # output file, error file
  for name in DefaultProfilePassword CentralaProfilePassword; do
    pw=$(awk -F= -v n="$name" '$1 == n { v = $2 } END { print v }' "$src/config/tarv.conf")
    [ -n "$pw" ] || { check "$name in config/tarv.conf" "set" "missing"; continue; }
    check "$name in the output" "" "$(grep -c -F -- "$pw" "$1" "$2" | grep -v ':0$')"
    check "$name in the demo folder" "" "$(grep -r -l -a -F --exclude=tarv.conf -- "$pw" "$demo")"
  done
  check "settings copy private" 600 "$(stat -c %a "$demo/tarv.conf")"
}
no_passwords "$W/out" "$W/err"

# A host started once without the settings file says so, writes no profile
# without its password, and connects once the file is there.
mkdir -p "$W/fresh/bin"
cp "$demo/bin/pluginhost" "$W/fresh/bin/"
plugin=$BUILD_DIR/deliverables/Lumbrez/libLumbrez.so
run_fresh() {  # settings file
  (cd "$W/fresh" && TARV_CONFIG=$1 TARV_REGISTRY=$demo/registry.reg TARV_DATA_DIR=$demo/data \
    "$W/fresh/bin/pluginhost" "$plugin" >"$W/fresh/out" 2>"$W/fresh/err")
}
run_fresh "$W/missing.conf"
check "result without settings" 99 $?
check "settings named once on standard error" 1 "$(grep -c -F "Installation settings file $W/missing.conf is missing" "$W/fresh/err")"
check "no profile without settings" "" "$(ls -A "$W/fresh/bin/Profile")"
run_fresh "$demo/tarv.conf"
check "result once the settings are there" 0 $?
check "nothing said about settings then" 0 "$(grep -c -F "Installation settings" "$W/fresh/err")"

# A second call replaces the folder it wrote, this time with the head office
# on a server of its own. As root that server runs as nobody, who must pass
# through the test's folder.
echo stale >"$demo/stale.txt"
chmod 0711 "$W"
bash "$src/scripts/run.sh" --server "$demo" >"$W/out2" 2>"$W/err2"
rc=$?
check "exit code of the second call" 0 $rc
[ $rc -eq 0 ] || cat "$W/out2" "$W/err2"
check "old folder replaced" "no" "$([ -e "$demo/stale.txt" ] && echo yes || echo no)"
# Only the head office moved: its login is on the server, the station's file stays.
check "databases in files" "TARV.sqlite" "$(ls "$demo/data/xe")"
check "head office created on the server" "tarvdb: created centrala@CENTRALA on its server" \
  "$(grep -F 'centrala@CENTRALA' "$W/err2")"
check "head office address named a server" "1" "$(grep -c '^HeadOfficeServer.CENTRALA=host=' "$demo/tarv.conf")"
check "server stopped at the end" "no" "$([ -e "$demo/pg/data/postmaster.pid" ] && echo yes || echo no)"
# The demo's reports are dated from the hour it runs in, which may have moved on.
undated() { printf '%s\n' "$1" | sed -E "s/$date/DATE/g"; }
check "fresh export" "$(undated "$first")" "$(undated "$(block "After the first run" "$W/out2")")"
check "the same second run" "$(undated "$second")" "$(undated "$(block "After the second run" "$W/out2")")"
# The watermarks carry the time of the run.
untimed() { printf '%s\n' "$1" | grep -v Watermark; }
check "the same download" "$(untimed "$down")" "$(untimed "$(block "What came down to the station" "$W/out2")")"
check "the same upload" "$(untimed "$up")" "$(untimed "$(block "What went up to the head office" "$W/out2")")"
no_passwords "$W/out2" "$W/err2"

# Stopped halfway, once its server runs, the script stops the server too.
bash "$src/scripts/run.sh" --server "$demo" >"$W/out3" 2>&1 &
pid=$!
for _ in $(seq 600); do
  grep -q '^== Creating the station' "$W/out3" && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.2
done
kill -TERM $pid
wait $pid
check "exit code when stopped" 143 $?
check "server stopped with the script" "no" "$([ -e "$demo/pg/data/postmaster.pid" ] && echo yes || echo no)"

[ $fails -eq 0 ] && echo "run.sh: all checks passed"
exit $fails
