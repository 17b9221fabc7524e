#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quorvane >/dev/null
exec build/release/src/app/quorvane "$@"
