# Sourced by the tests that run the standalone application: a display (a private Xvfb when none
# is set; the calling script is started again under it), a fresh home folder in "$work" that is
# removed on exit, no usage ping, and ALSA's default device discarding what it is given (no
# sound card needed).
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/.config" VESKMURL_NO_TELEMETRY=1
cat > "$work/asound.conf" <<'ALSA'
pcm.!default { type null }
ctl.!default { type hw card 0 }
ALSA
export ALSA_CONFIG_PATH="$work/asound.conf"
