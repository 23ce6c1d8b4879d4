#!/usr/bin/env bash
# The standalone application's support smoke run: with VESKMURL_SUPPORT_SMOKE=1 the editor fills
# and sends the page's feedback form, and the outcome lands in VESKMURL_DIAG_FILE. The report goes
# to a fake site on loopback (VESKMURL_SUPPORT_SMOKE_SITE), which must receive it.
#   usage: standalone_smoke_test.sh APP
set -euo pipefail
app="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../standalone_env.sh"
source "$here/standalone_session.sh"

site_pid="" pid=""
stop() {
  [ -n "$pid" ] && { kill -INT "$pid" 2>/dev/null || true; }
  for _ in $(seq 1 100); do
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$pid" ] && { kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  [ -n "$site_pid" ] && { kill "$site_pid" 2>/dev/null || true; wait "$site_pid" 2>/dev/null || true; }
  return 0
}
fail() { echo "standalone smoke: $1"; stop; cat "$work/app.log" 2>/dev/null || true; exit 1; }
trap 'stop; rm -rf "$work"' EXIT

start_fake_site "$here/support_fake_site.mjs" "$work/reports.jsonl" 80

diag="$work/diag.json"
VESKMURL_SUPPORT_SMOKE=1 VESKMURL_DIAG_FILE="$diag" VESKMURL_SUPPORT_SMOKE_SITE="$site_base" \
  "$app" >"$work/app.log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  [ -s "$diag" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$diag" ] || fail "no diagnostics line was written"
line="$(cat "$diag")"
node -e '
  const line = JSON.parse(process.argv[1]);
  if (line.success !== true || line.status !== "Message sent" || line.id !== "0123abcd-0000-4000-8000-00000000abcd")
    { console.error("unexpected diagnostics line:", process.argv[1]); process.exit(1); }
' "$line" || fail "the smoke run did not succeed"
[ -s "$work/reports.jsonl" ] || fail "the fake site received no report"
[ "$(wc -l <"$work/reports.jsonl")" -eq 1 ] || fail "the fake site received more than one report"
node -e '
  const report = JSON.parse(require("node:fs").readFileSync(process.argv[1], "utf8"));
  if (!/support smoke test/.test(report.message) || report.schema !== 1 || report.website !== "")
    { console.error("unexpected report:", JSON.stringify(report)); process.exit(1); }
' "$work/reports.jsonl" || fail "the report is not the smoke run's"
stop
echo "standalone smoke: $line"
