#!/usr/bin/env bash
# Installs a self-contained copy of a built program for the desktop: the
# program and its icon in a folder of the user's, where it keeps saving
# pictures beside itself, and a menu entry that starts it. A build of the
# sample preset brings its sample site along, which the entry starts with the
# program.
#
#   bash scripts/install-desktop.sh [BUILD_FOLDER]     (build/sample by default)
#
# VEXA_INSTALL_DIR is the program's folder (~/.local/opt/vexa by default); the
# entry goes to $XDG_DATA_HOME/applications (~/.local/share/applications).
# Pictures saved in an earlier copy's folder stay where they are.
set -euo pipefail
source_folder=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_folder/build/sample}
target=${VEXA_INSTALL_DIR:-$HOME/.local/opt/vexa}
applications=${XDG_DATA_HOME:-$HOME/.local/share}/applications

[ -x "$build/app/vexa" ] || {
  echo "No program in $build/app; build it first, e.g. with: bash scripts/start.sh" >&2
  exit 1
}
# The entry names the folder in a quoted argument, which cannot hold these.
case $target in
  *[\"\`\$\\%]* | *$'\n'*)
    echo "The install folder may not hold \" \` \$ \\ % or a line break: $target" >&2
    exit 1
    ;;
esac

mkdir -p "$target" "$applications"
target=$(cd "$target" && pwd)
# A sample site still running from the copy being replaced.
[ ! -x "$target/sample-site.sh" ] || bash "$target/sample-site.sh" stop "$target/sample-site"
rm -rf "$target/sample-site" "$target/sample-site.sh" "$target/vexa-with-sample-site"
install -m 755 "$build/app/vexa" "$target/vexa"
install -m 644 "$source_folder/app/icons/vexa.svg" "$target/vexa.svg"

start=$target/vexa
if [ -d "$build/sample-site/site" ]; then
  mkdir "$target/sample-site"
  cp -R "$build/sample-site/site" "$build/sample-site/nginx.conf.in" "$build/sample-site/port" \
    "$target/sample-site/"
  install -m 755 "$source_folder/scripts/sample-site.sh" "$target/sample-site.sh"
  cat >"$target/vexa-with-sample-site" <<'LAUNCHER'
#!/usr/bin/env bash
# Starts the sample site beside this file, runs the program, stops the site.
here=$(dirname "$(readlink -f "$0")")
exec bash "$here/sample-site.sh" run "$here/sample-site" "$here/vexa"
LAUNCHER
  chmod 755 "$target/vexa-with-sample-site"
  start=$target/vexa-with-sample-site
fi

cat >"$applications/vexa.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Vexa图片下载
Comment=Lists the pictures of an album or user page and downloads them all
Exec="$start"
Path=$target
Icon=$target/vexa.svg
Terminal=false
Categories=Network;FileTransfer;
ENTRY
echo "Installed $start"
echo "Menu entry: $applications/vexa.desktop; pictures are saved in $target/<folder>/"
