#!/bin/sh
# Makes tree.json, the default fixture of the app's off-screen renders:
# the engine's synthetic history store (a home folder scanned six times
# over ten days, growing and shrinking) read back by `query fixture` as of
# 2026-10-09T09:41:00Z, the instant every off-screen run takes for now,
# with growth against the day before. The same engine gives the same file.
#
#   app/Fixtures/make-tree.sh [ENGINE]    (default: build/brevane)
set -eu
engine=${1:-build/brevane}
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
now=2026-10-09T09:41:00Z
BREVANE_HOME=$home BREVANE_FAKE_NOW=$now \
  "$engine" query fixture --history --now "$now" >/dev/null
BREVANE_HOME=$home BREVANE_FAKE_NOW=$now \
  "$engine" query fixture --root /Users/jorvin --base 24h >"$home/tree.json"
mv "$home/tree.json" "$here/tree.json"
