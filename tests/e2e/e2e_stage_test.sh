#!/usr/bin/env bash
# A Stage made from two blocks in the standalone on a JACK server, with real X input. On a cleared
# stage a Tone and a Power dragged from the header's menus sound; Ctrl+A selects both and MAKE
# STAGE wraps them into a Stage, which stays silent while nothing powers it. A double click opens
# it, a Bit Crusher dragged from the Effect menu lands inside, Escape closes it; the Stage's
# document holds the three blocks, and a Power dragged beside the Stage makes its inner engine
# sound the tone again.
#   usage: e2e_stage_test.sh APP JACK_TAP X_DRAG X_INPUT OUT_DIR
set -euo pipefail
app="$1" tap="$2" drag="$3" input="$4" out="$5"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../standalone_env.sh"
test_name="e2e stage"
source "$here/../page/standalone_session.sh"
source "$here/e2e_session.sh"

start_standalone_on_jack
find_standalone_windows
clear_stage
wait_for_silence
drag_from_menu SOURCE ToneSource "({ x: innerWidth * 0.45, y: innerHeight * 0.55 })"
wait_probe "window.__vm_probe.blocks().length === 1"
tone="$(probe_value 'window.__vm_probe.blocks()[0].id')"
drag_from_menu POWER Power "$(at_block "$tone" 4 -0.3)"
wait_probe "window.__vm_probe.blocks().length === 2"
# A tone untransposed and unplayed sounds middle C.
base=261.63
wait_for_pitch "$base"
echo "$test_name: the tone and its power sound at $base Hz"

click "$empty_spot"
keys Control_L a
wait_probe "window.__vm_probe.makeStageBox() !== null"
click "(() => { const b = window.__vm_probe.makeStageBox(); const r = window.devicePixelRatio || 1;
         return { x: (b.x + b.w / 2) / r, y: (b.y + b.h / 2) / r }; })()"
wait_probe "JSON.stringify(window.__vm_probe.blocks().map((b) => b.type)) === '[\"source.stage\"]'"
stage="$(probe_value 'window.__vm_probe.blocks()[0].id')"
wait_for_silence
echo "$test_name: the Stage holds them and is silent unpowered"

click "$(at_block "$stage" 0 0)" 2
wait_probe "!!window.__vm_probe.stages.open"
wait_probe "window.__vm_probe.blocks().length === 2"
inner_tone="$(probe_value "window.__vm_probe.blocks().find((b) => b.type === 'source.tone').id")"
drag_from_menu EFFECT BitCrusher "$(at_block "$inner_tone" -4 -0.3)"
wait_probe "window.__vm_probe.blocks().some((b) => b.type === 'fx.bit-crusher')"
keys Escape
wait_probe "!window.__vm_probe.stages.open"
contents="$(probe_value "window.__vm_probe.exportDocument().macros.find((m) => m.block === window.__vm_probe.blocks()[0].key)")"
echo "$contents" | node -e 'let t = ""; process.stdin.on("data", (d) => (t += d)).on("end", () => {
    const types = JSON.stringify(JSON.parse(t)).match(/"(source\.tone|power\.power|fx\.bit-crusher)"/g) ?? [];
    process.exit(new Set(types).size === 3 ? 0 : 1); })' || fail "the Stage's document does not hold its three blocks: $contents"
wait_for_silence
echo "$test_name: opened, a Bit Crusher added inside, closed"

drag_from_menu POWER Power "$(at_block "$stage" 4 -0.3)"
wait_probe "window.__vm_probe.blocks().length === 2"
wait_for_pitch "$base"
echo "$test_name: the powered Stage's inner engine sounds at $base Hz ($heard)"
