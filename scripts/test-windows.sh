#!/usr/bin/env bash
# Builds vexa-cli.exe and the core's tests for 64-bit Windows on the
# libraries of windows-deps.sh (built once, then taken from their cache), runs
# the tests under wine, headless, then vexa-cli.exe against the sample site
# that this machine serves: the album listed, the user page's pictures saved
# byte-identical in the author's folder, and failed rows failing the run.
# Needs the sample build (cmake --preset sample; cmake --build --preset
# sample).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
cache=${VEXA_WINDOWS_CACHE:-$HOME/.cache/vexa-windows}

VEXA_WINDOWS_PREFIX=$(bash scripts/windows-deps.sh | tail -n 1)
export VEXA_WINDOWS_PREFIX

# A private wine without a display, whose server runs from before the build
# (which lists each test program's tests under wine) to the end: starting
# one costs seconds a program, and wine's helpers would hold the pipes of
# whoever started them.
export WINEPREFIX=$cache/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
# Wine names the files in the locale's character set: a UTF-8 one, which
# every Debian has, keeps the author's folder name.
export LANG=C.UTF-8 LC_ALL=
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1
# A server left by an earlier run ends first: a program that meets one on
# its way out waits for it.
wineserver -k >/dev/null 2>&1 || true
wineserver -w
setsid wineserver -p >/dev/null 2>&1 </dev/null
# Wine's own services start here, away from the pipes of the tests' runner.
wineboot >/dev/null 2>&1 </dev/null
scratch=$(mktemp -d)
site=$source_dir/build/sample/sample-site
finish() {
  bash scripts/sample-site.sh stop "$site" >/dev/null 2>&1 || true
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  rm -rf "$scratch"
}
trap finish EXIT

echo "== windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows
program=$source_dir/build/windows/cli/vexa-cli.exe

echo "== vexa-cli.exe on the sample site"

bash scripts/sample-site.sh start "$site" >/dev/null
host=http://127.0.0.1:$(cat "$site/port")
failures=0
check() {
  if "$@"; then
    echo "PASS ${FUNCNAME[1]}"
  else
    echo "FAIL ${FUNCNAME[1]}"
    failures=$((failures + 1))
  fi
}

album_is_listed() {
  local out
  out=$(wine "$program" album "$host/works/470626" --picture-base "$host/pictures/" 2>/dev/null)
  check test "$(printf '%s\n' "$out" | grep -c .)" -eq 12
}

user_pictures_are_saved_byte_identical() {
  local status=0 into=$scratch/user
  mkdir "$into"
  wine "$program" user "$host/users/653060" --download --picture-base "$host/pictures/" \
    --into "$(winepath -w "$into" 2>/dev/null)" >"$scratch/user.out" 2>&1 || status=$?
  local saved
  saved=$(cd "$into/陈晓岚" 2>/dev/null && sha256sum -- * | cut -d' ' -f1 | sort)
  check test "$status" -eq 0 -a "$(echo "$saved" | grep -c .)" -eq 36 -a "$saved" = "$site_pictures"
}

# Pictures that the site does not have: each row fails, nothing is saved,
# and the status says so.
failed_rows_fail_the_run() {
  local status=0 into=$scratch/failed
  mkdir "$into"
  wine "$program" album "$host/works/470626" --download --picture-base "$host/missing/" \
    --into "$(winepath -w "$into" 2>/dev/null)" >"$scratch/failed.out" 2>&1 || status=$?
  check test "$status" -eq 1 -a -z "$(find "$into" -type f)" \
    -a "$(grep -c '下载失败' "$scratch/failed.out")" -eq 12
}

# Ctrl-C (wine turns SIGINT into the console's event) while a picture is half
# sent: the run ends as interrupted, and of the pictures only whole ones stay.
stop_leaves_no_partial_file() {
  local into=$scratch/stopped ready=$scratch/ready status=0 port
  mkdir "$into"
  mkfifo "$ready"
  local server_output
  exec {server_output}< <(exec python3 scripts/held-picture-server.py "$site/site/pictures" \
                            2023/10/470626/05.jpg "$ready" 2>/dev/null)
  local server=$!
  read -r port <&"$server_output"
  wine "$program" album "$host/works/470626" --download --picture-base "http://127.0.0.1:$port/" \
    --into "$(winepath -w "$into" 2>/dev/null)" >"$scratch/stopped.out" 2>&1 &
  local run=$!
  # Until the held picture's first half is sent; the limit only ends a run
  # that broke before.
  timeout 120 bash -c 'read -r _ <"$1"' _ "$ready" || true
  kill -INT "$run"
  wait "$run" || status=$?
  kill "$server"
  exec {server_output}<&-
  local saved whole=yes
  saved=$(find "$into" -type f)
  while IFS= read -r file; do
    grep -qx "$(sha256sum <"$file" | cut -d' ' -f1)" <<<"$site_pictures" || whole=no
  done <<<"$saved"
  check test "$status" -eq 130 -a "$whole" = yes -a -n "$saved" \
    -a -z "$(find "$into" -name '*.part')" -a ! -e "$into/图集/秋日山居5.jpg"
}

site_pictures=$(find "$site/site/pictures" -type f -exec sha256sum {} + | cut -d' ' -f1 | sort)
album_is_listed
user_pictures_are_saved_byte_identical
failed_rows_fail_the_run
stop_leaves_no_partial_file
echo "windows: $((4 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
