#!/usr/bin/env bash
# Runs a command on a virtual display of its own that openbox manages, so
# that its windows get a title bar and borders as on a desktop. The display
# and the window manager end with the command, whatever its outcome, and the
# command's exit code is this script's.
#
#   bash scripts/with-window-manager.sh COMMAND [ARGUMENT...]
set -euo pipefail
[ $# -gt 0 ] || {
  echo "usage: with-window-manager.sh COMMAND [ARGUMENT...]" >&2
  exit 2
}
work=$(mktemp -d)
server=
manager=
end_display() {
  [ -z "$manager" ] || kill "$manager" 2>/dev/null || true
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap end_display EXIT
trap 'exit 130' INT TERM HUP

# Xvfb picks a free display number and writes it once it takes connections;
# reading the pipe waits for that, or ends when Xvfb gives up.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
read -r number <"$work/display" || {
  echo "with-window-manager: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
  exit 1
}
export DISPLAY=:$number
# No session bus: programs on this display keep off the user's, and do not
# try to start one for the display (which may outlive them).
export DBUS_SESSION_BUS_ADDRESS=disabled:
# Where Qt and openbox keep their runtime files when the session has no place.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

# openbox with its stock settings, none of the user's, and no session. It
# runs its start-up command once it manages the screen (earlier signs, such as
# its name on the root window, come before it takes in new windows).
XDG_CONFIG_HOME=$work XDG_CACHE_HOME=$work \
  openbox --sm-disable --startup "touch '$work/managing'" >"$work/openbox.log" 2>&1 &
manager=$!
until [ -e "$work/managing" ]; do
  kill -0 "$manager" 2>/dev/null || {
    echo "with-window-manager: openbox did not start: $(cat "$work/openbox.log")" >&2
    exit 1
  }
  sleep 0.05
done

status=0
"$@" || status=$?
exit "$status"
