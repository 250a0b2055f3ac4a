#!/usr/bin/env bash
# Installs the dependencies and builds the shipped programs optimised in
# build/: the engine, the event recorder, the updater and the app's bundle
# (build/Brevane.app), no tests. Both README commands start here, with the
# same settings, so running one after the other rebuilds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

. scripts/generator.sh

# Optimised but without debug info, which costs a quarter of the compile
# time and nothing here needs.
cmake -S . -B build $(generator build) -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DBREVANE_TESTS=OFF \
  -DBREVANE_BENCH=OFF -DBREVANE_FUZZ=OFF
cmake --build build -j "$(nproc)"
