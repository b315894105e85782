#!/bin/sh
# End-to-end checks of tarvdb: exit codes, output of queries, the failing
# statement's file and line, one transaction per file, passwords only on stdin.
# usage: tarvdb_test.sh PATH/TO/tarvdb
set -u
T="$1"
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

echo 'sekret' | "$T" create STACJA tarv 2>/dev/null; check "create" 0 $?
echo 'sekret' | "$T" create STACJA tarv 2>/dev/null; check "create twice" 1 $?
"$T" create STACJA 2>/dev/null; check "usage" 2 $?
for h in --help -h; do
  "$T" $h >"$W/out" 2>"$W/err"; check "$h" 0 $?
  check "$h on standard output" "usage: tarvdb create ADDRESS USER" "$(head -c 33 "$W/out")"
  check "$h nothing on standard error" "" "$(cat "$W/err")"
done
# An empty or missing password line: the same refusal from every command.
refusal="tarvdb: expected a password line on standard input; an empty one is refused"
echo 'SELECT 1 FROM DUAL;' >"$W/one.sql"
for input in '\n' '' 'sekret\n\n' '\nnowe\n'; do
  for cmd in "create STACJA pusty" "run STACJA tarv $W/one.sql" "passwd STACJA tarv"; do
    case "$cmd:$input" in create*:sekret*|run*:sekret*|create*:*nowe*|run*:*nowe*) continue ;; esac
    printf "$input" | "$T" $cmd >/dev/null 2>"$W/err"; check "$cmd with [$input]" 2 $?
    check "$cmd with [$input] text" "$refusal" "$(cat "$W/err")"
  done
done
check "no schema for an empty password" "no" "$([ -e "$W/data/STACJA/PUSTY.sqlite" ] && echo yes || echo no)"
echo 'sekret' | "$T" create STACJA 'zly-uzytkownik' 2>"$W/err"; check "invalid user name" 2 $?
check "invalid user name text" \
  "tarvdb: invalid user name 'zly-uzytkownik': a letter followed by letters, digits, _, \$ or #" "$(cat "$W/err")"
echo 'sekret' | "$T" create ../x tarv 2>"$W/err"; check "invalid address" 2 $?
check "invalid address text" "tarvdb: invalid address '../x': a folder name without '/' or '\\'" "$(cat "$W/err")"
"$T" run STACJA tarv </dev/null 2>/dev/null; check "run without files" 2 $?

cat >"$W/a.sql" <<'SQL'
-- a comment; with a semicolon
CREATE TABLE T (ID NUMBER(10), NAZWA VARCHAR2(20), D DATE);
INSERT INTO T VALUES (1, 'a;b', NULL);
INSERT INTO T VALUES (2, NULL, TO_DATE_MISSING);
SQL
echo 'sekret' | "$T" run STACJA tarv "$W/a.sql" >/dev/null 2>"$W/err"; check "failing file" 1 $?
check "error line" "$W/a.sql:4: ORA-00904: \"TO_DATE_MISSING\": invalid identifier" "$(cat "$W/err")"

cat >"$W/b.sql" <<'SQL'
INSERT INTO T VALUES (3, 'c', NULL);
SELECT ID, NAZWA, D FROM T ORDER BY ID;
SELECT COUNT(*), 'x' || 'y' FROM T
SQL
echo 'sekret' | "$T" run STACJA tarv "$W/b.sql" >"$W/out" 2>"$W/err"; check "run" 0 $?
# The DDL of a.sql committed (as on the server); its inserts were rolled back.
check "rows" "$(printf '3\tc\t\n1\txy')" "$(cat "$W/out")"

echo 'zle' | "$T" run STACJA tarv "$W/b.sql" >/dev/null 2>"$W/err"; check "wrong password" 3 $?
check "wrong password text" "tarvdb: ORA-01017: invalid username/password; logon denied" "$(cat "$W/err")"
echo 'sekret' | "$T" run NIEMA tarv "$W/b.sql" >/dev/null 2>/dev/null; check "unknown address" 3 $?
echo 'sekret' | "$T" run STACJA nikt "$W/b.sql" >/dev/null 2>"$W/err"; check "missing schema" 3 $?
check "missing schema text" "tarvdb: ORA-01017: invalid username/password; logon denied" "$(cat "$W/err")"
printf 'sekret\nnowe\n' | "$T" passwd STACJA tarv 2>/dev/null; check "passwd" 0 $?
printf 'sekret\nnowe2\n' | "$T" passwd STACJA tarv 2>/dev/null; check "passwd with the old password" 3 $?
echo 'nowe' | "$T" run STACJA tarv "$W/b.sql" >/dev/null 2>&1; check "new password" 0 $?
if grep -q -a 'nowe' "$W/data/STACJA/TARV.sqlite"; then check "password in file" "no" "yes"; fi

# The schema scripts run clean, and their identifier triggers number new rows.
SCHEMA="$(dirname "$0")/../schema"
cat >"$W/reg.sql" <<'SQL'
INSERT INTO Rejestr (ID, PARENTKEYID, KEYTYPE, NAME) VALUES (0, 1, 'K', 'SARVIMO');
SELECT ID, NAME FROM Rejestr ORDER BY ID;
SQL
for s in station:STACJA2 headoffice:CENTRALA; do
  file=${s%%:*}; addr=${s##*:}
  echo 'x' | "$T" create "$addr" tarv 2>/dev/null
  echo 'x' | "$T" run "$addr" tarv "$SCHEMA/$file.sql" >/dev/null 2>"$W/err"; check "$file.sql" 0 $?
  check "$file.sql messages" "" "$(cat "$W/err")"
  check "$file.sql registry" "$(printf '1\tGLOBAL\n2\tWORKSTATIONS\n3\tSARVIMO')" \
    "$(echo 'x' | "$T" run "$addr" tarv "$W/reg.sql" 2>&1)"
done
printf 'SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME IN (%s);\n' "'STACJA', 'SYNCH', 'TABLESVER'" >"$W/hq.sql"
check "head-office tables" 3 "$(echo 'x' | "$T" run CENTRALA tarv "$W/hq.sql" 2>&1)"

# The server's value rules in SQL text: one case a line, "SQL<TAB>expected output".
cat >"$W/rules-setup.sql" <<'SQL'
CREATE TABLE R (ID NUMBER(10), NAZWA VARCHAR2(20), SKROT VARCHAR2(20), BRUTTO NUMBER(16,4), ILE NUMBER(5), D DATE);
INSERT INTO R (ID, NAZWA, BRUTTO, ILE) VALUES (1, '', 100.32, 2.5);
INSERT INTO R (ID, NAZWA, SKROT, BRUTTO, ILE) VALUES (2, 'Orlen', 'ORL', 1.23456, 5/2);
UPDATE R SET BRUTTO = BRUTTO + 99.32 WHERE ID = 1;
SQL
echo 'sekret' | "$T" create REGULY tarv 2>/dev/null
echo 'sekret' | "$T" run REGULY tarv "$W/rules-setup.sql" 2>"$W/err"; check "rules set-up" 0 $?
check "rules set-up messages" "" "$(cat "$W/err")"
# Expected output: \t and \n as printf writes them; FILE: marks a failure at
# the file's line.
while IFS='	' read -r sql expected; do
  printf '%s;\n' "$sql" >"$W/rule.sql"
  out=$(echo 'sekret' | "$T" run REGULY tarv "$W/rule.sql" 2>&1); rc=$?
  want=0
  case $expected in FILE:*) expected="$W/rule.sql${expected#FILE}"; want=1 ;; esac
  check "$sql" "$(printf '%b' "$expected")" "$out"
  check "$sql: exit code" $want $rc
done <<'CASES'
SELECT COUNT(*) FROM R WHERE NAZWA IS NULL	1
SELECT COUNT(*) FROM R WHERE '' IS NULL	2
SELECT 'a' || NULL || 'b' FROM DUAL	ab
SELECT COUNT(*) FROM R WHERE NULL || NULL IS NULL	2
SELECT 1 + 2 || 3 FROM DUAL	33
SELECT 'n=' || 2 * 3 FROM DUAL	n=6
SELECT nvl(NAZWA||' ','')||nvl(SKROT||' ','')||'|' FROM R ORDER BY ID	  |\nOrlen ORL |
SELECT 7/2, 4/2, 'p' || 1/4 FROM DUAL	3.5\t2\tp.25
SELECT BRUTTO, ILE FROM R ORDER BY ID	199.64\t3\n1.2346\t3
SELECT COUNT(*) FROM R WHERE BRUTTO = 199.64	1
SELECT 1/0 FROM DUAL	FILE:1: ORA-01476: divisor is equal to zero
UPDATE R SET D = 'jutro'	FILE:1: ORA-01858: a non-numeric character was found where a numeric was expected
UPDATE R SET D = '2025-01-31'	FILE:1: ORA-01861: literal does not match format string
ALTER TABLE R DROP COLUMN	FILE:1: ORA-00900: invalid SQL statement (unexpected end of statement)
CREATE INDEX IX_R ON R (ID	FILE:1: ORA-00900: invalid SQL statement (unbalanced parentheses)
CASES
printf 'SELECT SYSDATE + 1e9 FROM DUAL;\n' >"$W/far.sql"
echo 'sekret' | "$T" run REGULY tarv "$W/far.sql" >/dev/null 2>&1; check "a date outside the calendar" 0 $?

[ $fails -eq 0 ] && echo "tarvdb: all checks passed"
exit $fails
