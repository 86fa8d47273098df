#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, starts the private Firebird
# server, runs every test through ctest and stops the server again, also on failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELVO_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"

stop_server() { bash "$root/scripts/firebird.sh" stop || true; }
trap stop_server EXIT
bash "$root/scripts/firebird.sh" start
eval "$(bash "$root/scripts/firebird.sh" env)"
# A test that finds no server fails here instead of skipping.
export TRELVO_FB_REQUIRED=1
cd "$build"
ctest --output-on-failure -j2 "$@"
