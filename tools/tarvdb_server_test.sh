#!/bin/sh
# tarvdb on the test run's PostgreSQL server and on a file: the same head-office
# schema and the same checks of its triggers on both, the server's login and
# password change, a failing statement's file and line; on the server, the
# database closed to the logins' CREATE and an address with no server.
# usage: tarvdb_server_test.sh PATH/TO/tarvdb RUN-SERVER-FILE SCHEMA-DIR
set -u
T="$1"
SCHEMA="$3"
FOLDER=$(cat "$2")
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
export TARV_DATA_DIR="$W/data"
fails=0
check() {  # description, expected, actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected [$2], got [$3]"
    fails=$((fails + 1))
  fi
}

db="tarvdb_$$"
PGPASSWORD=haslo psql -q -h "$FOLDER/pg" -U tarv -d postgres -c "CREATE DATABASE $db" || exit 1
# Open to every login, as PostgreSQL 14 and older make a database: create closes it.
PGPASSWORD=haslo psql -q -h "$FOLDER/pg" -U tarv -d "$db" \
  -c "GRANT CREATE ON DATABASE $db TO PUBLIC" -c "GRANT CREATE ON SCHEMA public TO PUBLIC" || exit 1
user="ho_$$"
export TARV_CONFIG="$W/tarv.conf"
printf 'HeadOfficeServer.SERWER=host=%s port=5432 dbname=%s\n' "$FOLDER/pg" "$db" >"$TARV_CONFIG"

printf 'c3ntrala\nhaslo\n' | "$T" create --admin tarv SERWER "$user" 2>"$W/err"; check "create on the server" 0 $?
printf 'c3ntrala\nhaslo\n' | "$T" create --admin tarv SERWER "$user" 2>"$W/err"; check "create twice" 1 $?
printf 'c3ntrala\n' | "$T" create --admin tarv SERWER inny 2>/dev/null; check "no administrator's password" 2 $?
printf 'c3ntrala\nzle\n' | "$T" create --admin tarv SERWER inny 2>/dev/null; check "wrong administrator's password" 3 $?
echo 'c3ntrala' | "$T" create PLIK "$user" 2>/dev/null; check "create a file" 0 $?

cat >"$W/checks.sql" <<'SQL'
INSERT INTO KONTRAHENTH (KONTRAHENTHID, KONTRAHENTID, NAZWA, NIP) VALUES (0, 0, 'Pierwszy', '1');
INSERT INTO KONTRAHENTH (KONTRAHENTHID, KONTRAHENTID, NAZWA, NIP) VALUES (0, 100000, 'Zmieniony', '2');
INSERT INTO AUTOH (AUTOHID, AUTOID, NRREJ) VALUES (0, 0, 'WA 1');
INSERT INTO KODKRESKOWYH (KODKRESKOWYHID, KODKRESKOWYID, KOD) VALUES (0, 0, '590');
SELECT KontrahentID, KontrahentHID, Nazwa, NIP FROM KontrahentAkt ORDER BY 1;
SELECT AutoID, AutoHID, NrRej FROM AutoAkt;
SELECT KodKreskowyID, Kod FROM KodKreskowyAkt;
INSERT INTO RapSprzNagl (RapSprzNaglID, StacjaID, NrRap) VALUES (0, 7, 1);
INSERT INTO RapSprzPoz (RapSprzPozID, RapSprzNaglID, Fisk) VALUES (0, 1, 1);
INSERT INTO NaglDokStacja (NaglDokStacjaID, StacjaID, TypDok, NrDok) VALUES (0, 7, 1, 'FV/1');
INSERT INTO PozDokStacja (PozDokStacjaID, NaglDokStacjaID) VALUES (0, 1);
INSERT INTO FormaPlDokStacja (FormaPlDokStacjaID, NaglDokStacjaID) VALUES (0, 1);
DELETE FROM RapSprzNagl;
DELETE FROM NaglDokStacja;
SELECT (SELECT COUNT(*) FROM RapSprzPoz) + (SELECT COUNT(*) FROM PozDokStacja) + (SELECT COUNT(*) FROM FormaPlDokStacja) FROM DUAL;
INSERT INTO KontrahentGrupa (KontrahentGrupaID, Nazwa) VALUES (0, 'G');
SELECT KontrahentGrupaID, CASE WHEN DataH IS NULL THEN 'bez daty' ELSE 'z data' END FROM KontrahentGrupa;
UPDATE KontrahentGrupa SET DataH = NULL;
UPDATE KontrahentGrupa SET Nazwa = 'H';
SELECT CASE WHEN DataH IS NULL THEN 'bez daty' ELSE 'z data' END FROM KontrahentGrupa;
SQL
expected=$(printf '100000\t2\tZmieniony\t2\n100000\t1\tWA 1\n100000\t590\n0\n100000\tz data\nz data')
for address in SERWER PLIK; do
  echo 'c3ntrala' | "$T" run $address "$user" "$SCHEMA/headoffice.sql" >"$W/out" 2>"$W/err"
  check "$address: the head-office schema" "0:" "$?:$(cat "$W/err")"
  echo 'c3ntrala' | "$T" run $address "$user" "$W/checks.sql" >"$W/out" 2>"$W/err"
  check "$address: the triggers" "0:" "$?:$(cat "$W/err")"
  check "$address: the triggers' rows" "$expected" "$(cat "$W/out")"
  printf 'SELECT 1 FROM DUAL;\nINSERT INTO Stacja (StacjaID) VALUES (1);\nINSERT INTO Stacja (StacjaID) VALUES (1);\n' >"$W/dup.sql"
  echo 'c3ntrala' | "$T" run $address "$user" "$W/dup.sql" >/dev/null 2>"$W/err"; check "$address: a failing statement" 1 $?
  check "$address: its file and line" "$W/dup.sql:3: ORA-00001" "$(sed -n 's/\(ORA-[0-9]*\).*/\1/p' "$W/err")"
  echo 'SELECT COUNT(*) FROM Stacja;' >"$W/count.sql"
  check "$address: the file rolled back" "0" "$(echo 'c3ntrala' | "$T" run $address "$user" "$W/count.sql")"
done

check "create closed the database to the login" "f|f|f" "$(PGPASSWORD=haslo psql -X -A -t -h "$FOLDER/pg" -U tarv -d "$db" \
  -c "SELECT has_database_privilege('$user', '$db', 'CREATE'), has_schema_privilege('$user', 'public', 'CREATE'),
             has_schema_privilege('$user', 'tarv_layer', 'CREATE')")"
printf 'HeadOfficeServer.NIKT=host=%s port=5432 dbname=%s\n' "$W" "$db" >>"$TARV_CONFIG"
echo 'c3ntrala' | "$T" run NIKT "$user" "$W/count.sql" >/dev/null 2>"$W/err"
check "no server at the address" "3:ORA-12541" "$?:$(sed -n 's/.*\(ORA-[0-9]*\).*/\1/p' "$W/err")"

printf 'c3ntrala\nnowe-haslo\n' | "$T" passwd SERWER "$user" 2>/dev/null; check "passwd on the server" 0 $?
echo 'c3ntrala' | "$T" run SERWER "$user" "$W/count.sql" >/dev/null 2>&1; check "the old password" 3 $?
check "the new password" "0" "$(echo 'nowe-haslo' | "$T" run SERWER "$user" "$W/count.sql" 2>&1)"
if grep -rq 'nowe-haslo' "$FOLDER/pg/data/log" "$FOLDER/pg/server.log" 2>/dev/null; then
  check "no password in the server's log" "absent" "present"
fi

PGPASSWORD=haslo psql -q -h "$FOLDER/pg" -U tarv -d postgres -c "DROP DATABASE $db" -c "DROP OWNED BY $user" \
  -c "DROP ROLE $user" >/dev/null 2>&1
[ "$fails" -eq 0 ] && echo "tarvdb on the server: all checks passed"
exit "$fails"
