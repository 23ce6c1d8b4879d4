#!/usr/bin/env bash
# The standalone application shows the page in its embedded browser: the page greets the editor
# ("page: hello"), takes the demo patch and reports it ("page: ready, N blocks"). A screenshot of
# the display is kept as the test's artefact.
#   usage: standalone_page_test.sh APP SCREENSHOT_TOOL ARTEFACT.png EXPECTED_BLOCKS
set -euo pipefail
app="$1" shot="$2" artefact="$3" blocks="$4"
source "$(dirname "$0")/../standalone_env.sh"

"$app" >"$work/app.log" 2>&1 &
pid=$!
ready="VeskMurl: page: ready, $blocks blocks"
for _ in $(seq 1 300); do
  grep -qF "$ready" "$work/app.log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
status=0
grep -qF "VeskMurl: page: hello" "$work/app.log" || { echo "standalone page: no \"page: hello\""; status=1; }
grep -qF "$ready" "$work/app.log" || { echo "standalone page: no \"$ready\""; status=1; }
# Let a few frames draw before the picture is taken.
sleep 1
rm -f "$artefact"
"$shot" "$artefact" || status=1
kill -INT "$pid" 2>/dev/null || true
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
grep "VeskMurl: page" "$work/app.log" || true
if [ "$status" -ne 0 ]; then
  cat "$work/app.log"
  exit 1
fi
test -s "$artefact"
echo "standalone page: hello and ready with $blocks blocks; screenshot $artefact"
