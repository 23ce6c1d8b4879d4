#!/usr/bin/env bash
# The standalone hears its audio input, as a musician with a microphone would: it opens the
# device's input, an Audio In block dragged out of the Source menu beside a Power passes what
# comes in (a sine played into the standalone's JACK input ports) to the output, and it falls
# silent when the input does.
#   usage: e2e_audio_input_test.sh APP JACK_TAP X_DRAG X_INPUT OUT_DIR
set -euo pipefail
app="$1" tap="$2" drag="$3" input="$4" out="$5"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../standalone_env.sh"
test_name="e2e audio input"
source "$here/../page/standalone_session.sh"
source "$here/e2e_session.sh"

start_standalone_on_jack
find_standalone_windows
grep -qF "processor created (Standalone, 2 in / 2 out)" "$work/app.log" || fail "the standalone has no audio input"
mapfile -t input_ports < <(jack_lsp 2>/dev/null | grep '^VeskMurl:in_')
[ "${#input_ports[@]}" -eq 2 ] || fail "the standalone offers no two JACK input ports (${input_ports[*]:-none})"

clear_stage
wait_for_silence
drag_from_menu SOURCE Microphone "({ x: innerWidth / 2, y: innerHeight * 0.55 })"
wait_probe "window.__vm_probe.blocks().length === 1"
mic="$(probe_value 'window.__vm_probe.blocks()[0].id')"
drag_from_menu POWER Power "$(at_block "$mic" 4 -0.3)"
wait_probe "JSON.stringify(window.__vm_probe.blocks().map((b) => b.type)) === '[\"source.microphone\",\"power.power\"]'"
wait_probe "window.__vm_probe.scene.PowerButton.WorldPowered === true"
sleep 0.5
wait_for_silence
echo "$test_name: an Audio In block is silent while nothing comes in"

"$tap" tone 523.25 "${input_ports[@]}" >"$work/tone.log" 2>&1 &
tone_pid=$!
trap 'stop_process "$tone_pid" 2; e2e_cleanup; rm -rf "$work"' EXIT
wait_for_pitch 523.25
echo "$test_name: a 523.25 Hz input is heard ($heard)"
stop_process "$tone_pid" 5
wait_for_silence
echo "$test_name: the output falls silent with the input"
