#!/usr/bin/env bash
# The run command: installs dependencies, makes a Release build of the
# engine and the app (build/Brevane.app), and with no arguments opens the
# app when a display is there, else measures the home folder with the
# engine. With arguments it runs the engine with them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh >&2

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >&2
cmake --build build -j "$(nproc)" >&2

if [ $# -eq 0 ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/Brevane.app/Contents/MacOS/Brevane
  fi
  # No display: measure the home folder into the default store and print
  # the result.
  exec build/brevane scan "$HOME"
fi
exec build/brevane "$@"
