#!/usr/bin/env bash
# Sets up and builds everything into $VESKMURL_BUILD_DIR (default: build/ in the checkout).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VESKMURL_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
