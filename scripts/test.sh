#!/usr/bin/env bash
# The test command: installs dependencies, builds the tests and the fuzz
# replay programs under AddressSanitizer and UBSan and runs every test
# there.
#
# The tests run once, in the sanitized build: running them a second time in
# the optimised build doubled the compile work of the whole run (the test
# programs are the heaviest translation units) while the sanitizers already
# see more than the optimised run could. The benchmarks are not built: no
# test runs them, they were a tenth of the optimised build, and in the
# sanitized build their compiles cost as much and their links more. Whoever
# measures builds them (-DBREVANE_BENCH=ON).
#
# Nor does it build the shipped programs optimised: that is the run
# command's build (scripts/build-programs.sh), a quarter of the whole run's
# CPU time, with every core already busy in the compiles and the tests.
# Check its warnings there before landing a change.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

jobs=$(nproc)

. scripts/generator.sh

# Line tables are all the sanitizers' reports need; full debug info made
# the build a tenth slower and its tree a quarter larger.
cmake -S . -B build-asan $(generator build-asan) -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DBREVANE_TESTS=ON -DBREVANE_SANITIZE=ON \
  -DBREVANE_BENCH=OFF -DBREVANE_FUZZ=ON
cmake --build build-asan -j "$jobs"

ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  exec ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
