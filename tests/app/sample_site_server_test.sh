#!/usr/bin/env bash
# The sample site's server script: it serves the site's pages and pictures
# with their types on 127.0.0.1 only, as the invoking user, reports a taken
# port instead of waiting, and stops.
# Usage: sample_site_server_test.sh SCRIPTS_FOLDER SAMPLE_SITE_TOOL
set -euo pipefail
scripts=$1
tool=$2
source "$(dirname "$0")/sample_folder.sh"
work=$(mktemp -d)
trap 'bash "$scripts/sample-site.sh" stop "$work/site"; rm -rf "$work"' EXIT

port=$(start_on_free_port "$work/site" "$tool") || fail "the site did not start"
origin=http://127.0.0.1:$port
site=$work/site/site

# expect_file PATH TYPE: the site answers PATH with TYPE and the file's bytes.
expect_file() {
  local type
  type=$(curl -sS -o "$work/body" -w '%{content_type}' "$origin$1")
  [ "$type" = "$2" ] || fail "$1 came as '$type', not '$2'"
  cmp -s "$work/body" "$site$1" || fail "$1 came with other bytes than the file's"
}
expect_file /works/470626 "text/html; charset=utf-8"
expect_file /works/472318 "text/html; charset=utf-8"
expect_file /users/653060 "text/html; charset=utf-8"
expect_file /pictures/2023/11/471203/03.jpg image/jpeg
[ "$(curl -s -o /dev/null -w '%{http_code}' "$origin/works/1")" = 404 ] ||
  fail "a missing album was not answered with 404"

# Listening sockets of /proc/net/tcp (state 0A) on the port: 127.0.0.1 only.
listeners=$(awk -v port=":$(printf '%04X' "$port")" \
  '$4 == "0A" && substr($2, 9) == port {print $2}' /proc/net/tcp)
[ "$listeners" = "0100007F:$(printf '%04X' "$port")" ] ||
  fail "the site listens on '$listeners', not on 127.0.0.1 alone"

master=$(cat "$work/site/run/nginx.pid")
for pid in $master $(awk -v master="$master" '$4 == master {print FILENAME}' /proc/[0-9]*/stat 2>/dev/null |
  cut -d/ -f3); do
  owner=$(stat -c %U "/proc/$pid")
  [ "$owner" = "$(id -un)" ] || fail "nginx process $pid runs as $owner, not as $(id -un)"
done

# A second site on the same port gives up at once with a clear message.
make_sample_folder "$work/second" "$port" "$tool"
status=0
bash "$scripts/sample-site.sh" start "$work/second" 2>"$work/message" || status=$?
[ "$status" -eq 3 ] || fail "a taken port ended the start with $status, not 3"
grep -q "port $port on 127.0.0.1 is taken" "$work/message" ||
  fail "a taken port was reported as: $(cat "$work/message")"

bash "$scripts/sample-site.sh" stop "$work/site"
[ ! -e "/proc/$master" ] || [ "$(awk '{print $3}' "/proc/$master/stat")" = Z ] ||
  fail "nginx still runs after the stop"
curl -s -o /dev/null "$origin/users/653060" && fail "the site still answers after the stop"
echo "sample site server: served, refused a taken port, stopped"
