#!/usr/bin/env bash
# Sets up, builds and starts the standalone VeskMurl application.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VESKMURL_BUILD_DIR:-$here/build}"
bash "$here/scripts/build.sh"
app="$(find "$build" -type f -path '*Standalone/VeskMurl' -perm -u+x | head -n 1)"
if [ -z "$app" ]; then
  echo "run: the standalone application was not built" >&2
  exit 1
fi
exec "$app" "$@"
