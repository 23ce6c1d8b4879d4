#!/usr/bin/env bash
# The standalone where no audio device can be opened (ALSA's default names a card that is not
# there, and no JACK server runs): it says so in one log line, still shows the page, and its audio
# settings dialog (Options > Audio/MIDI Settings, opened with real clicks) opens; a screenshot of
# it is kept as the test's artefact.
#   usage: e2e_no_device_test.sh APP JACK_TAP X_DRAG X_INPUT OUT_DIR [X_SCREENSHOT]
set -euo pipefail
app="$1" tap="$2" drag="$3" input="$4" out="$5" shot="${6:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../standalone_env.sh"
test_name="e2e no audio device"
source "$here/../page/standalone_session.sh"
source "$here/e2e_session.sh"
cat > "$work/asound.conf" <<'ALSA'
pcm.!default { type hw card 31 }
ctl.!default { type hw card 31 }
ALSA

start_standalone
grep -qxF "VeskMurl: audio: no audio device could be opened; the instrument stays silent until one is chosen in Options > Audio/MIDI Settings" \
  "$work/app.log" || fail "no log line says that no audio device could be opened"
[ "$(grep -c '^VeskMurl: audio:' "$work/app.log")" = 1 ] || fail "more than one audio line"
find_standalone_windows
# The Options button at the left of the title bar, then the menu's first item.
"$input" click $((win_x + 38)) $((win_y + 14)) || fail "no click on Options"
sleep 1
"$input" click $((win_x + 120)) $((win_y + 25)) || fail "no click on the menu"
for _ in $(seq 1 50); do
  xwininfo -root -tree | grep -qF '"Audio/MIDI Settings"' && break
  sleep 0.1
done
xwininfo -root -tree | grep -qF '"Audio/MIDI Settings"' || fail "the audio settings did not open"
sleep 0.5
screenshot no-audio-device.png
echo "$test_name: said so in the log; the audio settings opened"
