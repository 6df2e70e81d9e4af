#!/usr/bin/env bash
# Builds the optimised preset and runs every benchmark; each prints its medians
# and how they compare with their targets. Then the download comparison runs
# the real window against curl, wget, wget2, aria2c and gallery-dl, all
# fetching from an nginx that it starts on 127.0.0.1, and prints its table;
# the latency comparison then has them fetch through a relay that puts a
# round trip of 50 or 100 ms between them and nginx, over http and https.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --bench
cmake --preset default >/dev/null
cmake --build --preset default
for bench in build/default/bench/micro/*_bench build/default/bench/comparison/window_bench; do
  echo "== $(basename "$bench")"
  "$bench" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
done
echo "== download comparison"
python3 bench/comparison/download_comparison.py --build build/default
echo "== latency comparison"
python3 bench/comparison/latency_comparison.py --build build/default
