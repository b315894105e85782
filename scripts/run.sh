#!/usr/bin/env bash
# Builds the system, creates a fresh demo station and head office, and runs
# the sales-report export (libLumbrez.so) on them twice through pluginhost:
# the first run sends the station's finished reports, the second finds
# nothing new. A summary of what reached the head office follows each run.
# Then the counterparty exchange (libSarvimo.so) downloads the head office's
# counterparties and their dictionaries to the station, and a summary says
# what came down. (Its upload to the head office is not there yet, so its
# status row keeps the text of an unfinished download.)
#
#   bash scripts/run.sh [DEMO_DIR]        DEMO_DIR defaults to build/demo
#
# BUILD_DIR picks the build folder (default: build). The demo folder holds
# the host, its profiles, the databases, the registry file and the logs; the
# script replaces it only when it wrote it itself (marker file .tarv-demo).
# Database passwords come from the installation settings (config/tarv.conf),
# the same file the plug-ins read when they write their first profiles.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
demo_dir=${1:-$build_dir/demo}
marker=.tarv-demo

fail() {
  echo "run.sh: $*" >&2
  exit 1
}

# Never delete a folder this script did not create: checked before the build
# and again just before the folder is replaced.
check_demo_dir() {
  [ -e "$demo_dir" ] && [ ! -e "$demo_dir/$marker" ] || return 0
  if [ ! -d "$demo_dir" ] || [ -n "$(ls -A "$demo_dir")" ]; then
    fail "$demo_dir exists and is not a demo folder written by this script; name another one"
  fi
}
check_demo_dir

bash scripts/build.sh

build_dir=$(cd "$build_dir" && pwd)
tarvdb=$build_dir/tools/tarvdb
host=$build_dir/host/pluginhost
plugin=$build_dir/deliverables/Lumbrez/libLumbrez.so
sarvimo=$build_dir/deliverables/Sarvimo/libSarvimo.so
for f in "$tarvdb" "$host" "$plugin" "$sarvimo"; do
  [ -f "$f" ] || fail "$f was not built"
done

# ---------------------------------------------------------------- demo folder

check_demo_dir
if [ -e "$demo_dir/$marker" ]; then
  rm -rf -- "$demo_dir"
fi
mkdir -p "$demo_dir"
demo_dir=$(cd "$demo_dir" && pwd)
echo "Demo folder written by scripts/run.sh; the script deletes it on its next run." >"$demo_dir/$marker"
mkdir -p "$demo_dir/bin" "$demo_dir/data" "$demo_dir/log"
# Profiles are written into "Profile" beside the host on its first start.
cp "$host" "$demo_dir/bin/pluginhost"

config=$demo_dir/tarv.conf
install -m 0600 config/tarv.conf "$config"

# A setting as the plug-ins read it: names without regard to case, blanks
# trimmed, the last line wins; the fallback when no line names it.
setting() {
  awk -v want="$(printf '%s' "$1" | tr '[:upper:]' '[:lower:]')" -v value="$2" '
    /^[[:space:]]*#/ { next }
    {
      i = index($0, "=")
      if (i == 0) next
      name = substr($0, 1, i - 1)
      gsub(/^[[:space:]]+|[[:space:]]+$/, "", name)
      if (tolower(name) != want) next
      value = substr($0, i + 1)
      gsub(/^[[:space:]]+|[[:space:]]+$/, "", value)
    }
    END { print value }' "$config"
}
address=$(setting DefaultDatabaseName xe)
station_user=$(setting DefaultUserName tarv)
station_password=$(setting DefaultProfilePassword "")
centrala_user=$(setting CentralaUserName centrala)
centrala_password=$(setting CentralaProfilePassword "")
[ -n "$station_password" ] || fail "config/tarv.conf sets no DefaultProfilePassword"
[ -n "$centrala_password" ] || fail "config/tarv.conf sets no CentralaProfilePassword"
[ "$(setting DefaultStationName SERV)" = SERV ] ||
  echo "run.sh: warning: the demo databases know workstation SERV only" >&2

# The log key points the logs into the demo folder.
log_dir=$demo_dir/log/
escaped=${log_dir//\\/\\\\}
escaped=${escaped//\"/\\\"}
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Kelto\\Log]\r\n"Log"="%s"\r\n"ZapisLogow"=dword:00000001\r\n' \
  "$escaped" >"$demo_dir/registry.reg"

export TARV_REGISTRY=$demo_dir/registry.reg
export TARV_DATA_DIR=$demo_dir/data
export TARV_CONFIG=$config

# ---------------------------------------------------------------- databases

# Passwords reach tarvdb on its standard input only (printf is a builtin, so
# they never show on a command line).
db() {  # USER PASSWORD tarvdb-arguments...
  local user=$1 password=$2
  shift 2
  printf '%s\n' "$password" | "$tarvdb" "$1" "$address" "$user" "${@:2}"
}
echo "== Creating the station ($station_user@$address) and the head office ($centrala_user@$address)"
db "$station_user" "$station_password" create
db "$centrala_user" "$centrala_password" create
db "$station_user" "$station_password" run schema/station.sql schema/demo/station.sql >/dev/null
db "$centrala_user" "$centrala_password" run schema/headoffice.sql schema/demo/headoffice.sql >/dev/null

summary() {
  {
    db "$centrala_user" "$centrala_password" run <(cat <<'SQL'
SELECT 'Sales reports (RapSprzNagl)', COUNT(*) FROM RapSprzNagl;
SELECT 'Report lines (RapSprzPoz)', COUNT(*) FROM RapSprzPoz;
SELECT 'Documents (NaglDokStacja)', COUNT(*) FROM NaglDokStacja;
SELECT '  cancelled', COUNT(*) FROM NaglDokStacja WHERE Anul = 1;
SELECT '  with a corrected buyer', COUNT(*) FROM NaglDokStacja WHERE KorKontr = 1;
SELECT 'Document lines (PozDokStacja)', COUNT(*) FROM PozDokStacja;
SELECT 'Payment forms (FormaPlDokStacja)', COUNT(*) FROM FormaPlDokStacja;
SELECT 'Gross of the documents', ROUND(NVL(SUM(Brutto), 0), 2) FROM NaglDokStacja;
SELECT 'Synch row, station 12, plug-in 10', 'status ' || Status || ', info: ' || NVL(Info, '(empty)')
FROM Synch WHERE StacjaID = 12 AND DLLID = 10
UNION ALL
SELECT 'Synch row, station 12, plug-in 10', '(none)' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM Synch WHERE StacjaID = 12 AND DLLID = 10);
SQL
)
    db "$station_user" "$station_password" run <(cat <<'SQL'
SELECT 'Station D5 reports sent / waiting',
       SUM(KELT_BIT_AND(Stan, 1)) || ' / ' || SUM(1 - KELT_BIT_AND(Stan, 1)) FROM NaglRapD5 WHERE TypRap = 1;
SELECT 'Watermark DoCentrali\ExpD5DataOd', V.DATAD
FROM Rejestr V JOIN Rejestr K ON K.ID = V.PARENTKEYID JOIN Rejestr G ON G.ID = K.PARENTKEYID
WHERE G.PARENTKEYID = 0 AND G.NAME = 'GLOBAL' AND K.NAME = 'DoCentrali' AND V.NAME = 'ExpD5DataOd';
SQL
)
  } | awk -F'\t' '{ printf "  %-36s %s\n", $1, $2 }'
}

# ---------------------------------------------------------------- runs

echo
echo "== Before the first run"
summary

code=0
for run in first second; do
  echo
  echo "== The $run run: pluginhost $plugin"
  # From inside the demo folder, so nothing lands in the source tree.
  (cd "$demo_dir" && "$demo_dir/bin/pluginhost" "$plugin") || code=$?
  echo "pluginhost exit code: $code"
  [ "$code" -eq 0 ] || break
  echo
  echo "== After the $run run"
  summary
done

# ---------------------------------------------------- counterparty exchange

# The station's tables the download writes, as they were before it: the
# summary compares against this copy (kept in the demo station only).
sarvimo_tables="Kontrahent:ID:OstatniaModyfik FormPlat:ID:Data GrupyKontrah:GK_ID:Data BOMarka:ID:Data BODzial:ID:Data
BOKierowca:ID:Data Auto:ID:Data KodKreskowy:ID:Data"
snapshot() {
  echo "CREATE TABLE DemoPrzed (Tabela VARCHAR2(30), ID NUMBER(10), CentralaID NUMBER(10), Zmiana DATE);"
  for t in $sarvimo_tables; do
    IFS=: read -r table key changed <<<"$t"
    echo "INSERT INTO DemoPrzed SELECT '$table', $key, CentralaID, $changed FROM $table;"
  done
}
# One line per table: rows new at the station, station rows adopted by a
# head-office twin, linked rows the head office changed, and rows that are
# still the station's own.
came_down() {
  for t in $sarvimo_tables; do
    IFS=: read -r table key changed <<<"$t"
    local label
    case $table in
      Kontrahent) label="Counterparties" ;;
      FormPlat) label="Payment forms" ;;
      GrupyKontrah) label="Counterparty groups" ;;
      BOMarka) label="Vehicle brands" ;;
      BODzial) label="Departments" ;;
      BOKierowca) label="Drivers" ;;
      Auto) label="Vehicles" ;;
      KodKreskowy) label="Cards (bar codes)" ;;
    esac
    local before="DemoPrzed P WHERE P.Tabela = '$table' AND P.ID = X.$key"
    cat <<SQL
SELECT '$label',
  (SELECT COUNT(*) FROM $table X WHERE NOT EXISTS (SELECT 1 FROM $before)) || ' new, ' ||
  (SELECT COUNT(*) FROM $table X WHERE NVL(X.CentralaID, 0) > 0 AND EXISTS
     (SELECT 1 FROM $before AND NVL(P.CentralaID, 0) = 0)) || ' adopted from the station''s own, ' ||
  (SELECT COUNT(*) FROM $table X WHERE EXISTS (SELECT 1 FROM $before AND NVL(P.CentralaID, 0) > 0
     AND NVL(P.Zmiana, 0) <> NVL(X.$changed, 0))) || ' updated, ' ||
  (SELECT COUNT(*) FROM $table X WHERE NVL(X.CentralaID, 0) = 0) || ' the station''s own'
FROM DUAL;
SQL
  done
}
sarvimo_summary() {
  {
    db "$station_user" "$station_password" run <(came_down)
    db "$station_user" "$station_password" run <(cat <<'SQL'
SELECT 'Watermark ImpOstatniKontrah', V.DATAD
FROM Rejestr V JOIN Rejestr K ON K.ID = V.PARENTKEYID JOIN Rejestr G ON G.ID = K.PARENTKEYID
WHERE G.PARENTKEYID = 0 AND G.NAME = 'GLOBAL' AND K.NAME = 'DoCentrali' AND V.NAME = 'ImpOstatniKontrah';
SQL
)
    db "$centrala_user" "$centrala_password" run <(cat <<'SQL'
SELECT 'Synch row, station 12, plug-in 1', 'status ' || Status || ', info: ' || NVL(Info, '(empty)')
FROM Synch WHERE StacjaID = 12 AND DLLID = 1;
SQL
)
  } | awk -F'\t' '{ printf "  %-36s %s\n", $1, $2 }'
}

if [ "$code" -eq 0 ]; then
  db "$station_user" "$station_password" run <(snapshot) >/dev/null
  echo
  echo "== Counterparty download: pluginhost $sarvimo"
  (cd "$demo_dir" && "$demo_dir/bin/pluginhost" "$sarvimo") || code=$?
  echo "pluginhost exit code: $code"
  echo
  echo "== What came down to the station"
  sarvimo_summary
fi

echo
echo "Logs: $demo_dir/log"
ls "$demo_dir/log"
exit "$code"
