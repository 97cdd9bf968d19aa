#!/usr/bin/env bash
# Runs a command on a virtual display of its own: starts Xvfb on a free display number, runs the
# command with DISPLAY set, stops Xvfb, and exits with the command's status.
#   with-display.sh COMMAND [ARGS...]
set -euo pipefail
state=$(mktemp -d)
cleanup() {
  if [[ -f "$state/xvfb.pid" ]]; then kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true; fi
  rm -rf "$state"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$state/display" </dev/null \
  >"$state/xvfb.log" 2>&1 &
echo $! >"$state/xvfb.pid"
for _ in $(seq 100); do
  [[ -s "$state/display" ]] && break
  kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null || { cat "$state/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=":$(tr -d '[:space:]' <"$state/display")"
export NO_AT_BRIDGE=1
# Web view profiles and caches stay in the temporary folder.
export XDG_DATA_HOME="$state/data" XDG_CACHE_HOME="$state/cache" XDG_CONFIG_HOME="$state/config"
"$@"
