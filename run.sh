#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
cmake --preset release >/dev/null
# The compiler's warnings and errors show; the build's progress lines do not. A warning never
# stops the build here (the release preset leaves -Werror to the development and CI builds).
cmake --build --preset release -j "$(nproc)" --target quorvane -- --quiet
exec build/release/src/app/quorvane "$@"
