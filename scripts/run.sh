#!/usr/bin/env bash
# The run command: installs dependencies, makes a Release build and runs the
# engine with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh >&2

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >&2
cmake --build build -j "$(nproc)" --target brevane >&2

if [ $# -eq 0 ]; then
  # With no arguments: measure the home folder into the default store and
  # print the result.
  exec build/brevane scan "$HOME"
fi
exec build/brevane "$@"
