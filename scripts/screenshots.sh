#!/usr/bin/env bash
# Screenshots of the standalone application's page in its real embedded browser, for the docs:
# the stage with the demo patch's blocks, an open options panel, the patches panel and the
# settings panel, written to docs/screenshots/*.png. Runs under its own Xvfb with a temporary home
# (no settings or account of the user's are read or written) and drives the page through its probe.
# A panel the page does not have yet is skipped with a message.
#   usage: scripts/screenshots.sh [BUILD_DIR]   (needs the targets VeskMurl_Standalone and x_screenshot)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
app="$build/plugin/VeskMurl_artefacts/RelWithDebInfo/Standalone/VeskMurl"
[ -x "$app" ] || app="$(find "$build/plugin" -path '*Standalone*' -type f -name VeskMurl -perm -u+x | head -1)"
shot="$build/tests/page/x_screenshot"
out="$root/docs/screenshots"
[ -n "$app" ] && [ -x "$app" ] || { echo "screenshots: no standalone application under $build (build VeskMurl_Standalone)"; exit 1; }
[ -x "$shot" ] || { echo "screenshots: no $shot (build x_screenshot)"; exit 1; }

# The window fills the display, so the pictures hold the application only.
if [ -z "${VESKMURL_SCREENSHOTS_DISPLAY:-}" ]; then
  VESKMURL_SCREENSHOTS_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x860x24" bash "$0" "$build"
fi
here="$root/tests/page"
test_name="screenshots"
source "$root/tests/standalone_env.sh"
source "$here/standalone_session.sh"
source "$root/tests/e2e/e2e_session.sh"
mkdir -p "$out"

settle() { sleep "${1:-1}"; }
take() {
  "$shot" "$out/$1.png" || fail "no screenshot $1"
  echo "screenshots: $out/$1.png"
}

start_standalone
wait_probe 'window.__vm_probe.started && window.__vm_probe.blocks().length > 0' 20
settle 2
take stage

first_block="$(probe_value 'window.__vm_probe.blocks().find((b) => !b.type.startsWith("power."))?.id ?? window.__vm_probe.blocks()[0].id')"
probe_value "window.__vm_probe.scene.openOptions($first_block), true" >/dev/null
wait_probe 'window.__vm_probe.scene.OptionsPanel.Scale === 1' 10
settle
take options
probe_value 'window.__vm_probe.scene.closeOptions(), true' >/dev/null
settle

if [ "$(probe_value 'typeof window.__vm_probe.scene.PatchesPanel.OpenPanel === "function"')" = true ]; then
  probe_value 'window.__vm_probe.actions.run("openPatchesPanel"), true' >/dev/null
  wait_probe 'window.__vm_probe.scene.PatchesPanel.settled?.() ?? window.__vm_probe.scene.PatchesPanel.Open' 10
  settle
  take patches
  probe_value 'window.__vm_probe.scene.PatchesPanel.ClosePanel?.(), true' >/dev/null
  settle 1.5
else
  echo "screenshots: this page has no patches panel yet; patches.png not taken"
fi

probe_value 'window.__vm_probe.scene.SettingsPanel.OpenPanel(), true' >/dev/null
wait_probe 'window.__vm_probe.scene.SettingsPanel.Open && window.__vm_probe.scene.SettingsPanel.OffsetY === 0' 10
settle
take settings
