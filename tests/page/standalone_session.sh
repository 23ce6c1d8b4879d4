# Sourced by the page tests that drive the standalone application with real X input, after
# tests/standalone_env.sh: starting it, finding its windows, and closing it through its close
# button so that it saves its state into the settings file. Each test names itself in $test_name.

# Starts "$app" and waits until the page reports ready; fails the test otherwise.
start_standalone() {
  "$app" >"$work/app.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    grep -qF "VeskMurl: page: ready" "$work/app.log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  sleep 1
  grep -qF "VeskMurl: page: ready" "$work/app.log" || fail "the page did not report ready"
}

fail() { echo "$test_name: $1"; cat "$work/app.log"; kill -KILL "$pid" 2>/dev/null || true; exit 1; }

# Sets page_w page_h page_x page_y (the embedded page's window, the one larger than the helper's
# 10x10 placeholder) and win_w win_x win_y (the application window holding it).
find_standalone_windows() {
  local tree
  tree="$(xwininfo -root -tree)"
  read -r page_w page_h page_x page_y < <(echo "$tree" | awk '/"veskmurl-webview"/ && $0 !~ /10x10/ {
    match($0, /[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+/); split(substr($0, RSTART, RLENGTH), f, /[x+ ]+/);
    print f[1], f[2], f[5], f[6]; exit }')
  read -r win_w win_x win_y < <(echo "$tree" | awk '/"VeskMurl": \("VeskMurl"/ {
    match($0, /[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+/); split(substr($0, RSTART, RLENGTH), f, /[x+ ]+/);
    print f[1], f[5], f[6]; exit }')
  [ -n "${page_w:-}" ] && [ -n "${win_w:-}" ] || fail "no page window found"
}

# Clicks the close button at the right end of the title bar (which saves the state and quits)
# and sets $document to the patch document the application saved into its settings file.
close_standalone_and_read_document() {
  # A click can be lost while the page's window still holds the pointer from an earlier press;
  # like a user, the test clicks again when the window stays.
  local attempt
  for attempt in 1 2 3 4 5; do
    kill -0 "$pid" 2>/dev/null || break
    "$drag" $((win_x + win_w - 14)) $((win_y + 14)) $((win_x + win_w - 14)) $((win_y + 14)) || fail "no click"
    for _ in $(seq 1 30); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local settings
  settings="$(find "$work" -name 'VeskMurl.settings' | head -1)"
  [ -n "$settings" ] || fail "no settings file was written"
  document="$(node "$here/state_blob.mjs" "$settings")" || fail "no state in the settings file"
}

# start_fake_site SCRIPT [ARGS...]: starts a fake site (a node script that prints its base address
# as its first line) and sets $site_base and $site_pid; fails the test when it does not start.
start_fake_site() {
  node "$@" >"$work/site.out" 2>&1 &
  site_pid=$!
  for _ in $(seq 1 50); do
    [ -s "$work/site.out" ] && break
    sleep 0.1
  done
  site_base="$(head -1 "$work/site.out")"
  [[ "$site_base" =~ ^http://127\.0\.0\.1:[0-9]+/$ ]] || fail "the fake site did not start: $(cat "$work/site.out")"
}
