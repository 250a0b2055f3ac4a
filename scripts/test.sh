#!/usr/bin/env bash
# The test command: installs dependencies, builds the programs and the
# benchmarks as they ship (optimised; warnings stay at zero here too), then
# builds and runs every test under AddressSanitizer and UBSan.
#
# The tests run once, in the sanitized build: running them a second time in
# the optimised build doubled the compile work of the whole run (the test
# programs are the heaviest translation units) while the sanitizers already
# see more than the optimised run could.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

jobs=$(nproc)

# Optimised like the shipped binary but without debug info, which costs a
# quarter of the compile time and nothing here needs.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DBREVANE_TESTS=OFF -DBREVANE_BENCH=ON
cmake --build build -j "$jobs"

# Line tables are all the sanitizers' reports need; full debug info made
# the build a tenth slower and its tree a quarter larger.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
  -DBREVANE_TESTS=ON -DBREVANE_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
