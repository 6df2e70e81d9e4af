#!/usr/bin/env bash
# The desktop install: a build of the sample preset goes to a folder of the
# user's with its site, the program's icon and a menu entry that shows the
# icon and whose launcher starts the site, runs the program and stops the
# site; a real-site build goes without the site. The installed program runs,
# and pictures saved beside it stay across installs.
# Usage: desktop_install_test.sh SCRIPTS_FOLDER SAMPLE_SITE_TOOL PROGRAM
set -euo pipefail
scripts=$1
tool=$2
program=$3
source "$(dirname "$0")/sample_folder.sh"
work=$(mktemp -d)
home=$work/home
target=$home/.local/opt/vexa
trap 'bash "$scripts/sample-site.sh" stop "$target/sample-site"; rm -rf "$work"' EXIT

# A build folder as the sample preset leaves it, on a port free right now.
port=$(start_on_free_port "$work/build/sample-site" "$tool") || fail "no free port"
bash "$scripts/sample-site.sh" stop "$work/build/sample-site"
rm -rf "$work/build/sample-site/run"
mkdir -p "$work/build/app"
cp "$program" "$work/build/app/vexa"

# install_into_home BUILD: the install, as a user without XDG settings runs it.
install_into_home() {
  env -u XDG_DATA_HOME -u VEXA_INSTALL_DIR HOME="$home" bash "$scripts/install-desktop.sh" "$1" >/dev/null
}
entry=$home/.local/share/applications/vexa.desktop
# The program that the entry starts.
entry_command() {
  desktop-file-validate "$entry" || fail "the menu entry is not valid"
  sed -n 's/^Exec="\(.*\)"$/\1/p' "$entry"
}

install_into_home "$work/build"
launcher=$(entry_command)
[ "$launcher" = "$target/vexa-with-sample-site" ] || fail "the entry starts '$launcher'"
grep -qx "Path=$target" "$entry" || fail "the entry does not run in $target"
cmp -s "$program" "$target/vexa" || fail "the installed program differs from the build's"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ "$icon" = "$target/vexa.svg" ] || fail "the entry shows the icon '$icon'"
cmp -s "$scripts/../app/icons/vexa.svg" "$icon" || fail "the installed icon is not the program's"
diff -r "$work/build/sample-site/site" "$target/sample-site/site" >/dev/null ||
  fail "the installed site differs from the build's"

# Without a display the program refuses to start, between the site's start
# and its stop.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$launcher" >"$work/launch.out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the launcher ended with $status: $(cat "$work/launch.out")"
grep -q "Sample site: http://127.0.0.1:$port/" "$work/launch.out" || fail "the site did not start"
grep -q "needs a display" "$work/launch.out" || fail "the program did not run"
curl -s -o /dev/null "http://127.0.0.1:$port/" && fail "the site still answers after the program"

# The installed program opens its window and closes cleanly.
bash "$scripts/smoke.sh" "$target/vexa" >"$work/smoke.out" 2>&1 ||
  fail "the installed program did not run: $(cat "$work/smoke.out")"

# A real-site build replaces the copy and leaves the user's pictures alone.
mkdir -p "$target/图集"
echo "saved earlier" >"$target/图集/1.jpg"
rm -rf "$work/build/sample-site"
install_into_home "$work/build"
[ "$(entry_command)" = "$target/vexa" ] || fail "the real-site entry starts '$(entry_command)'"
[ ! -e "$target/sample-site" ] && [ ! -e "$target/vexa-with-sample-site" ] ||
  fail "the sample site of the earlier copy is left behind"
[ "$(cat "$target/图集/1.jpg")" = "saved earlier" ] || fail "a saved picture was lost"
echo "desktop install: sample and real-site builds installed, launched and replaced"
