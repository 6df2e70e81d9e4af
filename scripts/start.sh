#!/usr/bin/env bash
# Installs what is missing, builds the program for the bundled sample site,
# starts the site on 127.0.0.1 and opens the window; closing the window
# stops the site. VEXA_SAMPLE_PORT chooses the site's port (18470 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-sample.sh
exec bash scripts/sample-site.sh run build/sample/sample-site build/sample/app/vexa
