#!/usr/bin/env bash
# Installs what is missing, builds the program (the window, its browser module and its database;
# no tests, no benchmarks) in ./build and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)" --target quorvane quorvane-browser
exec ./build/quorvane "$@"
