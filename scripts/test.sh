#!/usr/bin/env bash
# Builds and runs every test. BUILD_DIR picks the build folder (default:
# build); --sanitize builds with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
args=()
if [ "${1:-}" = "--sanitize" ]; then
  args+=(-DTARV_SANITIZE=ON -DTARV_BENCH=OFF)
  export BUILD_DIR=${BUILD_DIR:-build-sanitize}
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
bash scripts/build.sh "${args[@]}"
build_dir=${BUILD_DIR:-build}
status=0
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" || status=$?
if [ "$status" -ne 0 ]; then
  # A failure's output scrolls far up a parallel run: its end again last.
  echo "== the end of each failed test's output"
  awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3; n = 0; keep = 0 }
       /^<end of output>$/ { keep = 0 }
       keep { lines[++n] = $0 }
       /^-+$/ && prev == "Output:" { keep = 1 }
       /^Test Failed/ || /^Test time.*Timeout/ || /^\*\*\*/ {
         if (name != "") { print "-- " name; for (i = (n > 60 ? n - 59 : 1); i <= n; i++) print lines[i]; name = "" }
       }
       { prev = $0 }' "$build_dir/Testing/Temporary/LastTest.log" || true
  exit "$status"
fi
