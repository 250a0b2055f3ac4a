#!/bin/sh
# The replies of two engine builds to the same serve requests, compared
# byte for byte, and the CPU time each build spends on them:
#
#   bench/compare-serve.sh OLD_BREVANE NEW_BREVANE STORE_HOME ROOT [PATH...]
#
# Asks each binary's `serve --stdio` over the store (tree replies of the
# root and of each PATH below it at the default view, every ring and a
# coarse floor, then resolve of the root and each PATH, REPEAT times over)
# and fails when any reply line differs. ROOT's index must be in the store
# (`brevane scan`, or bench/synthetic_store for a synthetic one).
set -eu
old=$1 new=$2 home=$3 root=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repeat=${REPEAT:-3}
: >"$work/requests"
for i in $(seq "$repeat"); do
  for p in "" "$@"; do
    for view in '' ',"rings":64,"min_fraction":0' ',"rings":2,"min_fraction":0.01'; do
      printf '{"id":"%s","op":"tree","root":"%s","path":"%s"%s}\n' \
        "$i$p$view" "$root" "$p" "$view" >>"$work/requests"
    done
    printf '{"id":%s,"op":"resolve","path":"%s/%s"}\n' "$i" "$root" "$p" >>"$work/requests"
  done
done
for which in old new; do
  eval bin=\$$which
  BREVANE_HOME=$home /usr/bin/time -f "$which: %U s user %S s system %e s wall %M KB peak" \
    "$bin" serve --stdio <"$work/requests" >"$work/$which.out"
done
lines=$(wc -l <"$work/new.out")
if cmp -s "$work/old.out" "$work/new.out"; then
  echo "same: $lines reply lines, $(wc -c <"$work/new.out") bytes"
else
  echo "DIFFERENT replies" >&2
  diff "$work/old.out" "$work/new.out" | head -c 2000 >&2
  exit 1
fi
