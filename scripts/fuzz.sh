#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into $BUILD_DIR (default: build-fuzz) and runs
# each for FUZZ_SECONDS (default 45) on a copy of its seeds in fuzz/corpus.
# A crash, leak, sanitizer report or time-out fails the script; the input
# that caused it is kept in $BUILD_DIR/fuzz-artifacts. The targets that
# compare the embedded file with a PostgreSQL server (ora_differential_fuzz)
# run against a private server started for the run (as root it runs as
# nobody) and stopped when the script ends, however it ends; a server that
# does not start fails the run.
#
#   bash scripts/fuzz.sh [TARGET...]      no target: all of them
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --fuzz
build_dir=${BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-45}

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja \
  -DTARV_FUZZ=ON -DTARV_SANITIZE=ON -DTARV_BENCH=OFF >/dev/null
mapfile -t all < <(grep -v '^$' "$build_dir/fuzzers.txt")
targets=("${@:-${all[@]}}")
[ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: no fuzz targets" >&2; exit 1; }
# The targets that run against the server.
server_targets=" ora_differential_fuzz "
needs_server=0
for t in "${targets[@]}"; do [[ $server_targets == *" $t "* ]] && needs_server=1; done
extra=()
[ $needs_server = 1 ] && extra=(tarv_pg_test_server)
cmake --build "$build_dir" --parallel "$(nproc)" --target "${targets[@]}" "${extra[@]}"

build_abs=$(cd "$build_dir" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-run.XXXXXX")
run_file=$work/server/pg-test-server.path
cleanup() {
  [ -f "$run_file" ] && "$build_abs/tests/tarv_pg_test_server" stop "$run_file"
  rm -rf -- "$work"
}
trap cleanup EXIT
if [ $needs_server = 1 ]; then
  # The server runs as nobody when we are root: it passes through this folder to its own.
  chmod 711 "$work"
  mkdir -p "$work/server"
  TMPDIR=$work "$build_abs/tests/tarv_pg_test_server" start "$run_file" ||
    { echo "fuzz.sh: the PostgreSQL server did not start" >&2; exit 1; }
fi
artifacts=$build_abs/fuzz-artifacts
mkdir -p "$artifacts"
# One target's run; its log tells how it went. A target of the server's
# finds the run's server by the file in its working folder.
fuzz_one() {
  local t=$1 corpus=$work/corpus-$1 dir=$PWD backend=
  mkdir -p "$corpus" "$work/tmp-$t"
  [ -d "fuzz/corpus/$t" ] && cp -r "fuzz/corpus/$t/." "$corpus/"
  [[ $server_targets == *" $t "* ]] && { dir=$work/server; backend=server; }
  (cd "$dir" && TARV_TEST_BACKEND=$backend TMPDIR=$work/tmp-$t "$build_abs/fuzz/$t" -max_total_time="$seconds" \
    -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$artifacts/$t-" -print_final_stats=1 \
    "$corpus" >"$work/$t.log" 2>&1)
}
# Each target is one process on one core: as many run at once as there are
# cores, every one for its full time.
jobs=$(nproc)
declare -A pid_of
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "== $t (${seconds} s)"
  fuzz_one "$t" &
  pid_of[$t]=$!
done
failed=()
for t in "${targets[@]}"; do
  if ! wait "${pid_of[$t]}"; then
    echo "== $t failed:"
    tail -n 60 "$work/$t.log"
    failed+=("$t")
  else
    printf '%s: ' "$t"
    grep -E '^stat::number_of_executed_units|Done [0-9]+ runs' "$work/$t.log" | tail -n 1 || echo
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]} (inputs in $artifacts)" >&2
  exit 1
fi
echo "fuzz.sh: ${#targets[@]} targets ran ${seconds} s each without a finding"
