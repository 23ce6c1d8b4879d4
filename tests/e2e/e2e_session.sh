# Sourced by the end-to-end tests after tests/standalone_env.sh and tests/page/standalone_session.sh:
# a private JACK server with the dummy driver, the standalone set up to play through it with its
# page probe on, a recording of its output, and bounded waits on what the page and the recording
# show. Needs $app $tap $drag $input $work $test_name.

# JACK keeps one registry of servers in /dev/shm for the whole machine and never frees the entry
# of a server that did not exit cleanly; once it is full no server starts. The test runs again in
# a mount namespace of its own with an empty /dev/shm, so every run starts from a clean registry.
# (Where user namespaces are off, the test runs on the shared registry.)
if [ -z "${VESKMURL_E2E_OWN_SHM:-}" ] && unshare --user --map-root-user --mount true 2>/dev/null; then
  rm -rf "$work"
  export VESKMURL_E2E_OWN_SHM=1
  exec unshare --user --map-root-user --mount bash -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm; exec bash "$@"' \
    bash "$0" "$@"
fi

# A server of this test's own, so tests and other programs never share one: named after the test
# and its build folder, so that a run reuses (and so frees) the place an ended run left behind.
JACK_DEFAULT_SERVER="veskmurl-$(basename "$0" .sh | sed 's/^e2e_//; s/_test$//')-$(printf '%s' "${out:-$work}" | cksum | cut -d' ' -f1)"
export JACK_DEFAULT_SERVER JACK_NO_AUDIO_RESERVATION=1
export VESKMURL_PROBE_DIR="$work/probe"
mkdir -p "$VESKMURL_PROBE_DIR"
jack_pid="" tap_pid="" recording="$work/output.f32"

# The clients go first: a server stopped under them may not unregister itself, and every server
# left registered takes one of the few places JACK keeps for servers on the machine.
e2e_cleanup() {
  stop_process "${pid:-}" 5
  stop_process "$tap_pid" 5
  stop_process "$jack_pid" 20
}
stop_process() { # PID SECONDS: asks the process to end, and ends it after SECONDS
  [ -n "$1" ] || return 0
  kill -TERM "$1" 2>/dev/null || return 0
  for _ in $(seq 1 $(( $2 * 10 ))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
}
trap 'e2e_cleanup; rm -rf "$work"' EXIT

# Starts the server (48 kHz, 128 frames) and waits until its ports exist.
start_jack() {
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 >"$work/jackd.log" 2>&1 &
  jack_pid=$!
  for _ in $(seq 1 100); do
    jack_lsp 2>/dev/null | grep -q '^system:playback_1$' && return 0
    kill -0 "$jack_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/jackd.log"
  fail "the JACK server did not start"
}

# The standalone's audio settings as a user who chose JACK would have saved them.
choose_jack_in_settings() {
  mkdir -p "$work/.config/VeskMurl"
  cat >"$work/.config/VeskMurl/VeskMurl.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="128"/>
  </VALUE>
</PROPERTIES>
XML
}

# Starts the standalone on the server and records its two outputs from then on.
start_standalone_on_jack() {
  start_jack
  choose_jack_in_settings
  start_standalone
  grep -qF 'VeskMurl: audio: playing through JACK' "$work/app.log" || fail "the standalone does not play through JACK"
  "$tap" record "$recording" VeskMurl:out_1 VeskMurl:out_2 >"$work/tap.log" 2>&1 &
  tap_pid=$!
  for _ in $(seq 1 50); do
    [ -s "$recording" ] && return 0
    sleep 0.1
  done
  cat "$work/tap.log"
  fail "nothing was recorded from the standalone's outputs"
}

probe_count=0
# probe EXPRESSION: prints the page's answer as JSON ({"value": ...} or {"error": "..."}).
probe() {
  probe_count=$((probe_count + 1))
  local name="p$probe_count"
  printf '%s' "$1" >"$VESKMURL_PROBE_DIR/.$name"
  mv "$VESKMURL_PROBE_DIR/.$name" "$VESKMURL_PROBE_DIR/$name.js"
  for _ in $(seq 1 200); do
    if [ -f "$VESKMURL_PROBE_DIR/$name.json" ]; then
      cat "$VESKMURL_PROBE_DIR/$name.json"
      rm -f "$VESKMURL_PROBE_DIR/$name.json"
      return 0
    fi
    sleep 0.05
  done
  echo '{"error":"no answer from the page"}'
  return 1
}

# probe_value EXPRESSION: prints the answer's value as JSON; fails the test on an error.
probe_value() {
  local answer
  answer="$(probe "$1")"
  node -e 'const a = JSON.parse(process.argv[1]); if ("error" in a) { console.error(a.error); process.exit(1); }
           console.log(JSON.stringify(a.value));' "$answer" || fail "the page could not answer: $1 -> $answer"
}

# wait_probe EXPRESSION [SECONDS]: waits until the expression's value is true.
wait_probe() {
  local limit=$(( ${2:-10} * 10 )) answer=""
  for _ in $(seq 1 "$limit"); do
    answer="$(probe "$1")"
    [ "$answer" = '{"value":true}' ] && return 0
    sleep 0.1
  done
  fail "the page never showed: $1 (last answer $answer)"
}

# wait_heard CONDITION WHAT SECONDS: waits until the last half second of the recording meets the
# awk CONDITION on its RMS (rms) and spectral peak in Hz (peak); sets $heard to "<rms> <peak>".
wait_heard() {
  for _ in $(seq 1 $(( $3 * 5 ))); do
    heard="$("$tap" pitch "$recording" 0.5)"
    awk -v h="$heard" -v want="${want:-1}" -v cents="${cents:-0}" "BEGIN { split(h, f, \" \"); rms = f[1]; peak = f[2];
      exit !($1) }" && return 0
    sleep 0.2
  done
  fail "expected $2, heard (rms, peak Hz): $heard"
}

# wait_for_pitch HZ [CENTS] [SECONDS]: a tone (RMS above 0.001) whose peak is within CENTS of HZ.
wait_for_pitch() {
  want="$1" cents="${2:-30}" wait_heard 'rms > 0.001 && peak > 0 && (1200 * log(peak / want) / log(2)) ^ 2 < cents * cents' \
    "a tone near $1 Hz" "${3:-10}"
}
# wait_for_sound [SECONDS] and wait_for_silence [SECONDS]: RMS above 0.001, or below 0.0005.
wait_for_sound() { wait_heard 'rms > 0.001' "sound" "${1:-10}"; }
wait_for_silence() { wait_heard 'rms < 0.0005' "silence" "${1:-10}"; }

# on_screen EXPRESSION: the screen point "X Y" of a page point {x, y} in CSS pixels (the page's
# pixel ratio is 1 under Xvfb), for the real X input tools.
on_screen() {
  local at
  at="$(probe_value "$1")"
  node -e 'const p = JSON.parse(process.argv[1]); console.log(Math.round(p.x + +process.argv[2]), Math.round(p.y + +process.argv[3]))' \
    "$at" "$page_x" "$page_y"
}

# click EXPRESSION [COUNT] and drag_between EXPRESSION EXPRESSION: real pointer input at page points.
click() {
  local x y
  read -r x y < <(on_screen "$1")
  "$input" click "$x" "$y" "${2:-1}" || fail "no click at $1"
}
drag_between() {
  local x0 y0 x1 y1
  read -r x0 y0 < <(on_screen "$1")
  read -r x1 y1 < <(on_screen "$2")
  "$drag" "$x0" "$y0" "$x1" "$y1" || fail "no drag from $1"
}

# keys KEYSYM...: presses the keys in order and releases them in reverse (a chord like Control_L z).
keys() {
  local k
  for k in "$@"; do "$input" key down "$k" || fail "no key $k"; done
  for ((i = $# ; i > 0 ; i--)); do "$input" key up "${!i}" || fail "no key ${!i}"; done
}

# drag_from_menu TAB ITEM EXPRESSION: opens the header's TAB menu with a click and drags ITEM (its
# menu id) out of the drop-down to the page point EXPRESSION.
drag_from_menu() {
  click "(() => { const h = window.__vm_probe.scene.Header; const t = h.Tabs().find((x) => x.name === '$1');
           return { x: t.x + t.w / 2, y: h.menuRowTop() + 30 * h.u }; })()"
  wait_probe "window.__vm_probe.scene.Header.Openness === 1"
  drag_between "(() => { const i = window.__vm_probe.scene.Header.Items().find((x) => x.item.id === '$2'); return { x: i.x, y: i.y }; })()" "$3"
}

# The page point of grid offset (DX, DY) from block ID's centre, lower by a third of a cell so a
# click lands on the block's body: at_block ID DX DY.
at_block() {
  echo "(() => { const p = window.__vm_probe.blockScreen($1); const m = window.__vm_probe.renderer.m; const g = m.scaledGridSize / m.pixelRatio;
           return { x: p.x + ($2) * g, y: p.y + ($3 + 0.3) * g }; })()"
}

# An empty spot of the stage, away from the blocks the tests place around the middle.
empty_spot="({ x: innerWidth * 0.8, y: innerHeight * 0.75 })"

# Clears the stage as a user would: a click on it for the keyboard, Ctrl+A, Delete.
clear_stage() {
  click "$empty_spot"
  keys Control_L a
  keys Delete
  wait_probe "window.__vm_probe.blocks().length === 0"
}

# The power button at the bottom centre of the stage.
power_button="(() => { const b = window.__vm_probe.scene.PowerButton; const r = b.rect(); return { x: r.x + r.width / 2, y: innerHeight - 33 * b.ui.Unit }; })()"

# screenshot NAME.png: the display into $out/NAME.png when the test was given the screenshot tool
# ($shot); a picture that cannot be taken is no failure.
screenshot() {
  [ -n "${shot:-}" ] || return 0
  rm -f "$out/$1"
  "$shot" "$out/$1" || echo "$test_name: no screenshot $1"
}

# write_sine FILE HZ: one second of a sine at 48 kHz, 16-bit mono (whole periods, so it loops clean).
write_sine() {
  node -e '
    const rate = 48000, frames = rate, hz = +process.argv[2], data = Buffer.alloc(frames * 2);
    for (let i = 0; i < frames; i++) data.writeInt16LE(Math.round(16000 * Math.sin(2 * Math.PI * hz * i / rate)), i * 2);
    const head = Buffer.alloc(44);
    head.write("RIFF", 0); head.writeUInt32LE(36 + data.length, 4); head.write("WAVEfmt ", 8);
    head.writeUInt32LE(16, 16); head.writeUInt16LE(1, 20); head.writeUInt16LE(1, 22); head.writeUInt32LE(rate, 24);
    head.writeUInt32LE(rate * 2, 28); head.writeUInt16LE(2, 32); head.writeUInt16LE(16, 34);
    head.write("data", 36); head.writeUInt32LE(data.length, 40);
    require("fs").writeFileSync(process.argv[1], Buffer.concat([head, data]));' "$1" "$2"
}
