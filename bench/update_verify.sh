#!/bin/sh
# Verifying an update against hashing the same bytes with sha256sum:
#   bench/update_verify.sh BUILD_DIR [RUNS]
# BUILD_DIR is a tree configured with -DBREVANE_BENCH=ON (it holds
# update-verify and bundle-sign). Makes a signed bundle of 3,000 files and
# 150 MB and a 1 GiB download in a scratch folder, then times with
# hyperfine, warm: `update-verify bundle` (the manifest's signature, the
# tree and every file's SHA-256) beside sha256sum of all its files, and
# `update-verify file` (length and SHA-256 in 1 MiB pieces) beside sha256sum
# of the file. Peak memory: /usr/bin/time -v.
set -eu
build=$(cd "$1" && pwd)
runs=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
app="$work/Brevane.app"
mkdir -p "$app/Contents/MacOS"
cat >"$app/Contents/Info.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>app.brevane.Brevane</string>
<key>CFBundleShortVersionString</key><string>1.0</string>
<key>CFBundleVersion</key><string>1</string>
</dict></plist>
PLIST
python3 - "$app/Contents" <<'EOP'
import os, sys
root = sys.argv[1]
size = 150 * 1000 * 1000 // 3000
for i in range(3000):
    d = os.path.join(root, "Resources", "d%02d" % (i % 60))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%04d" % i), "wb") as f:
        f.write(os.urandom(size))
EOP
"$build/updater/bundle-sign" keygen "$work/key.pem" >/dev/null
"$build/updater/bundle-sign" bundle "$work/key.pem" "$app"
head -c 1073741824 /dev/urandom >"$work/download"
sum=$(sha256sum "$work/download" | cut -d' ' -f1)
find "$app" -type f -print0 >"$work/files"

hyperfine -N --warmup 2 --runs "$runs" \
  "$build/updater/update-verify bundle $app" \
  "sh -c 'xargs -0 sha256sum <$work/files >/dev/null'"
hyperfine -N --warmup 1 --runs "$runs" \
  "$build/updater/update-verify file $work/download 1073741824 $sum" \
  "sha256sum $work/download"
/usr/bin/time -v "$build/updater/update-verify" bundle "$app" 2>&1 |
  grep -E 'Maximum resident'
/usr/bin/time -v "$build/updater/update-verify" file "$work/download" \
  1073741824 "$sum" 2>&1 | grep -E 'Maximum resident'
