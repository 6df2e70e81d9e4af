#!/usr/bin/env bash
# Installs what is missing and builds the sample preset: the program built
# for the bundled sample site on 127.0.0.1, and the site itself, in
# build/sample. VEXA_SAMPLE_PORT chooses the site's port (18470 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
port=${VEXA_SAMPLE_PORT:-18470}
cmake --preset sample -DVEXA_PAGE_HOST="http://127.0.0.1:$port" \
  -DVEXA_PICTURE_BASE_ADDRESS="http://127.0.0.1:$port/pictures/" >/dev/null
cmake --build --preset sample
