#!/usr/bin/env bash
# Checks the package that scripts/package.sh made of a build: lintian finds
# no error or warning, the menu entry and the software-centre metadata
# validate, the manual pages render without a warning, and the completion
# offers the options that --help lists. As root it also installs the
# package, runs vexa-cli from /usr/bin against the sample site and the
# window offscreen, installs it again, and purges it: nothing of the package
# stays, and the pictures it saved do.
#
#   bash scripts/check-package.sh [BUILD_FOLDER]     (build/default by default)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts=$PWD/scripts
source tests/app/sample_folder.sh
build=$(readlink -f "${1:-build/default}")
deb=$(ls "$build"/vexa_*.deb)
work=$(mktemp -d)
installed=
cleanup() {
  bash "$scripts/sample-site.sh" stop "$work/site" 2>/dev/null || true
  # A check that failed halfway takes its package away again.
  [ -z "$installed" ] || apt-get -o DPkg::Lock::Timeout=300 -y -qq purge "$installed" >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Lintian warns against running it as root, which the install below needs.
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2) || fail "lintian found an error or a warning"
root=$work/root
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "the menu entry is not valid"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >"$work/appstream.out" ||
  fail "the metadata is not valid: $(cat "$work/appstream.out")"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  warnings+=$(zcat "$page" | groff -ww -k -man -Tutf8 -z 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings: $warnings"
done
# long_options: the long options named in standard input.
long_options() { grep -o -- '--[a-z][a-z-]*' | sort -u; }
help_options=$("$root/usr/bin/vexa-cli" --help | long_options)
completed=$(long_options <"$root/usr/share/bash-completion/completions/vexa-cli")
[ "$help_options" = "$completed" ] || fail "the completion offers $completed, --help lists $help_options"
# It completes a command, an option, and a folder after "--into=", which bash
# hands over as three words.
mkdir "$work/folder-to-complete"
replies=$(cd "$work" && bash -c 'source "$1"
  for line in "vexa-cli us" "vexa-cli user x --num" "vexa-cli user x --into = folder-to"; do
    read -ra COMP_WORDS <<<"$line"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _vexa_cli
    echo "${COMPREPLY[*]}"
  done' bash "$root/usr/share/bash-completion/completions/vexa-cli")
[ "$replies" = $'user\n--numbered\nfolder-to-complete' ] || fail "the completion offers: $replies"
package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
zcat "$root/usr/share/doc/$package/changelog.gz" | sed -n 1p | grep -qF "($version)" ||
  fail "the changelog's latest entry is not that of version $version"
echo "check-package: lintian, menu entry, metadata, manual pages, completion and changelog pass"

if [ "$(id -u)" -ne 0 ]; then
  echo "check-package: install, run and purge SKIPPED: they need root (the test command runs them as root, as in CI)"
  exit 0
fi
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
  echo "check-package: install, run and purge SKIPPED: $package is installed on this machine, and the check would purge it"
  exit 0
fi
tool=$build/sample/vexa-sample-site
[ -x "$tool" ] || fail "no $tool to write the sample site; build the target vexa-sample-site"
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq)
installed=$package
"${apt[@]}" install --no-install-recommends "$deb" >/dev/null
home=$work/home
mkdir -p "$home"

# vexa-cli from /usr/bin downloads the sample album.
port=$(start_on_free_port "$work/site" "$tool") || fail "no free port for the sample site"
site=http://127.0.0.1:$port
(cd "$home" && /usr/bin/vexa-cli album "$site/works/470626" --download --into=pictures \
  --picture-base "$site/pictures/" >"$work/cli.out" 2>"$work/cli.err") ||
  fail "the installed vexa-cli failed: $(cat "$work/cli.err")"
[ "$(grep -c $'\t下载成功$' "$work/cli.out")" -eq 12 ] || fail "vexa-cli saved: $(cat "$work/cli.out")"

# The window from /usr/bin opens and closes, and saves in the user's pictures folder.
HOME=$home env -u XDG_CONFIG_HOME bash scripts/smoke.sh /usr/bin/vexa >"$work/window.out" 2>&1 ||
  fail "the installed window did not run: $(cat "$work/window.out")"
[ -d "$home/Pictures/Vexa图片下载" ] || fail "the installed window did not make its folder in ~/Pictures"

# Installing again and purging leave the saved pictures alone, and nothing else.
dpkg -i "$deb" >/dev/null
"${apt[@]}" purge "$package" >/dev/null
installed=
state=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) || true
[ -z "$state" ] || [ "$state" = not-installed ] || fail "$package is still $state"
while read -r path; do
  [ ! -e "/$path" ] || fail "/$path is left behind"
done < <(cd "$root" && find . -type f -printf '%P\n')
[ "$(ls "$home/pictures/图集" | wc -l)" -eq 12 ] || fail "saved pictures went with the package"
echo "check-package: installed, ran vexa-cli and the window from /usr/bin, reinstalled and purged $package"
