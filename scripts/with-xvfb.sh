#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server that is stopped afterwards.
set -euo pipefail
for n in $(seq 90 140); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/tmp/zindrel-xvfb-$n.log 2>&1 &
  pid=$!
  for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$n ]] && break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    trap 'kill $pid 2>/dev/null || true' EXIT
    export DISPLAY=":$n"
    "$@"
    exit $?
  fi
done
echo "could not start Xvfb" >&2
exit 1
