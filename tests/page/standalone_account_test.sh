#!/usr/bin/env bash
# The standalone application signs in to a fake site with a device code, keeps the account across
# a restart (the key stored sealed in the account file), and saves a patch to the site.
#   1. The drawn "Sign In With Your Browser" is pressed with real X input; the verify address goes
#      to the system browser (a fake xdg-open on PATH records it); the test approves the code on
#      the fake site; the page signs in and the native side stores the account.
#   2. The application is closed through its close button and started again: the page is signed
#      in from the stored key, the site knows the account, the patches panel's Save (pressed with
#      real X input) saves the scene to the site under it, the share link it shows leads to the
#      saved patch on the site and is opened in the system browser.
# The page reaches the fake site through __vm_pluginSite, set through the page probe.
#   usage: standalone_account_test.sh APP DRAG
set -euo pipefail
app="$1" drag="$2"
here="$(cd "$(dirname "$0")" && pwd)"
test_name="standalone account"
source "$here/../standalone_env.sh"
source "$here/standalone_session.sh"
source "$here/../e2e/e2e_session.sh"

site_pid=""
trap 'e2e_cleanup; [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null; rm -rf "$work"' EXIT

start_fake_site "$here/account_fake_site.mjs" "$work/requests.jsonl" 150
site="$site_base"

# The system browser: records each address it is asked to open.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened.txt"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

account_panel='window.__vm_probe.scene.SettingsPanel.host.account'
use_fake_site() { probe_value "window.__vm_pluginSite = \"$site\", true" >/dev/null; }
# click_centre WHAT EXPRESSION: clicks with real X input at the page point (device pixels) the
# expression gives as {x, y}, after a redraw.
click_centre() {
  local at x y
  at="$(probe_value "(() => { window.__vm_probe.renderer.redraw(); const c = $2;
                       return c && [Math.round(c.x / devicePixelRatio), Math.round(c.y / devicePixelRatio)]; })()")"
  [ "$at" != null ] || fail "the page does not show $1"
  x=$(( page_x + $(echo "$at" | node -pe 'JSON.parse(require("fs").readFileSync(0))[0]') ))
  y=$(( page_y + $(echo "$at" | node -pe 'JSON.parse(require("fs").readFileSync(0))[1]') ))
  "$drag" "$x" "$y" "$x" "$y" || fail "no click on $1"
}
# Clicks the settings panel's drawn control NAME once the panel has stopped sliding.
press_drawn() {
  wait_probe '(() => { const p = window.__vm_probe.scene.SettingsPanel; return p.OffsetY === 0 && p.MenuItems[p._OpenTab].YOffset === 0; })()' 5
  click_centre "$1" "window.__vm_probe.scene.SettingsPanel.centreOf(\"$1\")"
}

# --- First run: sign in.
start_standalone
find_standalone_windows
use_fake_site
[ "$(probe_value 'window.__vm_probe.site.signedIn')" = false ] || fail "a fresh home starts signed in"
probe_value "window.__vm_probe.scene.SettingsPanel.openAccount(), true" >/dev/null
wait_probe "$account_panel.Account === null && !$account_panel.noBackend"
press_drawn signIn
for _ in $(seq 1 100); do
  grep -qxF 'https://veskmurl.test/device?code=WXYZ-1234' "$work/opened.txt" 2>/dev/null && break
  sleep 0.1
done
grep -qxF 'https://veskmurl.test/device?code=WXYZ-1234' "$work/opened.txt" 2>/dev/null ||
  fail "the verify address was not opened in the system browser: $(cat "$work/opened.txt" 2>/dev/null)"
[ "$(probe_value "$account_panel.View")" = '"code"' ] || fail "the code view is not shown"
curl -fsS -X POST "${site}test/approve" >/dev/null || fail "the fake site did not take the approval"
wait_probe "window.__vm_probe.site.signedIn && window.__vm_probe.scene.SettingsPanel.MenuItems[3].Name === 'ACCOUNT'" 15
wait_probe '!window.__vm_probe.scene.SettingsPanel.Open' 5

account_file="$work/.config/VeskMurl/account.json"
for _ in $(seq 1 50); do [ -s "$account_file" ] && break; sleep 0.1; done
[ -s "$account_file" ] || fail "no account file was written"
node -e '
  const stored = JSON.parse(require("node:fs").readFileSync(process.argv[1], "utf8"));
  if (stored.handle !== "ann" || typeof stored.key !== "string" || !stored.key) { console.error(JSON.stringify(stored)); process.exit(1); }
' "$account_file" || fail "the account file does not hold the account"
! grep -rqF 'vmk_standaloneAccountKey0123456789' "$work/.config" || fail "the account key is stored in the clear"
close_standalone_and_read_document

# --- Second run: signed in from the stored key; a site save.
rm -f "$VESKMURL_PROBE_DIR"/*
first_run_requests="$(wc -l <"$work/requests.jsonl")"
start_standalone
find_standalone_windows
wait_probe 'window.__vm_probe.site.signedIn'
use_fake_site
[ "$(probe_value "(async () => { await $account_panel.refresh(); return $account_panel.Account?.handle ?? null; })()")" = '"ann"' ] ||
  fail "the site does not know the account after the restart"
# The patches panel's first tab for a signed-in user: its drawn "Save" pressed with real X input.
probe_value 'window.__vm_probe.actions.run("openPatchesPanel"), true' >/dev/null
wait_probe 'window.__vm_probe.scene.PatchesPanel.settled()' 5
click_centre "the Save button" 'window.__vm_probe.scene.PatchesPanel.centreOf("save")'
wait_probe 'window.__vm_probe.sitePatch.link?.owned === true' 10
link_record="$(probe_value 'window.__vm_probe.sitePatch.link')"
id="$(echo "$link_record" | node -pe 'JSON.parse(require("fs").readFileSync(0)).id')"
title="$(echo "$link_record" | node -pe 'JSON.parse(require("fs").readFileSync(0)).title')"
link="$(echo "$link_record" | node -pe 'JSON.parse(require("fs").readFileSync(0)).url')"
[[ "$id" =~ ^A[0-9]{9}$ ]] || fail "the site save gave the link $link_record"
[ "$(probe_value "window.__vm_probe.site.owns(\"$id\")")" = true ] || fail "the page does not own its site save"
state="$(curl -fsS "${site}test/state")"
node -e '
  const { patches } = JSON.parse(process.argv[1]);
  if (patches.length !== 1 || patches[0].by !== "ann" || patches[0].title !== process.argv[2]) { console.error(process.argv[1]); process.exit(1); }
' "$state" "$title" || fail "the site did not store the save under the account"
[[ "$link" == "${site}?c=$id&t="* ]] || fail "the share link $link is not the site's address with the save"
curl -fsS "$link" | grep -qF "<title>$title</title>" || fail "the share link does not lead to the saved patch"
probe_value "window.open(\"$link\"), true" >/dev/null
# The page hands links to the native side over https; the native side opens them with xdg-open.
opened_link="https://${link#http://}"
for _ in $(seq 1 50); do
  grep -qxF "$opened_link" "$work/opened.txt" && break
  sleep 0.1
done
grep -qxF "$opened_link" "$work/opened.txt" || fail "the share link was not opened in the system browser: $(cat "$work/opened.txt")"
opened="$(probe_value "(async () => { const p = await window.__vm_probe.site.openPatch(\"$id\"); return [p.title === \"$title\", p.mine, window.__vm_probe.site.mine.has(\"$id\")]; })()")"
[ "$opened" = '[true,true,true]' ] || fail "opening the site save gave $opened"

# Every account request of the second run carried the stored key, and no address held an edit token.
node -e '
  const all = require("node:fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map((l) => JSON.parse(l));
  const lines = all.slice(Number(process.argv[2]));
  const me = lines.filter((l) => l.path === "/api/me");
  if (!me.length || !me.every((l) => l.withAccountKey)) { console.error("me without the key:", JSON.stringify(me)); process.exit(1); }
  if (all.some((l) => /edit-/.test(JSON.stringify(l.query)) || /edit-/.test(l.path))) { console.error("an edit token in an address"); process.exit(1); }
' "$work/requests.jsonl" "$first_run_requests" || fail "the site requests are not as expected"
close_standalone_and_read_document
echo "$test_name: signed in, kept the account across a restart, saved $id (\"$title\") to the site"
