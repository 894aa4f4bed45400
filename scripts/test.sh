#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the sources, builds Quorvane and runs every
# test: a normal build with warnings as errors, a bounded fuzzing run of the bookmark parser, and a
# build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

# Every C++ file follows .clang-format; a difference fails the run before anything is built.
find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run -Werror

JOBS=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WERROR=ON
cmake --build build -j"$JOBS"
ctest --test-dir build --output-on-failure -j"$JOBS"

if [ -x scripts/run-fuzz.sh ]; then
  scripts/run-fuzz.sh "${QUORVANE_FUZZ_SECONDS:-60}"
fi

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON -DQUORVANE_WERROR=ON \
  -DQUORVANE_BUILD_BENCH=OFF
cmake --build build-asan -j"$JOBS"
ctest --test-dir build-asan --output-on-failure -j"$JOBS"
