#!/usr/bin/env bash
# Builds the system and runs the main job through the plug-in host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build_dir=${BUILD_DIR:-build}
"$build_dir/host/pluginhost" --help
