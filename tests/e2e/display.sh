#!/usr/bin/env bash
# Starts or stops the virtual display that the e2e tests share.
#   display.sh start STATE_DIR   starts Xvfb on a free display; writes STATE_DIR/display (":N")
#   display.sh stop STATE_DIR    stops the Xvfb that start left there
set -euo pipefail
action=$1
state=$2

case "$action" in
start)
  mkdir -p "$state"
  rm -f "$state/display" "$state/display.fd" "$state/xvfb.pid"
  # -displayfd lets Xvfb pick a free display number and write it once it accepts clients; setsid
  # and the redirections let this script end while the server runs on.
  setsid Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset \
    3>"$state/display.fd" </dev/null >"$state/xvfb.log" 2>&1 &
  echo $! >"$state/xvfb.pid"
  for _ in $(seq 100); do
    if [[ -s "$state/display.fd" ]]; then
      echo ":$(tr -d '[:space:]' <"$state/display.fd")" >"$state/display"
      echo "virtual display $(cat "$state/display") (pid $(cat "$state/xvfb.pid"))"
      exit 0
    fi
    if ! kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  echo "Xvfb did not start:" >&2
  cat "$state/xvfb.log" >&2 || true
  exit 1
  ;;
stop)
  if [[ -f "$state/xvfb.pid" ]]; then
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
    rm -f "$state/xvfb.pid" "$state/display" "$state/display.fd"
  fi
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
