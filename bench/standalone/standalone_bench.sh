#!/usr/bin/env bash
# The whole standalone at work, run by hand (not a test): the application with its editor open on
# a private JACK server with the dummy driver at 48 kHz and 128-frame periods, first on its demo
# patch, then on the busy world (busy_world.mjs). For each it settles, then over SECONDS reports
# the audio thread's share of its budget (the server's DSP load, and the CPU time of the
# standalone's JACK process thread against the time that passed), the CPU of the message thread
# and of the browser's helper processes, and the memory (RSS, and PSS for the helpers).
#   usage: bench/standalone/standalone_bench.sh BUILD_DIR [SECONDS]
set -euo pipefail
build="$(cd "$1" && pwd)" seconds="${2:-20}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
app="$build/plugin/VeskMurl_artefacts/RelWithDebInfo/Standalone/VeskMurl"
tap="$build/tests/e2e/jack_tap" drag="$build/tests/page/x_drag" input="$build/tests/e2e/x_input" out="$build/bench"
[ -x "$app" ] || { echo "no standalone at $app"; exit 2; }
source "$here/../../tests/standalone_env.sh"
test_name="standalone bench"
source "$here/../../tests/page/standalone_session.sh"
source "$here/../../tests/e2e/e2e_session.sh"

ticks_per_second="$(getconf CLK_TCK)"
# cpu_ticks PID [TID]: user + system clock ticks of a process or one of its threads.
cpu_ticks() {
  local stat="/proc/$1/stat"
  [ -n "${2:-}" ] && stat="/proc/$1/task/$2/stat"
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$stat" 2>/dev/null || echo 0
}
descendants() { # every process below PID
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do echo "$child"; descendants "$child"; done
}
helpers_ticks() { local sum=0 p; for p in $(descendants "$pid"); do sum=$((sum + $(cpu_ticks "$p"))); done; echo "$sum"; }
helpers_pss_kb() {
  local sum=0 p v
  for p in $(descendants "$pid"); do
    v="$(awk '/^Pss:/ { print $2 }' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)"
    sum=$((sum + ${v:-0}))
  done
  echo "$sum"
}
# The standalone's thread that runs the JACK process callback: the busiest thread that is not the
# message thread, read over a second.
jack_thread() {
  local tid best="" most=-1
  declare -A first
  for tid in $(ls /proc/"$pid"/task); do first[$tid]="$(cpu_ticks "$pid" "$tid")"; done
  sleep 1
  for tid in "${!first[@]}"; do
    [ "$tid" = "$pid" ] && continue
    local used=$(( $(cpu_ticks "$pid" "$tid") - ${first[$tid]} ))
    if [ "$used" -gt "$most" ]; then most=$used; best=$tid; fi
  done
  echo "$best"
}

measure() { # LABEL
  sleep 3
  local thread message0 audio0 helpers0 t0 t1
  thread="$(jack_thread)"
  "$(command -v jack_cpu_load)" >"$work/load.txt" 2>&1 &
  local load_pid=$!
  message0="$(cpu_ticks "$pid" "$pid")" audio0="$(cpu_ticks "$pid" "$thread")" helpers0="$(helpers_ticks)" t0="$(date +%s.%N)"
  sleep "$seconds"
  local message1 audio1 helpers1
  message1="$(cpu_ticks "$pid" "$pid")" audio1="$(cpu_ticks "$pid" "$thread")" helpers1="$(helpers_ticks)" t1="$(date +%s.%N)"
  kill -INT "$load_pid" 2>/dev/null || true
  wait "$load_pid" 2>/dev/null || true
  local rss pss dsp
  rss="$(awk '/^VmRSS:/ { print $2 }' /proc/"$pid"/status)"
  pss="$(helpers_pss_kb)"
  dsp="$(awk '/^jack DSP load/ { s += $4; n++ } END { if (n) printf "%.2f", s / n; else print "n/a" }' "$work/load.txt")"
  awk -v label="$1" -v hz="$ticks_per_second" -v t0="$t0" -v t1="$t1" -v m="$((message1 - message0))" \
      -v a="$((audio1 - audio0))" -v h="$((helpers1 - helpers0))" -v rss="$rss" -v pss="$pss" -v dsp="$dsp" 'BEGIN {
    wall = t1 - t0;
    printf "%-11s | JACK DSP load %6s %% | audio thread %5.1f %% of its budget | message thread %5.1f %% of a core | helpers %5.1f %% of a core | standalone RSS %4d MiB | helpers PSS %4d MiB\n",
      label, dsp, 100 * a / hz / wall, 100 * m / hz / wall, 100 * h / hz / wall, rss / 1024, pss / 1024 }'
}

start_jack
choose_jack_in_settings
start_standalone
grep -qF 'VeskMurl: audio: playing through JACK' "$work/app.log" || fail "the standalone does not play through JACK"
echo "$(grep -F 'VeskMurl: audio:' "$work/app.log"), $seconds s per reading, $(nproc) cores"
measure "demo patch"

busy="$(node "$here/busy_world.mjs")"
probe_value "window.__vm_probe.documents.applyText($(node -e 'process.stdout.write(JSON.stringify(process.argv[1]))' "$busy"), 'open', 'busy.veskmurl')" >/dev/null
wait_probe "window.__vm_probe.blocks().length === $(node -e 'console.log(JSON.parse(process.argv[1]).blocks.length)' "$busy")" 20
measure "busy world"
