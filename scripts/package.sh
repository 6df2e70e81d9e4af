#!/usr/bin/env bash
# Builds the Debian package of both programs from a build folder (the default
# preset's by default, configured first if it is missing), installed under
# /usr: build/default/vexa_<version>_<arch>.deb. A build of the sample preset
# gives the package vexa-sample instead.
#
#   bash scripts/package.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}

if [ ! -f "$build/CMakeCache.txt" ]; then
  [ "$build" = build/default ] || {
    echo "No build in $build; configure it first, e.g. with: cmake --preset default" >&2
    exit 1
  }
  cmake --preset default >/dev/null
fi
# The prefix is built into the window, which saves elsewhere when it runs
# from there.
cmake -DCMAKE_INSTALL_PREFIX=/usr "$build" >/dev/null
cmake --build "$build" --target vexa vexa-cli vexa_install_files
# Files and folders as the package gives them, whatever the caller's umask.
umask 022
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/vexa*_*.deb
