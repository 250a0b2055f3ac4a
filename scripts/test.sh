#!/usr/bin/env bash
# The test command: installs dependencies, builds the tests and the fuzz
# replay programs under AddressSanitizer and UBSan and runs every test
# there, and builds the shipped programs optimised (warnings stay at zero
# here too) while the tests run.
#
# The tests run once, in the sanitized build: running them a second time in
# the optimised build doubled the compile work of the whole run (the test
# programs are the heaviest translation units) while the sanitizers already
# see more than the optimised run could. The benchmarks are not built: no
# test runs them, they were a tenth of the optimised build, and in the
# sanitized build their compiles cost as much and their links more. Whoever
# measures builds them (-DBREVANE_BENCH=ON).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

jobs=$(nproc)

. scripts/generator.sh

# Line tables are all the sanitizers' reports need; full debug info made
# the build a tenth slower and its tree a quarter larger. (The two builds
# do not compile side by side: twice as many compiles then shared the
# cores and the caches, and the whole run took longer.)
cmake -S . -B build-asan $(generator build-asan) -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DBREVANE_TESTS=ON -DBREVANE_SANITIZE=ON \
  -DBREVANE_BENCH=OFF -DBREVANE_FUZZ=ON
cmake --build build-asan -j "$jobs"

# The optimised build runs beside the tests at the lowest priority: the
# tests leave a third of the cores idle (processes starting, children
# awaited, the longest tests ending alone), and the build takes what they
# leave. Its output is shown once it ends.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
nice -n 19 scripts/build-programs.sh >"$log" 2>&1 &
build=$!

tested=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 ||
  tested=$?

built=0
wait "$build" || built=$?
cat "$log"
if [ "$built" -ne 0 ]; then
  echo "test.sh: the optimised build failed" >&2
  exit "$built"
fi
exit "$tested"
