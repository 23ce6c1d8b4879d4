#!/usr/bin/env bash
# The standalone application with its demo patch: with real X input (XTEST) the Source menu of
# the header is opened and its Tone item is dragged down out of the drop-down; the new tone must
# be in the native document. The window is then closed with its close button, which saves the
# state into the settings file; the document there must hold nine tones (the demo has eight).
# The header's geometry of a desktop-shaped window, in units of min(w, 2h) / 850 CSS pixels:
# the Source tab is centred 145 units left of the middle in the 60-unit row; the drop-down has
# cells of w / 7 and a depth of a cell (times 2h / w when that is smaller); Tone is its first item.
#   usage: standalone_menu_test.sh APP X_DRAG X_SCREENSHOT ARTEFACT.png
set -euo pipefail
app="$1" drag="$2" shot="$3" artefact="$4"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/.config" VESKMURL_NO_TELEMETRY=1
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$work/asound.conf"
export ALSA_CONFIG_PATH="$work/asound.conf"

"$app" >"$work/app.log" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  grep -qF "VeskMurl: page: ready" "$work/app.log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
sleep 1
fail() { echo "standalone menu: $1"; cat "$work/app.log"; kill -KILL "$pid" 2>/dev/null || true; exit 1; }
grep -qF "VeskMurl: page: ready" "$work/app.log" || fail "the page did not report ready"

tree="$(xwininfo -root -tree)"
read -r page_w page_h page_x page_y < <(echo "$tree" | awk '/"veskmurl-webview"/ && $0 !~ /10x10/ {
  match($0, /[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+/); split(substr($0, RSTART, RLENGTH), f, /[x+ ]+/);
  print f[1], f[2], f[5], f[6]; exit }')
read -r win_w win_x win_y < <(echo "$tree" | awk '/"VeskMurl": \("VeskMurl"/ {
  match($0, /[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+/); split(substr($0, RSTART, RLENGTH), f, /[x+ ]+/);
  print f[1], f[5], f[6]; exit }')
[ -n "${page_w:-}" ] && [ -n "${win_w:-}" ] || fail "no page window found"

read -r tab_x tab_y item_x item_y out_y < <(awk -v w="$page_w" -v h="$page_h" -v x="$page_x" -v y="$page_y" 'BEGIN {
  m = (w < 2 * h) ? w : 2 * h; u = m / 850; cell = w / 7; depth = cell * ((2 * h < w) ? 2 * h / w : 1);
  printf "%d %d %d %d %d\n", x + w / 2 - 145 * u, y + 30 * u, x + 20 * u + cell / 3 + cell / 2, y + 60 * u + depth / 2,
         y + 60 * u + depth + 150 }')
"$drag" "$tab_x" "$tab_y" "$tab_x" "$tab_y" || fail "no click on the Source tab"
sleep 1
"$drag" "$item_x" "$item_y" "$item_x" "$out_y" || fail "x_drag failed"
sleep 1
rm -f "$artefact"
"$shot" "$artefact" || true

"$drag" $((win_x + win_w - 14)) $((win_y + 14)) $((win_x + win_w - 14)) $((win_y + 14)) || fail "no click"
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
settings="$(find "$work" -name 'VeskMurl.settings' | head -1)"
[ -n "$settings" ] || fail "no settings file was written"
document="$(node "$here/state_blob.mjs" "$settings")" || fail "no state in the settings file"
echo "$document" | node -e '
  let text = ""; process.stdin.on("data", (d) => (text += d)).on("end", () => {
    const doc = JSON.parse(text);
    const tones = doc.blocks.filter((b) => b.type === "source.tone").length;
    console.log(`standalone menu: ${tones} tones, ${doc.blocks.length} blocks in the native document`);
    process.exit(tones === 9 && doc.blocks.length === 11 ? 0 : 1);
  });' || fail "the tone dragged out of the Source menu is not in the native document"
test -s "$artefact"
echo "standalone menu: screenshot $artefact"
