#!/usr/bin/env bash
# Starts the real program on Qt's offscreen platform, waits until its window
# is up (it then answers quit signals), asks it to quit as a session would,
# and checks that it closed cleanly with exit code 0.
# Usage: scripts/smoke.sh path/to/vexa
set -euo pipefail
program=${1:?usage: smoke.sh path/to/vexa}

QT_QPA_PLATFORM=offscreen "$program" &
pid=$!
# SIGTERM (15) is caught once the window is shown: bit 14 of SigCgt.
until [ $(( 0x$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0) >> 14 & 1 )) -eq 1 ]; do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" || true
    echo "smoke: the program ended before its window was up"
    exit 1
  fi
  sleep 0.05
done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
  echo "smoke: the program exited with $status after a quit request"
  exit 1
fi
echo "smoke: window opened and closed cleanly"
