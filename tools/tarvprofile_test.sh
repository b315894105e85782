#!/bin/sh
# tarvprofile beside a host: usage, a profile the settings give no password
# for, and a head office moved to an address of its own while the station's
# profile stays; no password in what it prints.
# usage: tarvprofile_test.sh PATH/TO/tarvprofile
set -u
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
mkdir "$W/host"
cp "$1" "$W/host/tarvprofile"
T="$W/host/tarvprofile"
export TARV_REGISTRY="$W/registry.reg" TARV_CONFIG="$W/tarv.conf"
# The log key keeps the profile log out of the system's log folder.
mkdir "$W/log"
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Kelto\\Log]\r\n"Log"="%s/log/"\r\n' "$W" >"$TARV_REGISTRY"
fails=0
check() {  # description, expected, actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected [$2], got [$3]"
    fails=$((fails + 1))
  fi
}
# The address a profile file names (its third line, kept readable).
address() { sed -n 3p "$W/host/Profile/$1.TarvProfil" | tr -d '\r'; }

"$T" Centrala 2>/dev/null; check "usage" 2 $?
"$T" Centrala "" 2>/dev/null; check "empty address" 2 $?

printf 'DefaultProfilePassword=st4cja\n' >"$TARV_CONFIG"
"$T" Centrala CENTRALA 2>"$W/err"; check "no password for Centrala" 1 $?
check "why" 1 "$(grep -c 'profile Centrala does not read' "$W/err")"

# The defaults are written once, by the first start: a host that wrote them
# without Centrala's password starts again from an empty folder here.
rm -rf "$W/host/Profile"
printf 'DefaultProfilePassword=st4cja\nCentralaProfilePassword=c3ntrala\nDefaultDatabaseName=xe\n' >"$TARV_CONFIG"
"$T" Centrala CENTRALA 2>"$W/err"; check "moved" 0 $?
check "its message" "tarvprofile: profile Centrala (centrala) now at CENTRALA" "$(cat "$W/err")"
check "head office's address" CENTRALA "$(address Centrala)"
check "station's address" xe "$(address Default)"
check "no password printed" 0 "$(grep -c -e st4cja -e c3ntrala "$W/err")"
"$T" Centrala CENTRALA2 2>/dev/null; check "moved again" CENTRALA2 "$(address Centrala)"
check "its log in the log folder" 1 "$(ls "$W/log" | grep -c '^tarvProfil_')"

[ "$fails" -eq 0 ] && echo "tarvprofile: all checks passed"
exit "$fails"
