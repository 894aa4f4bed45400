#!/usr/bin/env bash
# Installs what is missing, builds Quorvane in ./build and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"
exec ./build/quorvane "$@"
