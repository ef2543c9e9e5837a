#!/usr/bin/env bash
# Runs a command on a private Xvfb display inside a private D-Bus session, so window tests
# can run side by side without meeting each other's windows or single-instance guard.
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: with_display.sh COMMAND [ARGS...]" >&2
  exit 2
fi
display_file=$(mktemp)
# Xvfb picks a free display number itself and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 1 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  echo "with_display.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$display_file")"
# No accessibility bus under Xvfb. The window chooses its own painting mode, so tests see what
# users see.
export NO_AT_BRIDGE=1
dbus-run-session -- "$@"
