#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the normal build,
# its Debian package and the package's checks, the sanitizer builds (ASan +
# UBSan, and ThreadSanitizer for the threaded paths), the build for the
# sample site, vexa-cli.exe and the core's tests for Windows under wine, and
# a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

for preset in default asan tsan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
  if [ "$preset" = default ]; then
    # The package is made of this build (package.sh sets its prefix, /usr).
    echo "== package"
    bash scripts/package.sh build/default
    bash scripts/check-package.sh build/default
  fi
done

# The program and the site that start.sh runs.
echo "== sample build"
cmake --preset sample >/dev/null
cmake --build --preset sample

# Its libraries are built once, into a cache outside the clone.
echo "== windows build, under wine"
bash scripts/test-windows.sh

bash scripts/fuzz.sh
