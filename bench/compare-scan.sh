#!/usr/bin/env bash
# Times a scan through the library and the command against du, gdu and
# ncdu on made-up trees and a real one, warm and (when allowed to drop the
# page cache) cold:
#
#   kernel the unpacked Linux source (KERNEL_SRC, or a linux-source-*
#          folder in TREES_DIR; about 80,000 entries), when present
#   tree   8,000 folders of 50 empty files each (409,000 entries)
#   big    40 folders of 1,000 folders of 50 empty files (2,040,000
#          entries; about 1 min to make, 1.4 GB of disk: 8 MiB of folder
#          blocks per 1,000 folders plus one inode per entry)
#   huge   200 folders of 1,000 folders of 50 empty files (10,200,000
#          entries; HUGE=1 only: about 3 to 6 min to make, 10.2 M inodes and
#          ~1.6 GB of folder blocks, and ~10 GB of memory to keep it warm).
#          With HUGE_IMAGE=FILE (root only) it lives on an ext4 image of its
#          own, loop-mounted at TREES_DIR/huge-fs, so that its inodes do not
#          come out of the host file system's (the image: 12 GiB sparse,
#          about 3.3 GB on disk once the tree is made; made in 168 s here)
#   broad  2,000 folders of 1,000 empty files (2,002,000 entries): every
#          lister busy with a folder wide enough to split its stat work
#   deep   200 chains of 30 nested folders, 60 empty files in each folder
#          (366,000 entries): depth with parallelism
#   wide   one folder of 200,000 empty files
#   chain  12,000 folders nested in one another (CHAIN_LEVELS), one empty
#          file in each: the cost of depth (paths of 24,000 bytes; the bare
#          walk opens folders by path, so it sits this one out and du is
#          the floor)
#
# Trees are made once and reused when TREES_DIR is set (a ".complete" mark
# in each); TREES (default "kernel tree big broad deep wide chain", plus
# huge with HUGE=1) picks the ones to run.
#
# Usage: bench/compare-scan.sh [BUILD_DIR]
#   BUILD_DIR  a build with -DBREVANE_BENCH=ON (default: build-perf next to
#              this script's folder); scan_tree and bare_walk are built in it.
# Environment: WORKERS (8), RUNS (hyperfine runs, 5), TREES_DIR (where the
# trees go; default a new folder under TMPDIR or /var/tmp, removed at exit),
# CHAIN_LEVELS (12000), KERNEL_SRC, TREES, HUGE, HUGE_IMAGE, MAKE_ONLY (make the trees
# and stop), COLD=0 (warm runs only: dropping the page cache slows down
# everything else on the machine).
#
# Also prints each tool's peak memory (/usr/bin/time -v, "Maximum resident
# set size"), and the wall and CPU time of each tool over the floor: a
# bare getdents64+statx walk (bench/bare_walk), which must count every
# entry the tree holds, or the script stops.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=${1:-$repo/build-perf}
workers=${WORKERS:-8}
runs=${RUNS:-5}

for tool in hyperfine du gdu ncdu /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/deps.sh)" >&2; exit 1; }
done

cmake --build "$build" -j4 --target scan_tree bare_walk >/dev/null
scan_tree=$build/bench/scan_tree
bare_walk=$build/bench/bare_walk
brevane=$build/brevane
[[ -x $brevane ]] || brevane=$build/engine/cmd/brevane

if [[ -n ${TREES_DIR:-} ]]; then
  trees=$TREES_DIR
  mkdir -p "$trees"
else
  trees=$(mktemp -d "${TMPDIR:-/var/tmp}/brevane-compare.XXXXXX")
  trap 'rm -rf "$trees"' EXIT
fi
results=$(mktemp -d)
# A loop-mounted image (HUGE_IMAGE) stays mounted for the next run when the
# trees are kept; a throw-away tree folder is unmounted before removal.
trap 'rm -rf "$results"; if [[ -z ${TREES_DIR:-} ]]; then
  mountpoint -q "$trees/huge-fs" && umount "$trees/huge-fs"; rm -rf "$trees"; fi' EXIT

# mount_huge_image FILE: the image (made on first use) mounted at
# $trees/huge-fs, with an inode for every entry of the huge tree.
mount_huge_image() {
  local image=$1 at=$trees/huge-fs
  mountpoint -q "$at" && return
  mkdir -p "$at"
  if [[ ! -e $image ]]; then
    truncate -s 12G "$image"
    mkfs.ext4 -q -F -N 10800000 -I 256 "$image"
  fi
  mount -o loop,noatime "$image" "$at"
}
huge_dir() {
  if [[ -n ${HUGE_IMAGE:-} ]]; then echo "$trees/huge-fs/huge"; else echo "$trees/huge"; fi
}

# make_tree DIR FOLDERS FILES [TOP]: FOLDERS subfolders of FILES files
# each, or FILES files in DIR itself when FOLDERS is 0; with TOP, TOP
# folders holding such a tree each.
make_tree() {
  local dir=$1 folders=$2 files=$3 top=${4:-0}
  [[ -e $dir/.complete ]] && return
  rm -rf "$dir"
  mkdir -p "$dir"
  if ((top > 0)); then
    local i
    for ((i = 0; i < top; i++)); do
      make_tree "$dir/top-$i" "$folders" "$files"
      rm "$dir/top-$i/.complete"
    done
  elif ((folders == 0)); then
    (cd "$dir" && awk -v n="$files" 'BEGIN{for(j=0;j<n;j++)printf "file-%d.dat\n",j}' |
      xargs -P8 -n 5000 touch)
  else
    (cd "$dir" &&
      awk -v d="$folders" 'BEGIN{for(i=0;i<d;i++)printf "dir-%d\n",i}' | xargs -n 2000 mkdir &&
      awk -v d="$folders" -v n="$files" \
        'BEGIN{for(i=0;i<d;i++)for(j=0;j<n;j++)printf "dir-%d/file-%d.dat\n",i,j}' |
      xargs -P8 -n 5000 touch)
  fi
  touch "$dir/.complete"
}

# make_chain DIR LEVELS: LEVELS folders "d", each inside the one before,
# each with one empty file "f". Made one level at a time relative to the
# last, since the whole path is far beyond what one system call takes.
make_chain() {
  local dir=$1 levels=$2
  [[ -e $dir/.complete ]] && return
  rm -rf "$dir"
  mkdir -p "$dir"
  python3 - "$dir" "$levels" <<'PY'
import os, sys
top = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
fd = top
for _ in range(int(sys.argv[2])):
    os.mkdir("d", dir_fd=fd)
    child = os.open("d", os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=fd)
    os.close(os.open("f", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=child))
    if fd != top:
        os.close(fd)
    fd = child
PY
  touch "$dir/.complete"
}

# make_deep DIR CHAINS LEVELS FILES: CHAINS chains of LEVELS nested
# folders, FILES files in every folder.
make_deep() {
  local dir=$1 chains=$2 levels=$3 files=$4
  [[ -e $dir/.complete ]] && return
  rm -rf "$dir"
  mkdir -p "$dir"
  (cd "$dir" &&
    awk -v c="$chains" -v l="$levels" 'BEGIN{for(i=0;i<c;i++){p="chain-" i
      print p; for(j=1;j<l;j++){p=p "/d" j; print p}}}' | xargs -n 2000 mkdir &&
    awk -v c="$chains" -v l="$levels" -v n="$files" 'BEGIN{for(i=0;i<c;i++){
      p="chain-" i; for(j=0;j<l;j++){if(j)p=p "/d" j
      for(k=0;k<n;k++)printf "%s/f%d\n",p,k}}}' | xargs -P8 -n 2000 touch)
  touch "$dir/.complete"
}

default_trees="kernel tree big broad deep wide chain"
[[ -n ${HUGE:-} ]] && default_trees+=" huge"
read -r -a tree_names <<<"${TREES:-$default_trees}"
kernel_src=${KERNEL_SRC:-}
if [[ -z $kernel_src ]]; then
  for d in "$trees"/linux-source-*/; do [[ -d $d ]] && kernel_src=${d%/}; done
fi

echo "making the trees in $trees ..."
selected=()
for t in "${tree_names[@]}"; do
  start=$(date +%s)
  case $t in
    kernel)
      if [[ -z $kernel_src || ! -d $kernel_src ]]; then
        echo "note: no kernel source (apt-get install linux-source, unpack it into TREES_DIR or set KERNEL_SRC): skipped"
        continue
      fi ;;
    tree) make_tree "$trees/tree" 8000 50 ;;
    big) make_tree "$trees/big" 1000 50 40 ;;
    broad) make_tree "$trees/broad" 2000 1000 ;;
    huge)
      [[ -n ${HUGE_IMAGE:-} ]] && mount_huge_image "$HUGE_IMAGE"
      make_tree "$(huge_dir)" 1000 50 200 ;;
    deep) make_deep "$trees/deep" 200 30 60 ;;
    wide) make_tree "$trees/wide" 0 200000 ;;
    chain) make_chain "$trees/chain" "${CHAIN_LEVELS:-12000}" ;;
    *) echo "unknown tree: $t" >&2; exit 2 ;;
  esac
  made=$(($(date +%s) - start))
  ((made > 1)) && echo "  $t: made in ${made}s"
  selected+=("$t")
done
[[ -n ${MAKE_ONLY:-} ]] && exit 0

tree_dir() {
  case $1 in
    kernel) echo "$kernel_src" ;;
    huge) huge_dir ;;
    *) echo "$trees/$1" ;;
  esac
}

cold=0
if [[ ${COLD:-1} == 0 ]]; then
  echo "note: COLD=0: warm runs only"
elif [[ $(id -u) == 0 ]] && (sync; echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then
  cold=1
else
  echo "note: cannot drop the page cache (needs root and a writable /proc/sys): warm runs only"
fi

have_cli=0
if [[ -x $brevane ]] && "$brevane" scan --help 2>&1 | grep -q -- no-save; then
  have_cli=1
fi

# The commands, by name. Every one prints little so that output costs
# nothing; gdu and ncdu run non-interactively.
names=(bare-walk brevane-lib du gdu ncdu)
cmd_of() {
  local name=$1 dir=$2
  case $name in
    bare-walk) echo "$bare_walk $dir $workers" ;;
    brevane-lib) echo "$scan_tree $dir $workers" ;;
    brevane-cli) echo "$brevane scan --no-save $dir" ;;
    du) echo "du -s $dir" ;;
    gdu) echo "gdu -n -p -s -m $workers $dir" ;;
    ncdu) echo "ncdu -0 -x -o /dev/null $dir" ;;
  esac
}
((have_cli)) && names+=(brevane-cli)

echo
echo "machine: $(nproc) CPUs; $(uptime)"
echo "workers: $workers; runs: $runs"

report=$results/report.txt
printf '%-6s %-5s %-12s %8s %8s %11s %10s %9s %9s %7s %7s\n' \
  tree cache tool entries mean_s entries/s cpu_us/ent peak_MiB B/entry \
  x_wall x_cpu >"$report"

for t in "${selected[@]}"; do
  dir=$(tree_dir "$t")
  tools=()
  for n in "${names[@]}"; do
    if [[ $t != chain || $n != bare-walk ]]; then tools+=("$n"); fi
  done
  entries=$(find "$dir" -mindepth 1 | wc -l)
  if [[ $t != chain ]]; then
    # A floor that misses entries (descriptors run out, names too long)
    # would flatter every other figure.
    counted=$("$bare_walk" "$dir" "$workers" | awk '/^entries/{print $2}')
    if [[ $counted != "$entries" ]]; then
      echo "bare_walk counted $counted entries in $dir, find $entries" >&2
      exit 1
    fi
  fi
  modes=(warm)
  ((cold)) && modes+=(cold)
  for mode in "${modes[@]}"; do
    cmds=()
    for n in "${tools[@]}"; do cmds+=(-n "$n" "$(cmd_of "$n" "$dir")"); done
    prep=()
    if [[ $mode == cold ]]; then
      # hyperfine -N runs no shell, so the preparation brings its own.
      prep=(--prepare "sh -c 'sync; echo 3 > /proc/sys/vm/drop_caches'")
    fi
    json=$results/$t-$mode.json
    hyperfine -N --style basic --warmup $([[ $mode == warm ]] && echo 1 || echo 0) \
      --runs "$runs" "${prep[@]}" --export-json "$json" "${cmds[@]}" >&2
    # The floor: the bare walk, or du on the chain.
    floor=bare-walk
    [[ $t == chain ]] && floor=du
    read -r floor_wall floor_cpu < <(python3 -c 'import json,sys; d=json.load(open(sys.argv[1]))
r=[r for r in d["results"] if r["command"]==sys.argv[2]][0]
print(r["mean"], r["user"]+r["system"])' "$json" "$floor")
    for n in "${tools[@]}"; do
      # Mean wall seconds and mean CPU seconds (user + system): on a busy
      # machine the CPU per entry is the steadier figure.
      read -r mean cpu < <(python3 -c 'import json,sys; d=json.load(open(sys.argv[1]))
r=[r for r in d["results"] if r["command"]==sys.argv[2]][0]
print(r["mean"], r["user"]+r["system"])' "$json" "$n")
      [[ $mode == cold ]] && (sync; echo 3 >/proc/sys/vm/drop_caches)
      # Peak memory of one more run; time -v writes its report to a file
      # so that the tool's own output stays silenced.
      # shellcheck disable=SC2046
      /usr/bin/time -v -o "$results/time" $(cmd_of "$n" "$dir") >/dev/null 2>&1 || true
      rss=$(awk -F: '/Maximum resident set size/{gsub(/ /,"",$2); print $2}' "$results/time")
      awk -v t="$t" -v m="$mode" -v n="$n" -v e="$entries" -v s="$mean" -v c="$cpu" -v r="$rss" \
        -v fw="${floor_wall:-0}" -v fc="${floor_cpu:-0}" \
        'BEGIN{printf "%-6s %-5s %-12s %8d %8.3f %11.0f %10.2f %9.1f %9.0f %7.2f %7.2f\n", t, m, n, e, s, e/s, c*1e6/e, r/1024, r*1024/e, fw ? s/fw : 0, fc ? c/fc : 0}' \
        >>"$report"
    done
  done
done

echo
cat "$report"
