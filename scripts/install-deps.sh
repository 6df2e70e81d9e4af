#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; skips
# those already present. Needs root (or sudo). With --bench it also installs
# the download tools that the benchmark compares with and the Python that
# drives it.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libcurl4-openssl-dev libre2-dev libicu-dev fonts-wqy-microhei
  # Qt's SVG plugins, which draw the program's icon; X's client library, which
  # tells the window of its frame.
  libqt6svg6 libxcb1-dev
  openssl ca-certificates
  libssl-dev
  # The list of public suffixes, under which no server may set a cookie.
  libpsl-dev
  # The content codings that hosts send pictures in unasked, decoded by the
  # program itself.
  zlib1g-dev libzstd-dev libbrotli-dev
  # The sample site's web server; the tools of its tests and its screenshot.
  nginx curl xvfb xauth desktop-file-utils
  # A window manager on the virtual display, for the framed window's test and
  # the screenshot.
  openbox
  # The Debian package and its checks: the package tools, the rasterizer that
  # makes the icon's PNG sizes, the manual pages' renderer, and the validator
  # of the software-centre metadata (desktop-file-utils checks the entry).
  dpkg-dev lintian librsvg2-bin man-db groff-base appstream
)
if [ "${1:-}" = --bench ]; then
  packages+=(wget wget2 aria2 gallery-dl python3
    # Loads the machine while the download is run again and again, for the
    # races that only a busy machine shows.
    stress-ng)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
run_as_root=()
[ "$(id -u)" -eq 0 ] || run_as_root=(sudo)
"${run_as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${run_as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
