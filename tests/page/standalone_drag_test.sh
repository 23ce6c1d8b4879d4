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

test_name="standalone drag"
source "$here/standalone_session.sh"
start_standalone
find_standalone_windows

# The stage metrics of a desktop-shaped window: unit = min(w, 2h) / 850 CSS pixels.
read -r from_x from_y to_x to_y < <(awk -v w="$page_w" -v h="$page_h" -v x="$page_x" -v y="$page_y" 'BEGIN {
  m = (w < 2 * h) ? w : 2 * h; unit = m / 850; grid = 15 * unit * 0.75;
  fx = x + w / 2 + 11 * grid; fy = y + h / 2 + 0.3 * grid;
  printf "%d %d %d %d\n", fx, fy, fx + 3.2 * grid, fy }')
"$drag" "$from_x" "$from_y" "$to_x" "$to_y" || fail "x_drag failed"
sleep 1
rm -f "$artefact"
"$shot" "$artefact" || true

close_standalone_and_read_document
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
