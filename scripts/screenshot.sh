#!/usr/bin/env bash
# Takes the README's screenshot again: builds the sample, starts the sample
# site and runs the program's screenshot driver on a virtual display that
# openbox manages, with the CJK font that install-deps.sh installs. The driver
# lists the hint's album, downloads it and saves the window with its title bar
# and frame to docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-sample.sh
mkdir -p docs
bash scripts/sample-site.sh run build/sample/sample-site \
  bash scripts/with-window-manager.sh build/sample/sample/vexa-screenshot docs/screenshot.png
echo "Saved docs/screenshot.png"
