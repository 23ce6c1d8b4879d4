#!/usr/bin/env bash
# A patch file's whole life in the real standalone application, in a fresh HOME, driven as a user
# does with real X input: Ctrl+S opens the patches panel, its Save button asks the program's own
# save dialog (cancelled first: nothing is written and nothing says "Saved"), whose suggested name
# is then taken with Return, and the file lands in the patch folder of the music folder (named as a
# German desktop's XDG user folders name it) with CR LF lines. The application quits and starts
# again, the stage is cleared, and the file opened from the panel's Open list brings back the same
# patch: its offline render fingerprint equals the one taken before saving. A copy outside the
# patch folder, chosen with "Open From Your Device" in the program's own open dialog by typing its
# path, opens the same way. The file's bin button and "Delete" move it into the freedesktop trash
# and out of the list.
#   usage: patch_file_test.sh APP JACK_TAP X_DRAG X_INPUT X_FILE_DIALOG
set -euo pipefail
app="$1" tap="$2" drag="$3" input="$4" dialog="$5"
e2e="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
here="$e2e/../page" # where the session helpers find their tools
source "$e2e/../standalone_env.sh"
test_name="patch file"
source "$here/standalone_session.sh"
source "$e2e/e2e_session.sh"

panel='window.__vm_probe.scene.PatchesPanel'
# press NAME [ROW]: a real click on one of the panel's drawn controls, once the panel rests.
press() {
  wait_probe "$panel.settled() && $panel.centreOf('$1', ${2:-undefined}) !== null"
  click "(() => { const c = $panel.centreOf('$1', ${2:-undefined}); return { x: c.x / devicePixelRatio, y: c.y / devicePixelRatio }; })()"
}
# The panel on its Open tab with the folder listed; sets $row to the row of the file titled $title.
open_list() {
  click "$empty_spot"
  keys Control_L s
  press tab1
  wait_probe "$panel.Tab === 1 && !$panel.ItemsLoading && $panel.Items.some((i) => i.detail === 'Preset')"
  row="$(probe_value "$panel.Items.findIndex((i) => i.name === $title_js)")"
}
patch_files() { probe_value '__vm_probe.request("vm_patchList", {}).then((a) => a.items)'; }
fingerprint() { probe_value '__vm_probe.fingerprint({ seconds: 2 }).then((f) => f.hash + " " + (f.peak > 0.001))'; }
blocks() { probe_value 'JSON.stringify(__vm_probe.blocks().map((b) => [b.id, b.type, b.x, b.y]))'; }

# The desktop's own name for the music folder, as the XDG user folders file gives it.
music="$HOME/Musik"
mkdir -p "$music" "$HOME/.config"
echo 'XDG_MUSIC_DIR="$HOME/Musik"' >"$HOME/.config/user-dirs.dirs"

start_standalone
find_standalone_windows
wait_probe '__vm_probe.started === true' 20
before="$(fingerprint)"
before_blocks="$(blocks)"
case "$before" in *" true\"") ;; *) fail "the demo patch renders silence: $before" ;; esac

# Save: Ctrl+S opens the panel on "Save / Share" with a title of its own; Save asks the dialog.
click "$empty_spot"
keys Control_L s
wait_probe "$panel.Open && $panel.Tab === 0"
title="$(probe_value "$panel.Title" | node -e 'process.stdin.on("data", (d) => console.log(JSON.parse(d)))')"
[ -n "$title" ] || fail "the panel offers no title"
title_js="$(node -e 'console.log(JSON.stringify(process.argv[1]))' "$title")"
# A cancelled dialog writes nothing and says nothing; then the save proper.
press save
"$dialog" "Save a VeskMurl patch" --cancel || fail "the save dialog could not be cancelled"
wait_probe "!$panel.Saving" 10
[ "$(probe_value "$panel.flashLabel('save')")" = null ] || fail "a cancelled save flashed $(probe_value "$panel.flashLabel('save')")"
[ -z "$(ls -A "$music/VeskMurl/Patches" 2>/dev/null)" ] || fail "a cancelled save wrote $(ls "$music/VeskMurl/Patches")"
press save
"$dialog" "Save a VeskMurl patch" || fail "the save dialog could not be answered"
wait_probe "!$panel.Saving" 10
path="$music/VeskMurl/Patches/$title.veskmurl"
[ -f "$path" ] || fail "no file \"$path\": $(ls -R "$HOME" 2>&1)"
node -e '
  const text = require("fs").readFileSync(process.argv[1], "utf8");
  const lines = text.split("\n").length - 1, crlf = text.split("\r\n").length - 1;
  const doc = JSON.parse(text);
  const problems = [];
  if (lines < 3 || crlf !== lines) problems.push(`${crlf} of ${lines} line ends are CR LF`);
  if (doc.meta?.title !== process.argv[2]) problems.push(`title ${JSON.stringify(doc.meta?.title)}`);
  if ("plugin" in doc) problems.push("the plug-in settings were written");
  if (problems.length) { console.error(problems.join("; ")); process.exit(1); }' "$path" "$title" || fail "the saved file is not what a patch file holds"
echo "$test_name: saved $path with CR LF lines"
elsewhere="$work/drafts/copy.veskmurl"
mkdir -p "$work/drafts" && cp "$path" "$elsewhere"

# Quit, start again, and clear the stage so that only the file can bring the patch back.
close_standalone_and_read_document
start_standalone
find_standalone_windows
wait_probe '__vm_probe.started === true' 20
clear_stage
[ "$(fingerprint)" != "$before" ] || fail "an empty stage renders like the saved patch"

open_list
[ "$row" = 0 ] || fail "the saved file is not the list's first row: $(probe_value "$panel.Items.map((i) => i.name)")"
press open "$row"
if [ "$(probe_value "$panel.View")" = '"confirm"' ]; then press confirmOpenAnyway; fi
wait_probe "__vm_probe.blocks().length > 0 && !$panel.Open" 10
after="$(fingerprint)"
after_blocks="$(blocks)"
[ "$after_blocks" = "$before_blocks" ] || fail "reopened blocks $after_blocks differ from $before_blocks"
[ "$after" = "$before" ] || fail "the reopened patch renders $after, before saving it rendered $before"
echo "$test_name: reopened from the list, fingerprint $after"

# A file from elsewhere: the open dialog takes its typed path, the panel shows it, "Open" opens it.
clear_stage
open_list
press openFromDevice
"$dialog" "Choose a VeskMurl patch" "$elsewhere" || fail "the open dialog could not be answered"
wait_probe "$panel.View === 'file'" 10
press fileOpen
if [ "$(probe_value "$panel.View")" = '"confirm"' ]; then press confirmOpenAnyway; fi
wait_probe "__vm_probe.blocks().length > 0 && !$panel.Open" 10
[ "$(fingerprint)" = "$before" ] || fail "the file chosen in the open dialog renders differently"
echo "$test_name: opened a copy from elsewhere through the open dialog"

# Delete: the row's bin asks, "Delete" moves the file into the trash and the row out of the list.
open_list
press bin "$row"
press removeDelete
wait_probe "$panel.View === 'list' && !$panel.Items.some((i) => i.name === $title_js)" 10
[ ! -e "$path" ] || fail "the deleted file is still in the patch folder"
[ -f "$HOME/.local/share/Trash/files/$title.veskmurl" ] || fail "the deleted file is not in the trash"
grep -q "^Path=.*/Patches/" "$HOME/.local/share/Trash/info/$title.veskmurl.trashinfo" \
  || fail "the trash does not know where the file came from"
[ "$(patch_files)" = "[]" ] || fail "the deleted file is still listed by the native side"
echo "$test_name: deleted into the trash"
