#!/usr/bin/env bash
# Times the read side against duc, which also answers from a saved
# database: `brevane du DIR` (newest index covering DIR) against `duc ls`
# of the same folder, for a tree's root and a deep folder in it; then
# `brevane explain` of a folder that is not a repository, and the sizes of
# brevane's store against duc's database and an `ncdu -o` export.
#
# Usage: bench/compare-read.sh [BUILD_DIR] [TREE...]
#   BUILD_DIR  a build of the engine (default: build next to this script's
#              folder); with -DBREVANE_BENCH=ON also the synthetic
#              1,000,000-folder index of du_bench is timed.
#   TREE       trees to index (default: /usr and the unpacked kernel source
#              under /work/bench-data, Debian's linux-source package).
# Environment: RUNS (hyperfine runs, 20), WORK (scratch folder; default a
# new folder under TMPDIR or /var/tmp, removed at exit).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=${1:-$repo/build}
shift || true
runs=${RUNS:-20}
trees=("$@")
if ((${#trees[@]} == 0)); then
  trees=(/usr)
  for d in /work/bench-data/linux-source-*; do [[ -d $d ]] && trees+=("$d"); done
fi

for tool in hyperfine duc ncdu jq; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
brevane=$build/brevane
[[ -x $brevane ]] || { echo "no engine at $brevane" >&2; exit 1; }

if [[ -n ${WORK:-} ]]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/var/tmp}/brevane-read.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
export BREVANE_HOME=$work/store

# hyperfine's median wall time and mean CPU time (user + system) in
# milliseconds of one command line, as "WALL/CPU". On a busy machine the
# CPU time is the steadier figure.
median_ms() {
  local json=$work/hf.json
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$json" "$1" >/dev/null 2>&1
  jq -r '.results[0] | "\(.median * 1000 | . * 10 | round / 10)/\((.user + .system) * 1000 | . * 10 | round / 10)"' "$json"
}

# The deepest folder of the tree (most components), avoiding odd names.
deep_folder() {
  find "$1" -type d -printf '%d %p\n' 2>/dev/null | grep -v '^[0-9]* .*[^[:alnum:]._/+-]' |
    sort -n | tail -1 | cut -d' ' -f2-
}

echo "times in ms: median wall / mean CPU; ratio of CPU times"
printf '%-34s %14s %14s %7s\n' "case" "brevane" "duc ls" "ratio"
for tree in "${trees[@]}"; do
  tree=$(realpath "$tree")
  "$brevane" scan "$tree" >/dev/null
  db=$work/duc-$(basename "$tree").db
  duc index -q -d "$db" "$tree" >/dev/null 2>&1 || true
  deep=$(deep_folder "$tree")
  for dir in "$tree" "$deep"; do
    b=$(median_ms "$brevane du $dir")
    d=$(median_ms "duc ls -d $db $dir")
    label="du $(basename "$tree")"
    [[ $dir == "$tree" ]] && label+=" (root)" || label+=" (deep)"
    printf '%-34s %14s %14s %6.2fx\n' "$label" "$b" "$d" "$(echo "${b#*/} / ${d#*/}" | bc -l)"
  done
  e=$(median_ms "$brevane explain $deep")
  printf '%-34s %14s\n' "explain $(basename "$tree") (deep)" "$e"

  ncdu -0 -x -o "$work/ncdu-$(basename "$tree").json" "$tree" 2>/dev/null || true
  store_bytes=$(du -sb "$BREVANE_HOME/index" | cut -f1)
  printf '  sizes: brevane store %s B, duc db %s B, ncdu -o %s B\n' \
    "$store_bytes" "$(stat -c %s "$db")" "$(stat -c %s "$work/ncdu-$(basename "$tree").json")"
  rm -rf "$BREVANE_HOME/index"
done

if [[ -x $build/engine/report/du_bench ]]; then
  echo
  echo "synthetic index of 1,000,000 folders (du_bench, in process):"
  BREVANE_DU_BENCH_HOME=$work/synthetic "$build/engine/report/du_bench" \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>"$work/du_bench.err" |
    grep -E 'median'
  root=$(sed -n 's/^root //p' "$work/du_bench.err")
  deep=$(sed -n 's/^deep \(.*\) ([0-9]* levels)$/\1/p' "$work/du_bench.err")
  BREVANE_HOME=$work/synthetic
  printf '%-34s %14s\n' "brevane du (root, process)" "$(median_ms "$brevane du $root")"
  printf '%-34s %14s\n' "brevane du (deep, process)" "$(median_ms "$brevane du $deep")"
fi
