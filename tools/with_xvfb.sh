#!/usr/bin/env bash
# Runs a command with a private Xvfb X server: picks a display number no
# other server uses, starts Xvfb there with its own authority file, runs the
# command with DISPLAY set, then stops the server. When no server can be
# started the command runs without DISPLAY (window tests then skip).
# Usage: tools/with_xvfb.sh COMMAND [ARGS...]
set -uo pipefail

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "with_xvfb: Xvfb is not installed; running without a display" >&2
  env -u DISPLAY "$@"
  exit $?
fi

authdir=$(mktemp -d)
trap 'rm -rf "$authdir"' EXIT
server_pid=""
display=""
# -displayfd lets the server pick a free display and tell us its number.
for attempt in 1 2 3; do
  Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -auth "$authdir/xauth" >"$authdir/display" 2>"$authdir/xvfb.log" &
  server_pid=$!
  for _ in $(seq 1 100); do
    if [ -s "$authdir/display" ]; then display=":$(head -n 1 "$authdir/display")"; break; fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$display" ] && break
  kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null
  server_pid=""
done

if [ -z "$display" ]; then
  echo "with_xvfb: could not start Xvfb; running without a display" >&2
  cat "$authdir/xvfb.log" >&2
  env -u DISPLAY "$@"
  exit $?
fi

cleanup() {
  kill "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  rm -rf "$authdir"
}
trap cleanup EXIT
DISPLAY=$display "$@"
