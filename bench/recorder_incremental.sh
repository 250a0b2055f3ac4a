#!/bin/sh
# Incremental rescans with the event recorder running, against full scans:
#   bench/recorder_incremental.sh BUILD_DIR ROOT [BACKEND]
# Starts build/brevane-recorder on a scratch store, saves a base of ROOT,
# then times (hyperfine) `brevane scan --incremental ROOT` after changing
# 10 files of ROOT (the change and the recorder's flush are in --prepare,
# not timed) against a full saving `brevane scan ROOT`, as the agent's
# rescans save. ROOT's files are changed: use a copy. PATTERN picks the
# files changed (default '*.c'; '*.dat' for compare-scan.sh's made-up
# trees), RUNS the runs (5). Prints hyperfine's report, then the medians
# and their ratio.
set -eu
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
backend=${3:-auto}
work=$(mktemp -d)
export BREVANE_HOME="$work/store"
"$build/brevane-recorder" -backend "$backend" 2>"$work/recorder.log" &
rec=$!
trap 'kill $rec 2>/dev/null; wait $rec 2>/dev/null; rm -rf "$work"' EXIT
"$build/brevane" scan "$root" >/dev/null
sleep 4   # the recorder sees the new root and starts its history
"$build/brevane" scan "$root" >/dev/null
find "$root" -type f -name "${PATTERN:-*.c}" | head -n 10 >"$work/files"
cat >"$work/change.sh" <<EOS
#!/bin/sh
while read -r f; do echo "/* \$\$ */" >>"\$f"; done <"$work/files"
sleep 1.5
EOS
chmod +x "$work/change.sh"
hyperfine -N --runs "${RUNS:-5}" --prepare "$work/change.sh" \
  --export-json "$work/times.json" \
  "$build/brevane scan --incremental $root" \
  "$build/brevane scan $root"
# hyperfine's ratio is of means, which one run slowed by another process on
# the machine moves: the medians, and theirs.
python3 - "$work/times.json" <<'EOP'
import json, sys
inc, full = (r["median"] * 1000 for r in json.load(open(sys.argv[1]))["results"])
print(f"median: incremental {inc:.1f} ms, full {full:.1f} ms, {full / inc:.2f}x")
EOP
grep -c 'full scan instead' "$work/recorder.log" || true
cat "$work/recorder.log"
