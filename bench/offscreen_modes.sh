#!/bin/sh
# The off-screen modes' timing over a large fixture, out of CI:
#   bench/offscreen_modes.sh BUILD_DIR [TREE]
# BUILD_DIR is a release tree holding brevane and the Brevane bundle. TREE
# is a folder to index (default: a generated tree of about 20,000 folders
# and files in a scratch folder). The fixture is
# `brevane query fixture --root TREE --rings 8 --min-fraction 0`. Prints
# --measure 200 and --measure-transition 120 (their own percentiles), then
# hyperfine of --transition-frames at the default size and of a 40-step
# QA script beside an empty one.
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export BREVANE_HOME="$work/store" HOME="$work/home" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
tree=${2:-}
if [ -z "$tree" ]; then
  tree="$work/tree"
  python3 - "$tree" <<'EOP'
import os, sys
root = sys.argv[1]
n = 0
for a in range(20):
    for b in range(25):
        d = os.path.join(root, "a%02d" % a, "b%02d" % b)
        for c in range(8):
            e = os.path.join(d, "c%d" % c)
            os.makedirs(e, exist_ok=True)
            for f in range(4):
                with open(os.path.join(e, "f%d" % f), "wb") as out:
                    out.write(b"x" * (4096 * (1 + (a * 7 + b * 3 + c + f) % 50)))
                n += 1
print("generated", n, "files", file=sys.stderr)
EOP
fi
"$build/brevane" scan "$tree" >/dev/null
"$build/brevane" query fixture --root "$tree" --rings 8 --min-fraction 0 \
  >"$work/fixture.json"
app="$build/Brevane.app/Contents/MacOS/Brevane"
cd "$work"
"$app" --fixture fixture.json --measure 200
"$app" --fixture fixture.json --measure-transition 120
hyperfine --warmup 1 --runs 5 \
  "$app --fixture fixture.json --transition-frames frames --after fixture.json"
steps=$(python3 -c 'import json
s = ["mode rings", "mode flame", "hover 600,350", "zoom-out", "scrub 0"] * 8
print(json.dumps(s))')
hyperfine --warmup 1 --runs 5 \
  "$app --fixture fixture.json --qa-script '[]'" \
  "$app --fixture fixture.json --qa-script '$steps'"
