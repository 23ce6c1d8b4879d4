#!/usr/bin/env bash
# Sets up, builds and runs every test (engine, WebAssembly, processor, browser layer, page).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VESKMURL_BUILD_DIR:-$here/build}"
bash "$here/scripts/build.sh"
# GUI and browser-layer tests need a display: run the suite under a private Xvfb server.
run=(ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600)
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"
else
  "${run[@]}"
fi
