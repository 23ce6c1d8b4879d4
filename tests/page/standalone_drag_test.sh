#!/usr/bin/env bash
# The standalone application with its demo patch: a drag made with real X input (XTEST) moves
# a tone by whole grid cells in the native document. The page's view of the demo patch is
# zoom 0.75 at pan (0, 0); the tone "t3" sits at grid (11, 0). After the drag the window is
# closed with its close button, which saves the state into the settings file; the document in
# it must hold "t3" at (14, 0). A screenshot after the drag is kept as the test's artefact.
#   usage: standalone_drag_test.sh APP X_DRAG X_SCREENSHOT ARTEFACT.png
set -euo pipefail
app="$1" drag="$2" shot="$3" artefact="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../standalone_env.sh"

"$app" >"$work/app.log" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  grep -qF "VeskMurl: page: ready" "$work/app.log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
sleep 1
fail() { echo "standalone drag: $1"; cat "$work/app.log"; kill -KILL "$pid" 2>/dev/null || true; exit 1; }
grep -qF "VeskMurl: page: ready" "$work/app.log" || fail "the page did not report ready"

# The embedded page's window (the one larger than the helper's 10x10 placeholder), and the
# application window holding it.
tree="$(xwininfo -root -tree)"
read -r page_w page_h page_x page_y < <(echo "$tree" | awk '/"veskmurl-webview"/ && $0 !~ /10x10/ {
  match($0, /[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+/); split(substr($0, RSTART, RLENGTH), f, /[x+ ]+/);
  print f[1], f[2], f[5], f[6]; exit }')
read -r win_w win_x win_y < <(echo "$tree" | awk '/"VeskMurl": \("VeskMurl"/ {
  match($0, /[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+/); split(substr($0, RSTART, RLENGTH), f, /[x+ ]+/);
  print f[1], f[5], f[6]; exit }')
[ -n "${page_w:-}" ] && [ -n "${win_w:-}" ] || fail "no page window found"

# The stage metrics of a desktop-shaped window: unit = min(w, 2h) / 850 CSS pixels.
read -r from_x from_y to_x to_y < <(awk -v w="$page_w" -v h="$page_h" -v x="$page_x" -v y="$page_y" 'BEGIN {
  m = (w < 2 * h) ? w : 2 * h; unit = m / 850; grid = 15 * unit * 0.75;
  fx = x + w / 2 + 11 * grid; fy = y + h / 2 + 0.3 * grid;
  printf "%d %d %d %d\n", fx, fy, fx + 3.2 * grid, fy }')
"$drag" "$from_x" "$from_y" "$to_x" "$to_y" || fail "x_drag failed"
sleep 1
rm -f "$artefact"
"$shot" "$artefact" || true

# The close button at the right end of the window's title bar saves the state and quits.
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
    const t3 = doc.blocks.find((b) => b.id === "t3");
    const others = doc.blocks.filter((b) => b.id !== "t3" && b.id.startsWith("t"));
    console.log(`standalone drag: t3 at (${t3.x}, ${t3.y}) in the native document`);
    process.exit(t3.x === 14 && t3.y === 0 && others.length === 7 ? 0 : 1);
  });' || fail "the drag did not move t3 to (14, 0) in the native document"
test -s "$artefact"
echo "standalone drag: screenshot $artefact"
