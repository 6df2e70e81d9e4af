#!/usr/bin/env bash
# Serves the bundled sample site on 127.0.0.1 with Debian's nginx, as the
# invoking user, from a sample folder as the build writes it
# (build/sample/sample-site): site/ (pages and pictures), nginx.conf.in and
# port. The configuration, pid, logs and temporary files go to its run/.
#
#   sample-site.sh start FOLDER          start the site; a taken port is an error
#   sample-site.sh stop FOLDER           stop it, if it runs
#   sample-site.sh run FOLDER COMMAND... start it, run COMMAND, stop it
set -euo pipefail

usage() {
  echo "usage: sample-site.sh start|stop FOLDER, or sample-site.sh run FOLDER COMMAND..." >&2
  exit 2
}

# The pid of the site's nginx started from FOLDER, if it still runs.
running_pid() {
  local run=$1/run pid
  pid=$(cat "$run/nginx.pid" 2>/dev/null) || return 1
  # A pid left behind may belong to another program by now.
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "-c $run/nginx.conf" || return 1
  echo "$pid"
}

# True while process PID runs; an ended one that nobody has reaped yet counts
# as gone.
alive() {
  local state
  read -r _ _ state _ 2>/dev/null <"/proc/$1/stat" && [ "$state" != Z ]
}

# True when something accepts connections on 127.0.0.1:PORT.
port_answers() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

port_taken() {
  echo "The sample site cannot start: port $1 on 127.0.0.1 is taken by another program." >&2
  echo "Stop that program, or build the sample for another port, from the source folder:" >&2
  echo "  VEXA_SAMPLE_PORT=18471 bash scripts/start.sh" >&2
  exit 3
}

start() {
  local folder run port nginx_pid
  folder=$(cd "$1" && pwd)
  run=$folder/run
  [ -f "$folder/port" ] && [ -d "$folder/site" ] || {
    echo "No sample site in $folder; build it first: bash scripts/start.sh" >&2
    exit 1
  }
  command -v nginx >/dev/null || PATH=$PATH:/usr/sbin
  command -v nginx >/dev/null || {
    echo "nginx is missing; install it: bash scripts/install-deps.sh" >&2
    exit 1
  }
  port=$(cat "$folder/port")
  # A site left running by an earlier run that was killed.
  stop "$folder"
  port_answers "$port" && port_taken "$port"

  mkdir -p "$run"
  rm -f "$run/nginx.pid"
  sed -e "s|@PORT@|$port|g" -e "s|@SITE@|$folder/site|g" -e "s|@RUN@|$run|g" \
    "$folder/nginx.conf.in" >"$run/nginx.conf"
  # Only a master started by root switches users, and it would switch its
  # workers to nobody, who may not read the site.
  local as_user=()
  [ "$(id -u)" -ne 0 ] || as_user=(-g "user $(id -un) $(id -gn);")
  nginx -p "$run" -e "$run/error.log" -c "$run/nginx.conf" "${as_user[@]}" \
    </dev/null >"$run/start.log" 2>&1 &
  nginx_pid=$!
  # The pid file appears once nginx listens; a failure ends nginx first.
  until [ -s "$run/nginx.pid" ]; do
    if ! alive "$nginx_pid"; then
      wait "$nginx_pid" || true
      grep -q "Address already in use" "$run/start.log" && port_taken "$port"
      echo "The sample site's nginx did not start:" >&2
      cat "$run/start.log" >&2
      exit 1
    fi
    sleep 0.05
  done
  echo "Sample site: http://127.0.0.1:$port/users/653060 (nginx, pid $nginx_pid, logs in $run)"
}

stop() {
  local folder pid
  folder=$(cd "$1" 2>/dev/null && pwd) || return 0
  pid=$(running_pid "$folder") || return 0
  kill -TERM "$pid" 2>/dev/null || true
  # nginx leaves at once on TERM; give it a few seconds before forcing it.
  for _ in $(seq 100); do
    alive "$pid" || return 0
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
}

[ $# -ge 2 ] || usage
action=$1
folder=$2
shift 2
case $action in
  start) start "$folder" ;;
  stop) stop "$folder" ;;
  run)
    [ $# -ge 1 ] || usage
    start "$folder"
    trap 'stop "$folder"' EXIT
    trap 'exit 130' INT TERM HUP
    "$@"
    ;;
  *) usage ;;
esac
