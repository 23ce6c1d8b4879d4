#!/usr/bin/env bash
# Starts the standalone application under a display without a sound card (ALSA's default device
# discards what it is given), lets it play the demo patch for a few seconds, interrupts it and
# expects a clean exit that also ends the editor's web view helper.
set -euo pipefail
app="$1"
source "$(dirname "$0")/../standalone_env.sh"
# The usage switch, set off before the start, must survive the window's own settings writes.
mkdir -p "$work/.config/VeskMurl"
cat > "$work/.config/VeskMurl/VeskMurl.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="usageStats" val="0"/></PROPERTIES>
SETTINGS

"$app" >"$work/app.log" 2>&1 &
pid=$!
sleep 4
if ! kill -0 "$pid" 2>/dev/null; then
  echo "standalone: the application ended by itself"
  cat "$work/app.log"
  exit 1
fi
helper="$(pgrep -P "$pid" -f veskmurl-webview || true)"
if [ -z "$helper" ]; then
  echo "standalone: the editor started no web view helper"
  cat "$work/app.log"
  kill -KILL "$pid"
  exit 1
fi
kill -INT "$pid"
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "standalone: still running 10 s after the interrupt"
  kill -KILL "$pid"
  cat "$work/app.log"
  exit 1
fi
rc=0
wait "$pid" || rc=$?
cat "$work/app.log"
if [ "$rc" -ne 0 ]; then
  echo "standalone: exit status $rc"
  exit 1
fi
grep -q "VeskMurl: instrument: processor created (Standalone, 2 in / 2 out)" "$work/app.log"
grep -q "VeskMurl: instrument: prepareToPlay " "$work/app.log"
grep -q "VeskMurl: instrument: createEditor" "$work/app.log"
grep -q "VeskMurl: instrument editor: loading juce://juce.backend/ (host " "$work/app.log"
for p in $helper; do
  if kill -0 "$p" 2>/dev/null; then
    echo "standalone: the web view helper $p outlived the application"
    exit 1
  fi
done
# A clean quit writes the application's settings into the settings file every deliverable shares.
settings="$work/.config/VeskMurl/VeskMurl.settings"
grep -q 'name="audioSetup"' "$settings" || { echo "standalone: no device settings in $settings"; cat "$settings"; exit 1; }
grep -q 'name="usageStats" val="0"' "$settings" || { echo "standalone: the usage switch was lost"; cat "$settings"; exit 1; }
test ! -e "$work/.config/VeskMurl.settings"
test ! -e "$work/VeskMurl"
echo "standalone: started, played and quit cleanly"
