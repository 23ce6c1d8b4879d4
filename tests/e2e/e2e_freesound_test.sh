#!/usr/bin/env bash
# A Freesound sound found and played in the real standalone on a JACK server. The page talks to a
# fake site on loopback, whose sound search answers one sound with its preview (a 660 Hz sine WAV)
# on the same server. A Power comes out of the header's menus and a Sample block is made by
# dropping an 880 Hz WAV file beside it over XDND (a Sample block fresh from the menu holds the
# default sample from the maker's file server, which is out of reach here, so its row offers
# LOCATE FILE instead of the search). The sample row's "LOAD NEW SAMPLE" opens the search panel,
# a query typed with real keys and Enter searches the site (the query sent URL-encoded), a press on
# the result row has the native side download the preview, and the tone is heard.
#   usage: e2e_freesound_test.sh APP JACK_TAP X_DRAG X_INPUT X_DROP
set -euo pipefail
app="$1" tap="$2" drag="$3" input="$4" drop="$5"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../standalone_env.sh"
test_name="e2e freesound"
source "$here/../page/standalone_session.sh"
source "$here/e2e_session.sh"

site_pid=""
trap 'e2e_cleanup; [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null; rm -rf "$work"' EXIT
write_sine "$work/tone.wav" 660
write_sine "$work/dropped.wav" 880
start_fake_site "$here/freesound_fake_site.mjs" "$work/tone.wav" "$work/requests.jsonl" 170
# The preview is plain http on loopback, which the downloader takes only when told to.
export VESKMURL_ALLOW_LOOPBACK_HTTP=1

start_standalone_on_jack
find_standalone_windows
wait_probe '__vm_probe.started === true' 20
probe_value "window.__vm_pluginSite = \"$site_base\", true" >/dev/null

# An empty, powered stage; a Power from the menu and a Sample block dropped four cells left of it.
clear_stage
if [ "$(probe_value '__vm_probe.scene.PowerButton.WorldPowered')" != true ]; then
  click "$power_button"
  wait_probe '__vm_probe.scene.PowerButton.WorldPowered === true'
fi
drag_from_menu POWER Power "({ x: innerWidth / 2, y: innerHeight * 0.55 })"
wait_probe "window.__vm_probe.blocks().length === 1"
power="$(probe_value 'window.__vm_probe.blocks()[0].id')"
plug="$(xwininfo -root -tree | awk '/"veskmurl-webview"/ && $0 !~ /10x10/ { print $1; exit }')"
[ -n "$plug" ] || fail "no page window to drop on"
read -r drop_x drop_y < <(on_screen "$(at_block "$power" -4 -0.3)")
"$drop" "$plug" "$drop_x" "$drop_y" "$work/dropped.wav" || fail "the drop did not finish"
wait_probe "window.__vm_probe.blocks().some((b) => b.type === 'source.sample')"
sample="$(probe_value 'window.__vm_probe.blocks().find((b) => b.type === "source.sample").id')"
wait_for_pitch 880 30 10

# Its options panel, then the sample row's LOAD NEW SAMPLE: the search panel slides in.
click "$(at_block "$sample" 0 0)"
wait_probe "window.__vm_probe.scene.OptionsPanel.Scale === 1"
click "(() => { const p = window.__vm_probe.scene.OptionsPanel; const row = p.Options.find((o) => o.Type === 'sample');
  const r = window.devicePixelRatio || 1;
  return { x: (p.Position.x + p.Margin + 0.8 * p.Range) / r, y: (p.Position.y + row.Position.y + row.Size.height / 2) / r }; })()"
panel='window.__vm_probe.scene.SoundcloudPanel'
wait_probe "$panel.Open && $panel.OffsetY === 0 && $panel.centreOf('file') !== null"

# The query typed into the panel's field over the random one it opened with, then Enter.
click "(() => { const r = $panel.input.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()"
wait_probe "document.activeElement === $panel.input"
keys Control_L a
for key in s o f t space b e l l; do keys "$key"; done
wait_probe "$panel.input.value === 'soft bell'"
keys Return
wait_probe "(() => { const b = $panel.Block; return b.SearchString === 'soft bell' && !b.Searching && b.SearchResults.length === 1; })()" 10
grep -qF '"url":"/api/freesound/search?q=soft%20bell&max=' "$work/requests.jsonl" \
  || fail "the site never saw the query URL-encoded: $(cat "$work/requests.jsonl")"
echo "$test_name: the typed query reached the site URL-encoded"

# The result row pressed: the preview is downloaded from the server and plays.
wait_probe "$panel.centreOf('result0') !== null"
click "$panel.centreOf('result0')"
wait_for_pitch 660 30 20
grep -qF '{"method":"GET","url":"/previews/tone.wav"}' "$work/requests.jsonl" \
  || fail "the preview was not fetched from the sample server: $(cat "$work/requests.jsonl")"
wait_probe "(() => { const v = window.__vm_probe.sampleView($sample); return v !== null && v.trackName === 'PURE SINE 660'; })()"
echo "$test_name: the result's preview plays at 660 Hz ($heard)"
