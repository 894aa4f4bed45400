#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the sources, builds Quorvane and runs every
# test: a normal build with warnings as errors, the Debian package and its desktop files, a
# bounded fuzzing run of the bookmark parser, a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and a ThreadSanitizer build of the check run's and the store's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

# Every C++ file follows .clang-format; a difference fails the run before anything is built.
find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run -Werror

JOBS=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WERROR=ON
cmake --build build -j"$JOBS"
ctest --test-dir build --output-on-failure -j"$JOBS"

# The Debian package, and its desktop entry and AppStream metadata as installed.
pkgdir="$(mktemp -d)"
trap 'rm -rf "$pkgdir"' EXIT
cpack -G DEB --config build/CPackConfig.cmake -B "$pkgdir"
pkgroot="$pkgdir/root"
dpkg-deb -x "$pkgdir"/quorvane_*.deb "$pkgroot"
desktop-file-validate "$pkgroot"/usr/share/applications/org.quorvane.Quorvane.desktop
appstreamcli validate --no-net "$pkgroot"/usr/share/metainfo/org.quorvane.Quorvane.metainfo.xml
# Debian's own checks of the package: any error or warning fails the run (the package's
# overrides, each with its reason, are in dist/debian/lintian-overrides).
lintian --fail-on error,warning "$pkgdir"/quorvane_*.deb

if [ -x scripts/run-fuzz.sh ]; then
  scripts/run-fuzz.sh "${QUORVANE_FUZZ_SECONDS:-60}"
fi

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON -DQUORVANE_WERROR=ON \
  -DQUORVANE_BUILD_BENCH=OFF
cmake --build build-asan -j"$JOBS"
ctest --test-dir build-asan --output-on-failure -j"$JOBS"

# The threads of the check run and the store's waits under ThreadSanitizer: only the tests of
# those two, so that the whole script stays well inside half an hour on two cores.
TSAN_TESTS=(TestRowClient TestCheckRun TestCheckRunOutage TestSqliteQuery TestDataModule1 TestDataModule1Open)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TSAN=ON -DQUORVANE_WERROR=ON \
  -DQUORVANE_BUILD_BENCH=OFF -DQUORVANE_BUILD_BROWSER=OFF "-DQUORVANE_TEST_DIRS=checker;store"
cmake --build build-tsan -j"$JOBS" --target qv-makedb qv_favorites_db "${TSAN_TESTS[@]}"
ctest --test-dir build-tsan --output-on-failure -j"$JOBS" -R "^($(IFS='|'; echo "${TSAN_TESTS[*]}"))\$"
