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
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure --parallel "$(nproc)"
