#!/usr/bin/env bash
# The run command: installs dependencies, builds the shipped programs
# optimised (build/, no tests) and runs them:
#   scripts/run.sh                  the app when a display is there, else a
#                                   scan of the home folder
#   scripts/run.sh --root DIR ...   the app with these options
#   scripts/run.sh COMMAND ...      the engine (scan, du, status, --version...)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-programs.sh >&2

app=build/Brevane.app/Contents/MacOS/Brevane
if [ $# -eq 0 ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$app"
  fi
  # No display: measure the home folder into the default store and print
  # the result.
  exec build/brevane scan "$HOME"
fi
case "$1" in
  # The engine answers these two itself; every other option is the app's.
  --version | --help) ;;
  -*) exec "$app" "$@" ;;
esac
exec build/brevane "$@"
