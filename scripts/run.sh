#!/usr/bin/env bash
# Builds what the demo needs (the host, tarvdb and the plug-ins), creates a
# fresh demo station and head office, and runs the sales-report export
# (libLumbrez.so) on them twice through pluginhost: the first run sends the
# station's finished reports, the second finds nothing new. After each run a
# summary says what happened, in a station manager's words (one function per
# plug-in, *_summary), and where the logs are.
# Then the counterparty exchange (libSarvimo.so) downloads the head office's
# counterparties and their dictionaries to the station and uploads what the
# station created or changed, and a summary says what came down and what
# went up.
#
#   bash scripts/run.sh [--server] [DEMO_DIR]   DEMO_DIR defaults to build/demo
#
# --server puts the head office on a private PostgreSQL server that the
# script starts in DEMO_DIR/pg (its socket there, no TCP port; as root it
# runs as nobody) and stops when it ends, however it ends (the next run stops
# one left by a run killed outright). The head office then gets an address
# of its own, CENTRALA, which the demo's settings name as that server
# (HeadOfficeServer.CENTRALA) and its profile "Centrala" points at; the
# station stays a file. Without it both are files.
#
# BUILD_DIR picks the build folder (default: build). The demo folder holds
# the host, its profiles, the databases, the registry file and the logs; the
# script replaces it only when it wrote it itself (marker file .tarv-demo).
# Database passwords come from the installation settings (config/tarv.conf),
# the same file the plug-ins read when they write their first profiles.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
server=0
if [ "${1:-}" = --server ]; then
  server=1
  shift
fi
demo_dir=${1:-$build_dir/demo}
marker=.tarv-demo

fail() {
  echo "run.sh: $*" >&2
  exit 1
}

# What the demo runs: built alone, not the whole tree with its tests.
demo_targets=(pluginhost tarvdb tarvprofile Lumbrez Sarvimo)

# Never delete a folder this script did not create: checked before the build
# and again just before the folder is replaced.
check_demo_dir() {
  [ -e "$demo_dir" ] && [ ! -e "$demo_dir/$marker" ] || return 0
  if [ ! -d "$demo_dir" ] || [ -n "$(ls -A "$demo_dir")" ]; then
    fail "$demo_dir exists and is not a demo folder written by this script; name another one"
  fi
}
check_demo_dir

# The demo folder must be writable before minutes go into a build: the
# nearest folder that exists on the way to it takes a probe.
check_demo_dir_writable() {
  local d=$demo_dir
  [ -e "$d/$marker" ] && d=$(dirname "$d")  # it is replaced: its parent is written
  while [ ! -e "$d" ]; do d=$(dirname "$d"); done
  [ -d "$d" ] || fail "cannot create the demo folder $demo_dir: $d is not a folder; name another one"
  local probe
  probe=$(mktemp -d "$d/.tarv-demo-probe.XXXXXX" 2>/dev/null) ||
    fail "cannot write the demo folder $demo_dir: $d is not writable; name another one"
  rmdir "$probe"
}
check_demo_dir_writable

bash scripts/deps.sh

# The server's programs: Debian keeps them out of PATH.
if [ "$server" -eq 1 ]; then
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -n "$pg_bin" ] && [ -x "$pg_bin/initdb" ] && [ -x "$pg_bin/pg_ctl" ] ||
    fail "--server needs PostgreSQL's initdb and pg_ctl (Debian package postgresql)"
  command -v psql >/dev/null || fail "--server needs psql (Debian package postgresql-client)"
fi

cmake -S . -B "$build_dir" -G Ninja >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target "${demo_targets[@]}"

build_dir=$(cd "$build_dir" && pwd)
tarvdb=$build_dir/tools/tarvdb
tarvprofile=$build_dir/tools/tarvprofile
host=$build_dir/host/pluginhost
plugin=$build_dir/deliverables/Lumbrez/libLumbrez.so
sarvimo=$build_dir/deliverables/Sarvimo/libSarvimo.so
for f in "$tarvdb" "$tarvprofile" "$host" "$plugin" "$sarvimo"; do
  [ -f "$f" ] || fail "$f was not built"
done

# ---------------------------------------------------------------- demo folder

# The server of a --server run, as root run by nobody.
as_server_user=()
[ "$(id -u)" -ne 0 ] || as_server_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
# Stops the server of the demo folder, if one runs: pg_ctl first, then its
# process group by the pid file.
stop_server() {
  local data=$demo_dir/pg/data
  [ -f "$data/postmaster.pid" ] || return 0
  local bin=${pg_bin:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
  "${as_server_user[@]}" "$bin/pg_ctl" -D "$data" -m fast -w -t 60 stop >/dev/null 2>&1 && return 0
  local pid
  pid=$(head -n 1 "$data/postmaster.pid" 2>/dev/null) || return 0
  [ -n "$pid" ] && { kill -KILL -- "-$pid" || kill -KILL "$pid"; } 2>/dev/null
  return 0
}

check_demo_dir
if [ -e "$demo_dir/$marker" ]; then
  # A server left running by a run that was killed goes with its folder.
  stop_server
  # The marker goes last: a run ended halfway leaves a folder still marked ours.
  find "$demo_dir" -mindepth 1 -maxdepth 1 ! -name "$marker" -exec rm -rf -- {} +
  rm -f -- "$demo_dir/$marker"
  rmdir -- "$demo_dir"
fi
mkdir -p -m 0700 "$demo_dir"
demo_dir=$(cd "$demo_dir" && pwd)
echo "Demo folder written by scripts/run.sh; the script deletes it on its next run." >"$demo_dir/$marker"
mkdir -p -m 0700 "$demo_dir/bin" "$demo_dir/data" "$demo_dir/log"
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

# ---------------------------------------------------------------- server

# The head office's address: the station's unless it moves to the server.
hq_address=$address
if [ "$server" -eq 1 ]; then
  pg_dir=$demo_dir/pg
  # The socket's path must fit the system's limit of 107 bytes.
  [ $((${#pg_dir} + 17)) -le 107 ] || fail "the demo folder's path is too long for the server's socket; name a shorter one"
  case $pg_dir in *[[:space:]\\\'\"]*) fail "the demo folder's path holds a blank or a quote, which the server's options cannot; name another one" ;; esac
  mkdir -m 0700 "$pg_dir"
  if [ ${#as_server_user[@]} -gt 0 ]; then
    # initdb refuses root: nobody runs the server and must pass through every
    # folder on the way to its own.
    chmod 0711 "$demo_dir"
    d=$(dirname "$demo_dir")
    while [ "$d" != / ]; do
      [ -n "$(find "$d" -maxdepth 0 -perm -o+x)" ] ||
        fail "the server runs as nobody, who cannot pass through $d: give it o+x or name another demo folder"
      d=$(dirname "$d")
    done
    chown nobody:nogroup "$pg_dir"
  fi
  # The administrator's password is made here and lives in this script only:
  # initdb reads it from a file removed at once, tarvdb and psql from their
  # input or environment.
  admin_password=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
  (umask 077 && printf '%s\n' "$admin_password" >"$pg_dir/pw")
  [ ${#as_server_user[@]} -eq 0 ] || chown nobody:nogroup "$pg_dir/pw"
  "${as_server_user[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U postgres --pwfile="$pg_dir/pw" -A scram-sha-256 \
    -E UTF8 --locale=C.UTF-8 --no-sync >"$pg_dir/initdb.log" 2>&1 || { rm -f "$pg_dir/pw"; fail "initdb failed: see $pg_dir/initdb.log"; }
  rm -f "$pg_dir/pw"
  # From here on the server stops however the script ends.
  trap stop_server EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM HUP
  echo "== Starting the head office's PostgreSQL server in $pg_dir (socket only, no TCP port)"
  "${as_server_user[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 60 \
    -o "-k $pg_dir -c listen_addresses=" start >/dev/null || fail "the server did not start: see $pg_dir/server.log"
  PGPASSWORD=$admin_password psql -q -X -h "$pg_dir" -U postgres -d postgres -c "CREATE DATABASE tarv" >/dev/null ||
    fail "the server's database could not be created"
  hq_address=CENTRALA
  printf '\n# scripts/run.sh --server: the head office on the demo server\nHeadOfficeServer.%s=host=%s port=5432 dbname=tarv\n' \
    "$hq_address" "$pg_dir" >>"$config"
fi

# ---------------------------------------------------------------- databases

# Passwords reach tarvdb on its standard input only (printf is a builtin, so
# they never show on a command line).
db() {  # USER PASSWORD tarvdb-arguments...
  local user=$1 password=$2 at=$address
  shift 2
  [ "$user" != "$centrala_user" ] || at=$hq_address
  printf '%s\n' "$password" | "$tarvdb" "$1" "$at" "$user" "${@:2}"
}
echo "== Creating the station ($station_user@$address) and the head office ($centrala_user@$hq_address)"
db "$station_user" "$station_password" create
if [ "$server" -eq 1 ]; then
  # On the server the administrator makes the login: its password comes second.
  printf '%s\n%s\n' "$centrala_password" "$admin_password" | "$tarvdb" create "$hq_address" "$centrala_user"
else
  db "$centrala_user" "$centrala_password" create
fi
db "$station_user" "$station_password" run schema/station.sql schema/demo/station.sql >/dev/null
db "$centrala_user" "$centrala_password" run schema/headoffice.sql schema/demo/headoffice.sql >/dev/null

# Runs SQL (standard input) on the head office or the station; prints the
# result rows, tab-separated.
# (tarvdb reads the password on its own standard input.)
hq_sql() { db "$centrala_user" "$centrala_password" run <(cat); }
station_sql() { db "$station_user" "$station_password" run <(cat); }

# A date of tarvdb's output ("yyyy-mm-dd hh:nn:ss") to the minute.
minutes() { printf '%s' "${1:0:16}"; }

station_id=12  # StacjaID of the demo station (GLOBAL\DoCentrali)

# The first and last date of a query's date column ("-" when no row), to the
# minute. Dates keep their type only when selected as plain columns.
date_range() {  # sql-runner, "FROM ... WHERE ..." with columns DataOd and DataDo
  local first last
  first=$("$1" <<<"SELECT DataOd $2 ORDER BY DataOd LIMIT 1;")
  last=$("$1" <<<"SELECT DataDo $2 ORDER BY DataDo DESC LIMIT 1;")
  printf 'from %s to %s' "$(minutes "${first:--}")" "$(minutes "${last:--}")"
}

# The sales-report export: what reached the head office, what waits at the
# station and why.
lumbrez_summary() {
  local sent gross docs cancelled corrected period waiting ready status info watermark
  local sent_from="FROM RapSprzNagl WHERE StacjaID = $station_id"
  IFS=$'\t' read -r sent gross < <(hq_sql <<SQL
SELECT (SELECT COUNT(*) $sent_from),
       (SELECT NVL(SUM(P.Brutto), 0) FROM RapSprzPoz P JOIN RapSprzNagl R ON R.RapSprzNaglID = P.RapSprzNaglID
        WHERE R.StacjaID = $station_id)
FROM DUAL;
SQL
)
  IFS=$'\t' read -r docs cancelled corrected < <(hq_sql <<SQL
SELECT COUNT(*), NVL(SUM(CASE WHEN Anul = 1 THEN 1 ELSE 0 END), 0),
       NVL(SUM(CASE WHEN KorKontr = 1 THEN 1 ELSE 0 END), 0)
FROM NaglDokStacja WHERE StacjaID = $station_id;
SQL
)
  IFS=$'\t' read -r status info < <(hq_sql <<SQL
SELECT 'status ' || Status, NVL(Info, 'no message') FROM Synch WHERE StacjaID = $station_id AND DLLID = 10
UNION ALL
SELECT 'not run yet', '-' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM Synch WHERE StacjaID = $station_id AND DLLID = 10);
SQL
)
  # The invoice-edit period: a report is sent once it ended that many days ago.
  period=$(station_sql <<'SQL'
SELECT NVL(MAX(V.DATAI), 0) FROM Rejestr V JOIN Rejestr K ON K.ID = V.PARENTKEYID
JOIN Rejestr G ON G.ID = K.PARENTKEYID
WHERE G.PARENTKEYID = 0 AND G.NAME = 'GLOBAL' AND K.NAME = 'Dokumenty' AND V.NAME = 'IloscDniEdycjiFakturyUslugowej';
SQL
)
  watermark=$(station_sql <<'SQL'
SELECT V.DATAD FROM Rejestr V JOIN Rejestr K ON K.ID = V.PARENTKEYID JOIN Rejestr G ON G.ID = K.PARENTKEYID
WHERE G.PARENTKEYID = 0 AND G.NAME = 'GLOBAL' AND K.NAME = 'DoCentrali' AND V.NAME = 'ExpD5DataOd';
SQL
)
  local unsent="FROM NaglRapD5 WHERE TypRap = 1 AND KELT_BIT_AND(Stan, 1) = 0"
  local waiting_from="$unsent AND DataDo > SYSDATE - $period"
  IFS=$'\t' read -r waiting ready < <(station_sql <<SQL
SELECT (SELECT COUNT(*) $waiting_from), (SELECT COUNT(*) $unsent AND DataDo <= SYSDATE - $period) FROM DUAL;
SQL
)
  if [ "$sent" -gt 0 ]; then
    printf '  Reports sent to the head office: %s, %s, gross %.2f PLN [RapSprzNagl, RapSprzPoz]\n' \
      "$sent" "$(date_range hq_sql "$sent_from")" "$gross"
    printf '    with %s documents: %s cancelled, %s with a corrected buyer [NaglDokStacja]\n' \
      "$docs" "$cancelled" "$corrected"
  else
    printf '  Reports sent to the head office: none [RapSprzNagl]\n'
  fi
  if [ "$waiting" -gt 0 ]; then
    printf '  Reports waiting at the station: %s, %s, still in the %s-day invoice-edit period;\n' \
      "$waiting" "$(date_range station_sql "$waiting_from")" "$period"
    printf '    each is sent by the first run once its period is over [NaglRapD5]\n'
  else
    printf '  Reports waiting at the station: none [NaglRapD5]\n'
  fi
  if [ "$ready" -gt 0 ]; then
    printf '  Reports ready at the station, their edit period over: %s; the next run sends them [NaglRapD5]\n' "$ready"
  fi
  printf '  The export at the head office: %s, %s [Synch]\n' "$status" "$info"
  printf '  The next run starts from reports ending at or after %s [Rejestr GLOBAL\\DoCentrali\\ExpD5DataOd]\n' \
    "$(minutes "${watermark:--}")"
}

# Every plug-in's summary, then the logs.
summary() {
  lumbrez_summary
  printf '  Logs: %s (code page 1250, CR LF; read one with: iconv -f CP1250 -t UTF-8 FILE)\n' "$demo_dir/log/"
}

# The host's profiles as its first start writes them, with "Centrala" at the
# head office's own address on the server.
if [ "$server" -eq 1 ]; then
  cp "$tarvprofile" "$demo_dir/bin/tarvprofile"
  (cd "$demo_dir" && "$demo_dir/bin/tarvprofile" Centrala "$hq_address")
  rm -f "$demo_dir/bin/tarvprofile"
fi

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
# The upload watermark: the station rows the upload linked carry it as their
# change time.
exp_mark="(SELECT V.DATAD FROM Rejestr V JOIN Rejestr K ON K.ID = V.PARENTKEYID JOIN Rejestr G ON G.ID = K.PARENTKEYID
  WHERE G.PARENTKEYID = 0 AND G.NAME = 'GLOBAL' AND K.NAME = 'DoCentrali' AND V.NAME = 'ExpOstatniKontrah')"
# One line per table: rows new at the station, station rows adopted by a
# head-office twin, linked rows the head office changed, and rows that are
# still the station's own (rows the upload sent are told under what went up).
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
  (SELECT COUNT(*) FROM $table X WHERE NVL(X.CentralaID, 0) > 0 AND NVL(X.$changed, 0) <> NVL($exp_mark, 0)
     AND EXISTS (SELECT 1 FROM $before AND NVL(P.CentralaID, 0) = 0)) || ' adopted from the station''s own, ' ||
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

# What the upload sent: the head office's history rows (one per record sent)
# and the station's own rows now linked to a head-office record.
went_up() {
  db "$centrala_user" "$centrala_password" run <(cat <<'SQL'
SELECT 'Counterparties sent', COUNT(*) || ' (' || COUNT(DISTINCT KONTRAHENTID) || ' records)' FROM KONTRAHENTH;
SELECT 'Vehicles sent', COUNT(*) FROM AUTOH;
SELECT 'Cards (bar codes) sent', COUNT(*) FROM KODKRESKOWYH;
SELECT 'Groups created by the station', COUNT(*) FROM KontrahentGrupa WHERE KontrahentGrupaID >= 100000;
SQL
)
  db "$station_user" "$station_password" run <(cat <<SQL
SELECT 'Station''s own counterparties linked', COUNT(*) FROM DemoPrzed P WHERE P.Tabela = 'Kontrahent'
  AND NVL(P.CentralaID, 0) = 0 AND EXISTS (SELECT 1 FROM Kontrahent K WHERE K.ID = P.ID
  AND NVL(K.CentralaID, 0) > 0 AND K.OstatniaModyfik = $exp_mark);
SELECT 'Watermark ExpOstatniKontrah', $exp_mark FROM DUAL;
SQL
)
}

if [ "$code" -eq 0 ]; then
  db "$station_user" "$station_password" run <(snapshot) >/dev/null
  echo
  echo "== Counterparty exchange: pluginhost $sarvimo"
  (cd "$demo_dir" && "$demo_dir/bin/pluginhost" "$sarvimo") || code=$?
  echo "pluginhost exit code: $code"
  echo
  echo "== What came down to the station"
  sarvimo_summary
  echo
  echo "== What went up to the head office"
  went_up | awk -F'\t' '{ printf "  %-36s %s\n", $1, $2 }'
fi

echo
echo "Logs in $demo_dir/log/:"
ls "$demo_dir/log"
exit "$code"
