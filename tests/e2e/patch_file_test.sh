#!/usr/bin/env bash
# A patch file's whole life in the real standalone application, in a fresh HOME: the page asks to
# save, the program's own save dialog is answered with real keys, and the file lands in the music
# folder's patch folder with CR LF lines. The application quits and starts again, the scene is
# replaced, and the file opened from the patch list brings back the same patch: its offline
# render fingerprint equals the one taken before saving. Deleting it moves it into the
# freedesktop trash and out of the list.
#   usage: patch_file_test.sh APP X_DRAG X_FILE_DIALOG
set -euo pipefail
app="$1" drag="$2" dialog="$3"
e2e="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
here="$e2e/../page" # where the session helpers find their tools
source "$e2e/../standalone_env.sh"
test_name="patch file"
source "$here/standalone_session.sh"
source "$e2e/e2e_session.sh"

patch_files() { probe_value '__vm_probe.request("vm_patchList", {}).then((a) => a.items)'; }
fingerprint() { probe_value '__vm_probe.fingerprint({ seconds: 2 }).then((f) => f.hash + " " + (f.peak > 0.001))'; }
blocks() { probe_value 'JSON.stringify(__vm_probe.blocks().map((b) => [b.id, b.type, b.x, b.y]))'; }

start_standalone
find_standalone_windows
wait_probe '__vm_probe.started === true' 20
before="$(fingerprint)"
before_blocks="$(blocks)"
case "$before" in *" true\"") ;; *) fail "the demo patch renders silence: $before" ;; esac

# Save: the page's request waits for the dialog, which takes the name it suggests.
probe_value '(window.__saved = null, __vm_probe.request("vm_patchSave", { title: "Night Bells" }).then((a) => (window.__saved = a)), true)' >/dev/null
"$dialog" "Save a VeskMurl patch" || fail "the save dialog could not be answered"
wait_probe 'window.__saved !== null && window.__saved.ok === true' 10
path="$(probe_value 'window.__saved.path' | node -e 'process.stdin.on("data", (d) => console.log(JSON.parse(d)))')"
expected="$HOME/Music/VeskMurl/Patches/Night Bells.veskmurl"
[ "$path" = "$expected" ] || fail "saved to \"$path\", not \"$expected\""
node -e '
  const text = require("fs").readFileSync(process.argv[1], "latin1");
  const lines = text.split("\n").length - 1, crlf = text.split("\r\n").length - 1;
  const doc = JSON.parse(text);
  const problems = [];
  if (lines < 3 || crlf !== lines) problems.push(`${crlf} of ${lines} line ends are CR LF`);
  if (doc.meta?.title !== "Night Bells") problems.push(`title ${JSON.stringify(doc.meta?.title)}`);
  if ("plugin" in doc) problems.push("the plug-in settings were written");
  if (problems.length) { console.error(problems.join("; ")); process.exit(1); }' "$path" || fail "the saved file is not what a patch file holds"
echo "$test_name: saved $path with CR LF lines"

# Quit, start again, and replace the scene so that only the file can bring the patch back.
close_standalone_and_read_document
start_standalone
find_standalone_windows
wait_probe '__vm_probe.started === true' 20
probe_value '__vm_probe.documents.applyText(JSON.stringify({ format: "veskmurl.patch", version: 2, seed: 1, blocks: [] }), "open", "empty.veskmurl")' >/dev/null
wait_probe '__vm_probe.blocks().length === 0'
[ "$(fingerprint)" != "$before" ] || fail "an empty scene renders like the saved patch"

listed="$(patch_files)"
echo "$listed" | node -e 'process.stdin.on("data", (d) => { const items = JSON.parse(d);
  process.exit(items.length === 1 && items[0].name === "Night Bells" && items[0].path === process.argv[1] ? 0 : 1); })' "$path" \
  || fail "the patch list does not hold the saved file: $listed"
probe_value "__vm_probe.request('vm_patchRead', { path: $(node -e 'console.log(JSON.stringify(process.argv[1]))' "$path") })
  .then((f) => f !== null && __vm_probe.documents.applyText(f.text, 'open', f.file))" | grep -qx true || fail "the listed file did not open"
wait_probe "__vm_probe.blocks().length > 0"
after="$(fingerprint)"
after_blocks="$(blocks)"
[ "$after_blocks" = "$before_blocks" ] || fail "reopened blocks $after_blocks differ from $before_blocks"
[ "$after" = "$before" ] || fail "the reopened patch renders $after, before saving it rendered $before"
echo "$test_name: reopened from the list, fingerprint $after"

# Delete: into the trash, out of the list.
probe_value "__vm_probe.request('vm_patchDelete', { path: $(node -e 'console.log(JSON.stringify(process.argv[1]))' "$path") }).then((a) => a.ok)" \
  | grep -qx true || fail "the delete was refused"
[ ! -e "$path" ] || fail "the deleted file is still in the patch folder"
[ -f "$HOME/.local/share/Trash/files/Night Bells.veskmurl" ] || fail "the deleted file is not in the trash"
grep -q '^Path=.*Night%20Bells.veskmurl$' "$HOME/.local/share/Trash/info/Night Bells.veskmurl.trashinfo" \
  || fail "the trash does not know where the file came from"
[ "$(patch_files)" = "[]" ] || fail "the deleted file is still listed"
echo "$test_name: deleted into the trash"
close_standalone_and_read_document
