# Sourced by the tests of the sample site's scripts: sample folders as the
# build writes them, on ports that the tests can have to themselves.

# make_sample_folder FOLDER PORT TOOL: the sample site for 127.0.0.1:PORT,
# written by TOOL (vexa-sample-site), with the server's template and port.
make_sample_folder() {
  mkdir -p "$1"
  "$3" "$1/site" "http://127.0.0.1:$2"
  cp "$(dirname "${BASH_SOURCE[0]}")/../../sample/nginx.conf.in" "$1/"
  echo "$2" >"$1/port"
}

# start_on_free_port FOLDER TOOL: makes a sample folder and starts its site
# on a port below the kernel's range for ephemeral ports, so that no other
# test's server takes it meanwhile; tries another port when one is taken.
# Prints the port.
start_on_free_port() {
  local port status
  for _ in $(seq 20); do
    port=$((20000 + RANDOM % 12000))
    rm -rf "$1"
    make_sample_folder "$1" "$port" "$2"
    status=0
    bash "$scripts/sample-site.sh" start "$1" >/dev/null 2>&1 || status=$?
    [ "$status" -eq 3 ] && continue
    [ "$status" -eq 0 ] || return "$status"
    echo "$port"
    return 0
  done
  return 1
}

# fail MESSAGE: ends the test with MESSAGE.
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
