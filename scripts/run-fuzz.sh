#!/usr/bin/env bash
# Builds the bookmark parser's fuzz target with clang (libFuzzer, ASan, UBSan) and runs it for
# a bounded time: the first argument in seconds, 60 by default. The seed corpus is the real
# browser exports in tests/data/bookmarks. Exits non-zero when the fuzzer finds a crash,
# leaving the crashing input in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_TO_RUN="${1:-60}"
BUILD="${QUORVANE_FUZZ_BUILD:-build-fuzz}"

cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j2

corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
"$BUILD/fuzz_bookmarks" -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -timeout=30 -rss_limit_mb=2048 \
  -dict=fuzz/bookmarks.dict -print_final_stats=1 -artifact_prefix="$BUILD/" "$corpus" tests/data/bookmarks
