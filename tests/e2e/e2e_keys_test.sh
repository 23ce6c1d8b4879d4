#!/usr/bin/env bash
# The two ways a musician plays the standalone on a JACK server. On a cleared stage a Tone gets a
# Computer Keyboard on one side and a MIDI Controller on the other, both from the Interaction menu;
# the tone stays silent until played. Real X key presses over the window play it (Q is middle C,
# W the D above) and their release ends the note; MIDI note messages sent into the standalone's
# JACK MIDI input port play it at their note's pitch (A4) and the note-off ends it.
#   usage: e2e_keys_test.sh APP JACK_TAP X_DRAG X_INPUT OUT_DIR
set -euo pipefail
app="$1" tap="$2" drag="$3" input="$4" out="$5"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../standalone_env.sh"
test_name="e2e keys"
source "$here/../page/standalone_session.sh"
source "$here/e2e_session.sh"

start_standalone_on_jack
find_standalone_windows
midi_port="$(sed -n 's/^VeskMurl: midi: JACK MIDI input //p' "$work/app.log" | head -1)"
[ -n "$midi_port" ] || fail "the standalone opened no JACK MIDI input"
clear_stage
drag_from_menu SOURCE ToneSource "({ x: innerWidth * 0.45, y: innerHeight * 0.55 })"
wait_probe "window.__vm_probe.blocks().length === 1"
tone="$(probe_value 'window.__vm_probe.blocks()[0].id')"
drag_from_menu INTERACTION ComputerKeyboard "$(at_block "$tone" -4 -0.3)"
drag_from_menu INTERACTION MIDIController "$(at_block "$tone" 4 -0.3)"
wait_probe "JSON.stringify(window.__vm_probe.blocks().map((b) => b.type).sort())
            === '[\"input.computer-keyboard\",\"input.midi-controller\",\"source.tone\"]'"
sleep 0.5
wait_for_silence
echo "$test_name: a tone between a computer keyboard and a MIDI controller is silent"

# The typing keyboard: a click on the empty stage gives the window the keys.
click "$empty_spot"
"$input" key down q
wait_for_pitch 261.63 40
echo "$test_name: Q held sounds middle C ($heard)"
"$input" key up q
wait_for_silence
"$input" key down w
wait_for_pitch 293.66 40
echo "$test_name: W held sounds the D above ($heard)"
"$input" key up w
wait_for_silence

# The JACK MIDI port: note on A4 (69) at velocity 100, then its note off.
"$tap" midi "$midi_port" "90 45 64" || fail "no MIDI sent to $midi_port"
wait_for_pitch 440 40
echo "$test_name: MIDI note 69 from $midi_port sounds A4 ($heard)"
"$tap" midi "$midi_port" "80 45 00" || fail "no MIDI sent to $midi_port"
wait_for_silence
echo "$test_name: its note off ends it"
