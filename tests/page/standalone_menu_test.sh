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
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../standalone_env.sh"
test_name="standalone menu"
source "$here/standalone_session.sh"
start_standalone
find_standalone_windows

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

close_standalone_and_read_document
echo "$document" | node -e '
  let text = ""; process.stdin.on("data", (d) => (text += d)).on("end", () => {
    const doc = JSON.parse(text);
    const tones = doc.blocks.filter((b) => b.type === "source.tone").length;
    console.log(`standalone menu: ${tones} tones, ${doc.blocks.length} blocks in the native document`);
    process.exit(tones === 9 && doc.blocks.length === 11 ? 0 : 1);
  });' || fail "the tone dragged out of the Source menu is not in the native document"
test -s "$artefact"
echo "standalone menu: screenshot $artefact"
