#!/bin/sh
# The recorder's cost under churn:
#   bench/recorder_churn.sh BUILD_DIR [BACKEND] [SECONDS] [RATE]
# Starts build/brevane-recorder on a scratch store whose one indexed root
# gets RATE (10,000) new files a second for SECONDS (10), spread over 100
# folders, and prints the recorder's CPU time (share of one core), its peak
# resident memory and, for inotify, its watches. Run as nobody (setpriv)
# for an unprivileged inotify recorder.
set -eu
build=$(cd "$1" && pwd)
backend=${2:-auto}
secs=${3:-10}
rate=${4:-10000}
work=$(mktemp -d)
export BREVANE_HOME="$work/store"
mkdir -p "$work/root"
for d in $(seq 0 99); do mkdir "$work/root/d$d"; done
"$build/brevane" scan "$work/root" >/dev/null
"$build/brevane-recorder" -backend "$backend" 2>"$work/recorder.log" &
rec=$!
trap 'kill $rec 2>/dev/null; wait $rec 2>/dev/null; rm -rf "$work"' EXIT
sleep 4
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$rec/stat"; }
before=$(cpu)
python3 - "$work/root" "$secs" "$rate" <<'EOP'
import os, sys, time
root, secs, rate = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
start = time.monotonic()
n = 0
for s in range(secs):
    for i in range(rate):
        fd = os.open(f"{root}/d{n % 100}/f{n}", os.O_WRONLY | os.O_CREAT, 0o644)
        os.write(fd, b"x")
        os.close(fd)
        n += 1
    wait = start + s + 1 - time.monotonic()
    if wait > 0:
        time.sleep(wait)
    else:
        print(f"behind by {-wait:.2f}s at second {s}", file=sys.stderr)
print(f"{n} files in {time.monotonic() - start:.1f}s")
EOP
sleep 1.5
after=$(cpu)
echo "recorder CPU: $(( (after - before) * 1000 / ticks )) ms over ${secs}s" \
     "= $(( (after - before) * 1000 / ticks / secs / 10 ))% of a core"
grep -E 'VmHWM|VmRSS' "/proc/$rec/status"
grep -c '^inotify' "/proc/$rec/fdinfo/"* 2>/dev/null | grep -v ':0' || true
ls -l "$work/store/events/" | tail -n +2
cat "$work/recorder.log"
