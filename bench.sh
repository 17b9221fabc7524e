#!/usr/bin/env bash
# Builds the benchmarks optimised and runs each of them. Quote the ratios against the peers.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps --bench
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"
for b in build/bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
