#!/bin/sh
# What one agent tick costs when it starts no scan:
#   bench/agent_tick.sh BUILD_DIR [RUNS]
# Builds a scratch store with a week of five-minute free-space samples and
# one indexed root whose index is fresh (so the tick decides not to scan),
# then times `brevane agent tick` with farm-bench twice: as most ticks run
# (volume facts fresh) and with every volume fact due (volume.json removed
# before each run: containers, UUID, swap and `go env`).
set -eu
build=$(cd "$1" && pwd)
runs=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export BREVANE_HOME="$work/store"
export HOME="$work/home"
mkdir -p "$HOME" "$work/root/a/b"
printf '{"roots":["%s"],"scanEvery":"1h","defaultRootsVersion":2}' \
  "$work/root" >"$work/config.json"
mkdir -p "$BREVANE_HOME"
cp "$work/config.json" "$BREVANE_HOME/config.json"
"$build/brevane" scan "$work/root" >/dev/null
python3 - "$BREVANE_HOME/samples.bin" <<'EOP'
import os, struct, sys, time
now = int(time.time())
v = os.statvfs(os.path.dirname(sys.argv[1]))
cap, real = v.f_blocks * v.f_frsize, v.f_bavail * v.f_frsize
with open(sys.argv[1], "wb") as f:
    f.write(b"BVS1" + struct.pack("<I", 1))
    for i in range(2016):
        # Slowly filling towards today's real figure: no warning is due.
        avail = real + (2016 - i) * 2**20
        f.write(struct.pack("<qQQQQ", now - (2016 - i) * 300, cap, avail,
                            avail, 10**6))
EOP
"$build/brevane" agent tick 2>/dev/null
echo "tick, volume facts fresh:"
farm-bench -n "$runs" -- "$build/brevane" agent tick
echo "tick, every volume fact due:"
farm-bench -n "$runs" -- sh -c "rm -f '$BREVANE_HOME/volume.json'; exec '$build/brevane' agent tick"
