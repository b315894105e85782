#!/bin/sh
# The test run's template folder (tests/support/OraTestDb.h): "start" makes
# it under TMPDIR and names it in the file given, "stop" removes both.
set -eu
file=$2
case $1 in
start)
  folder=$(mktemp -d "${TMPDIR:-/tmp}/tarv-test-templates-XXXXXX")
  printf '%s\n' "$folder" >"$file.new"
  mv "$file.new" "$file"
  ;;
stop)
  [ -f "$file" ] || exit 0
  folder=$(cat "$file")
  rm -f "$file"
  case $(basename "$folder") in
  tarv-test-templates-*) rm -rf "$folder" ;;
  esac
  ;;
*)
  echo "usage: $0 start|stop FILE" >&2
  exit 2
  ;;
esac
