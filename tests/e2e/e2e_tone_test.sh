#!/usr/bin/env bash
# The standalone on a JACK server, as a musician first meets it. It starts, greets and shows the
# demo patch, which plays. The stage is cleared with the typing keyboard (Ctrl+A, Delete), the
# world's power turned off with the power button, and a Tone and a Power are dragged out of the
# header's menus side by side: nothing sounds until the power button turns the world on, then the
# tone does. Its options panel opens with a click; its transpose slider dragged an octave up
# raises the pitch heard by an octave, and Ctrl+Z brings it back.
# Screenshots of the demo stage and of the open options panel go to OUT_DIR.
#   usage: e2e_tone_test.sh APP JACK_TAP X_DRAG X_INPUT OUT_DIR [X_SCREENSHOT]
set -euo pipefail
app="$1" tap="$2" drag="$3" input="$4" out="$5" shot="${6:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../standalone_env.sh"
test_name="e2e tone"
source "$here/../page/standalone_session.sh"
source "$here/e2e_session.sh"

# 1: start; the page greets and shows the demo patch, which sounds.
start_standalone_on_jack
find_standalone_windows
grep -qF "VeskMurl: page: hello" "$work/app.log" || fail "the page did not greet"
demo="$here/../../web/patches/04-rotating-sequencer.veskmurl"
shown="$(probe_value 'window.__vm_probe.blocks().map((b) => [b.key, b.type, b.x, b.y])')"
node -e 'const doc = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const want = JSON.stringify(doc.blocks.map((b) => [b.id, b.type, b.x, b.y]));
  process.exit(want === process.argv[2] ? 0 : 1)' "$demo" "$shown" || fail "the page shows $shown, not the demo patch"
wait_for_sound
echo "$test_name: the demo patch shows and plays ($heard)"
screenshot stage.png
# The probe answers a promise with its value, and a thrown error or a rejection with its message.
for case in 'Promise.resolve(2 + 3)|{"value":5}' 'nonsense(|{"error":"Unexpected end of script"}' \
            'Promise.reject(new Error("nope"))|{"error":"nope"}' 'undefined|{"value":null}'; do
  answer="$(probe "${case%%|*}")"
  [ "$answer" = "${case#*|}" ] || fail "the probe answered ${case%%|*} with $answer"
done

# 2: an empty stage, the world off, a Tone and a Power from the menus; the power button sounds it.
clear_stage
wait_for_silence
click "$power_button"
wait_probe "window.__vm_probe.scene.PowerButton.WorldPowered === false"
drag_from_menu SOURCE ToneSource "({ x: innerWidth / 2, y: innerHeight * 0.55 })"
wait_probe "window.__vm_probe.blocks().length === 1"
tone="$(probe_value 'window.__vm_probe.blocks()[0].id')"
drag_from_menu POWER Power "$(at_block "$tone" 4 -0.3)"
wait_probe "JSON.stringify(window.__vm_probe.blocks().map((b) => b.type)) === '[\"source.tone\",\"power.power\"]'"
sleep 0.5
wait_for_silence
click "$power_button"
wait_probe "window.__vm_probe.scene.PowerButton.WorldPowered === true"
# A tone untransposed and unplayed sounds middle C.
base=261.63
wait_for_pitch "$base"
echo "$test_name: the powered tone sounds at $base Hz ($heard)"

# 3: the options panel's transpose slider an octave up, then undo.
click "$(at_block "$tone" 0 0)"
wait_probe "window.__vm_probe.scene.OptionsPanel.Scale === 1 && window.__vm_probe.scene.OptionsPanel.Title === 'Tone'"
slider() { # the transpose row at fraction $1 of its range
  echo "(() => { const p = window.__vm_probe.scene.OptionsPanel; const o = p.Options.find((r) => r.Setting === 'transpose');
           const r = window.devicePixelRatio || 1;
           return { x: (p.Position.x + p.Margin + $1 * p.Range) / r, y: (p.Position.y + o.Position.y + o.Size.height / 2) / r }; })()"
}
drag_between "$(slider 0.5)" "$(slider 0.625)"
wait_probe "window.__vm_probe.blocks()[0].params.transpose > 0"
transpose="$(probe_value 'window.__vm_probe.blocks()[0].params.transpose')"
want="$(awk -v b="$base" -v t="$transpose" 'BEGIN { printf "%.2f", b * 2 ^ (t / 12) }')"
wait_for_pitch "$want"
echo "$test_name: transpose $transpose sounds at $want Hz ($heard)"
screenshot options-panel.png
click "$empty_spot"
keys Control_L z
wait_probe "window.__vm_probe.blocks()[0].params.transpose === 0 && window.__vm_probe.blocks().length === 2"
wait_for_pitch "$base"
echo "$test_name: Ctrl+Z brings it back to $base Hz ($heard)"
