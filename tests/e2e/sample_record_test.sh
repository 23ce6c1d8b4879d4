#!/usr/bin/env bash
# Samples in the real standalone on a JACK server, in a fresh HOME. A WAV file (a 660 Hz sine)
# dropped over XDND beside a Power block, as a file manager drops it, becomes a Sample block that
# holds the file, shows its wave in its options panel and sounds at 660 Hz. "UPLOAD FILE" in its
# sample search panel and a typed path in the program's own open dialog swap in an 880 Hz file,
# which is heard. The output recorded
# into a Recorder block with its record button lands in the music folder's Recordings folder as a
# WAV file that holds the tone heard.
#   usage: sample_record_test.sh APP JACK_TAP X_DRAG X_INPUT X_DROP X_FILE_DIALOG
set -euo pipefail
app="$1" tap="$2" drag="$3" input="$4" drop="$5" dialog="$6"
e2e="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
here="$e2e/../page" # where the session helpers find their tools
source "$e2e/../standalone_env.sh"
test_name="sample and recording"
source "$here/standalone_session.sh"
source "$e2e/e2e_session.sh"

wav="$work/tone 660.wav" picked="$work/tone 880.wav"
write_sine "$wav" 660
write_sine "$picked" 880

start_standalone_on_jack
find_standalone_windows
wait_probe '__vm_probe.started === true' 20
plug="$(xwininfo -root -tree | awk '/"veskmurl-webview"/ && $0 !~ /10x10/ { print $1; exit }')"
[ -n "$plug" ] || fail "no page window to drop on"

# A Power block and, out of its reach, a Recorder; nothing sounds.
probe_value '__vm_probe.documents.applyText(JSON.stringify({ format: "veskmurl.patch", version: 2, seed: 1, blocks: [
  { id: "power", type: "power.power", x: 4, y: 0 }, { id: "rec", type: "source.recorder", x: -12, y: 8 }] }), "open", "scene.veskmurl")' >/dev/null
wait_probe '__vm_probe.blocks().length === 2'
if [ "$(probe_value '__vm_probe.scene.PowerButton.WorldPowered')" != true ]; then
  click "$power_button"
  wait_probe '__vm_probe.scene.PowerButton.WorldPowered === true'
fi
wait_for_silence
power="$(probe_value '__vm_probe.blocks().find((b) => b.type === "power.power").id')"
recorder="$(probe_value '__vm_probe.blocks().find((b) => b.type === "source.recorder").id')"

# The drop four cells left of the Power block makes a Sample block there, which plays the file.
read -r drop_x drop_y < <(on_screen "$(at_block "$power" -4 -0.3)")
"$drop" "$plug" "$drop_x" "$drop_y" "$wav" || fail "the drop did not finish"
wait_probe '__vm_probe.blocks().some((b) => b.type === "source.sample")'
sample="$(probe_value '__vm_probe.blocks().find((b) => b.type === "source.sample")')"
echo "$sample" | node -e 'process.stdin.on("data", (d) => { const b = JSON.parse(d); process.exit(b.x === 0 && b.y === 0 ? 0 : 1); })' \
  || fail "the drop did not make a Sample block at (0, 0): $sample"
wait_for_pitch 660 30 10
echo "$test_name: the dropped WAV plays at 660 Hz ($heard)"
sample_id="$(echo "$sample" | node -e 'process.stdin.on("data", (d) => console.log(JSON.parse(d).id))')"
click "$(at_block "$sample_id" 0 0)"
wait_probe "window.__vm_probe.scene.OptionsPanel.Scale === 1"
wait_probe "(() => { const v = window.__vm_probe.sampleView($sample_id);
  return v !== null && v.trackName === 'tone 660.wav' && Math.abs(v.duration - 1) < 0.01 && v.waveForm.some((x) => Math.abs(x) > 0.2); })()"
echo "$test_name: the options panel shows the wave of \"tone 660.wav\""

# The sample row's button opens the search panel; its "UPLOAD FILE" asks the open dialog.
click "(() => { const p = window.__vm_probe.scene.OptionsPanel; const row = p.Options.find((o) => o.Type === 'sample');
  const r = window.devicePixelRatio || 1;
  return { x: (p.Position.x + p.Margin + 0.8 * p.Range) / r, y: (p.Position.y + row.Position.y + row.Size.height / 2) / r }; })()"
# (once it has slid in, so the press lands where the button rests)
wait_probe "window.__vm_probe.scene.SoundcloudPanel.Open && window.__vm_probe.scene.SoundcloudPanel.OffsetY === 0
  && window.__vm_probe.scene.SoundcloudPanel.centreOf('file') !== null"
click "window.__vm_probe.scene.SoundcloudPanel.centreOf('file')"
"$dialog" "Choose an audio file for VeskMurl" "$picked" || fail "the audio file dialog could not be answered"
wait_probe "(() => { const v = window.__vm_probe.sampleView($sample_id); return v !== null && v.trackName === 'tone 880.wav'; })()" 10
wait_for_pitch 880 30 10
echo "$test_name: the file chosen with UPLOAD FILE plays at 880 Hz ($heard)"

# A second and a half of the output into the Recorder, started and stopped with its record button.
click "$(at_block "$recorder" 0 -3.3)"
wait_probe "window.__vm_probe.sampleView($recorder).recording === true"
sleep 1.5
click "$(at_block "$recorder" 0 -3.3)"
wait_probe "window.__vm_probe.sampleView($recorder).recording === false"
recordings="$HOME/Music/VeskMurl/Recordings"
for _ in $(seq 1 50); do
  [ -n "$(find "$recordings" -name '*.wav' 2>/dev/null)" ] && break
  sleep 0.1
done
taken="$(find "$recordings" -name '*.wav' 2>/dev/null | head -1)"
[ -n "$taken" ] || fail "no WAV file in $recordings"
node -e '
  const b = require("fs").readFileSync(process.argv[1]);
  if (b.toString("latin1", 0, 4) !== "RIFF" || b.toString("latin1", 8, 12) !== "WAVE") { console.error("not a WAV file"); process.exit(1); }
  let at = 12, fmt = null, data = null;
  while (at + 8 <= b.length) {
    const id = b.toString("latin1", at, at + 4), size = b.readUInt32LE(at + 4);
    if (id === "fmt ") fmt = { format: b.readUInt16LE(at + 8), channels: b.readUInt16LE(at + 10), rate: b.readUInt32LE(at + 12), bits: b.readUInt16LE(at + 22) };
    if (id === "data") data = b.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  const step = fmt.channels * fmt.bits / 8, frames = Math.floor(data.length / step);
  const read = (i) => fmt.format === 3 ? data.readFloatLE(i * step) : fmt.bits === 16 ? data.readInt16LE(i * step) / 32768
                    : fmt.bits === 24 ? data.readIntLE(i * step, 3) / 8388608 : data.readInt32LE(i * step) / 2147483648;
  let sum = 0, crossings = 0;
  for (let i = 0; i < frames; i++) { const v = read(i); sum += v * v; if (i > 0 && (read(i - 1) < 0) !== (v < 0)) crossings++; }
  const seconds = frames / fmt.rate, rms = Math.sqrt(sum / frames), hz = crossings / 2 / seconds;
  console.log(`${seconds.toFixed(2)} s at ${fmt.rate} Hz, rms ${rms.toFixed(3)}, ${hz.toFixed(0)} Hz`);
  process.exit(seconds >= 0.5 && rms > 0.005 && Math.abs(hz - 880) < 20 ? 0 : 1);' "$taken" >"$work/taken.txt" \
  || fail "the recording does not hold the tone: $(cat "$work/taken.txt")"
wait_probe "(() => { const v = window.__vm_probe.sampleView($recorder); return v !== null && v.duration > 0.5 && v.waveForm.some((x) => Math.abs(x) > 0.2); })()"
echo "$test_name: recorded $(basename "$taken") into the Recorder: $(cat "$work/taken.txt")"
