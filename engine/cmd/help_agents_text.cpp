#include "cmd/help_agents.h"

namespace brevane::cmd {

// Markdown, printed unchanged. Keep every statement true of this build:
// when a command is plugged in, replace its "not available" line with what
// it answers.
const std::string_view kAgentsGuide = R"GUIDE(# brevane for automated callers

brevane measures how disk space is used below one or more folders, keeps
the result as saved indexes and answers questions about them. This guide is
for scripts and agents that run the engine and read its output.

Every command below works (an unknown word prints the usage line and exits
2).

## Which command answers which question

| question | command | in this build |
|---|---|---|
| Which version is this? | `brevane version` (or `--version`) | yes |
| How do I drive the engine? | `brevane help agents` | yes |
| Is the disk getting full, in one glance? | `brief` | yes |
| What is saved and how fresh is it? | `status` | yes |
| What are the biggest items? | `top` | yes |
| How big is this folder, level by level? | `du` | yes |
| What is in this folder right now? | `ls` | yes |
| Why is this folder as big as it is? | `explain` | yes |
| What are the volume's facts? | `ledger` | yes |
| What grew, and when will the disk be full? | `growth`, `forecast` | yes |
| Measure a folder now | `scan` | yes |
| Which saved indexes exist? | `index list`, `index path`, `index verify` | yes |
| Run as a long-lived server for an app | `serve --stdio` | yes |
| Answer one server request from the shell | `query` | yes |
| Background rescans | `agent tick`, `agent install`, `agent status`, `agent refresh`, `agent uninstall`, `agent notify-test` | yes (systemd user units) |
| Show or change the background agent's settings | `config get`, `config set` | yes |
| Install the command into the user's path | `install-cli` | yes |
| Measure the engine's own speed against du, gdu, ncdu, duc and bfs | `bench` (`sudo` for the fixture image, or `--fixtures=false DIR...`) | yes |

`version` prints one line, `brevane <version> (<build>)`, for example
`brevane 0.1.13 (113)`. The number in parentheses is the build number; it
only ever grows.

## brief

`brevane brief [--json] [--base 24h] [--deadline D]` answers "is anything
wrong with my disk right now" in one short report: free space and the fill
forecast, the largest folders, what grew since the base, up to five folders
that can be freed safely (caches with their clearing command; worktrees and
`node_modules` only when the safety probes found them clean) and how fresh
the indexes are. `--json` prints `brevane.brief/1`. Without any index it
prints what it knows and exits 3.

## status

`brevane status [--json] [--max-age D] [--base 24h]` gives the overview in
one `brevane.status/1` document or a short text: the Data volume's space,
the agent's volume facts and their freshness, the saved indexes and their
ages, the disk ledger, the growth history, the scan history, the free-space
forecast, the largest folders, the known space consumers and the folders
carried from earlier scans. No index exits 3 after the document;
`--max-age` exits 4. Before the agent's first free-space sample the
forecast says "no samples yet".

## scan

`brevane scan [flags] PATH [PATH...]` walks the folder tree, saves it as a
new index generation in the store (the newest two generations of a root are
kept) and prints the result. Flags may stand before or after the paths; a
path that begins with a dash goes after `--`. The text result is the tree
(`--depth` levels, default 1; at most `--top` rows per folder, default 20),
a blank line, `<dirs> dirs, <files> files, <errors> errors, <n> shared
objects, <duration>, <rate> entries/s`, then `Unaccounted: ...` or
`Ledger: <why not>`, and `Index: <path>` when the index was kept.

`--json` prints one document (no `schema` key) with the keys `incomplete`
(null, or a list of `{path, error}` for folders that could not be read),
`index` (the index path; null with `--no-save`), `ledger`, `root` (the
canonical root), `stats` (the walk's counters; durations in nanoseconds)
and `tree` (`name`, `kind`, `alloc`, `logical`, `naive`, `exclusive`,
`files`, `dirs`, `flags`, `children`). With several paths the roots are
scanned one after another; `--json` then prints one compact document per
line.

`--no-save` keeps nothing in the store; `--index-out FILE` writes the index
there instead. `--throttle 10|25|50|75|none` (a `%` is allowed) limits the
share of the machine; `--exclude DIR` (repeatable) leaves a folder out.
Linux asks no one for consent to read a folder, so a scan reads every
folder the user may read; folders it may not read are marked unreadable and
keep the sizes an earlier scan measured. Only the cloud-storage folders
(`~/Library/Mobile Documents`, `~/Library/CloudStorage`) are left out, and
a root inside one is refused with exit status 2, unless
`--include-protected` says otherwise; `--allow-protected` is accepted and
changes nothing here.

Only one scan of a root runs at a time: a second one prints
`brevane: waiting for another brevane scan of ROOT to finish` on standard
error and starts when the first ends. SIGINT or SIGTERM stops the walk; the
scan then fails with exit status 1 and the previous index stays in force. A
walk that stops answering and cannot be stopped ends the process with exit
status 3. Exit status 1 also covers a bad flag or value and a negative
`--top` or `--depth`; 2 a missing path, a bad `--throttle` or `--scheduled`,
`--incremental` with `--no-save` or `--index-out`, and a refused root.

## Scan progress

`scan --progress` writes one compact JSON object per line on standard error
while it walks (folders and entries so far, bytes, the estimate of the time
left when there is a basis for one, the current folder, the phase:
`scanning`, then `writing index`), and its result on standard output, so a
caller can show progress and still parse the result. On a terminal, without
`--json` or `--progress`, one live status line is rewritten in place
instead.

## install-cli

`brevane install-cli [--force] [--dir DIR]` brings the agent's copy of the
engine (`<store>/bin/brevane`) up to this build (never down: build numbers
from the `--version` line above are compared) and links
`~/.local/bin/brevane` (or `DIR/brevane`) to it. It prints one line per
step; a `brevane` there that is not its own link is replaced only with
`--force`. Refusals exit 1, bad flags 2.

## agent

`brevane agent install` installs and starts the systemd user units that run
`<store>/bin/brevane agent tick` every 300 seconds; `agent status` prints
`Loaded:`, `Last tick:`, `Samples:`, `Data:` and `Recorder:` lines;
`agent uninstall` removes the units and keeps every file of the store.
Without a systemd user manager these exit 1 and say so. `agent tick` runs
one tick by hand (its lines go to standard error).

## The three sizes

Every folder of a saved index carries three sizes: `attributed` (the
space charged to it, with blocks shared by clones and hard links split among
their owners), `naive` (what adding up every file would say) and `exclusive`
(the space that deleting the folder would free). They differ only where
files share blocks. `scan --json` reports them in its `tree` (`alloc`,
`naive`, `exclusive`).

## Ledger

`scan` compares the space the volume says is in use with the space the scan
attributed when the root is the mount point of its volume (the `ledger` key
of `scan --json`, the `Unaccounted:` line of its text); for any other root
it says why not.

`brevane ledger` prints the Data volume's space (`Data volume: <used> used
of <capacity>, <available> available, ≈<n> inodes used`) and, per local
file system, `Container <uuid>: <free> free of <capacity>` with its one
volume (mount point, roles `[Data]` for the one holding the home folder,
`[System]` for `/` when that is another one, space in use). `ledger --json`
prints one compact line with `statfs`, `containers` and `attribution` (no
`schema` key). This system cannot tell purgeable space or snapshots apart:
they are part of the space in use. A bad flag exits 1.

## Forecast

`brevane forecast [--json]` says when the disk will be full, from the
free-space samples the agent's tick takes every 5 minutes: the room left,
the trend of every window (1h, 6h, 24h, 7d), the times to full and to the
safety reserve, confidence and severity. Before the first sample it shows
the current free space and "no samples yet".

### The forecast graph

`brevane forecast --series [--window 6h|24h|7d|all] [--points N]` prints
the graph's data as JSON: the samples reduced to N points with spikes kept,
the fits with their crossings, and jumps annotated with the folder that
grew.

## top

`brevane top [--root DIR] [--n N] [--min SIZE] [--by METRIC] [--json]
[--max-age D]` lists the largest non-overlapping folders of all indexed
roots by exclusive (the default), attributed or naive size; `--by growth
[--base 24h]` lists the causes of growth instead. `top /` shows the whole
drive.

## ls

`brevane ls DIR [--json]` lists one folder live, measured now, beside the
sizes the covering index knows of its subfolders.

## Freshness

`du` and `explain` read saved indexes, never the disk, and say how old
they are (`index.created`, `index.created_age_s`, `index.stale`);
`--max-age D` (such as `24h`) makes them exit 4 after printing their whole
output when the index is older.

## du

`brevane du PATH [--depth N] [--top N] [--json] [--max-age D]` answers from
the newest saved index whose root holds PATH: a summary line
`PATH: <a> attributed, <n> naive, <e> exclusive`, a header, then one line
per row (`--top` rows per folder, default 20, the rest gathered in
`smaller objects… (N items)`; `--depth` levels, default 1). `--json` prints
the `brevane.du/1` document: the folder's `name`, `files`, `dirs`,
`attributed`, `naive`, `exclusive` (each size with a `_h` text), `flags`,
`rows` (rows and expanded folders), `shared_among_rows`, and `index` (the
index's facts). Flags may follow PATH. No index covering PATH (or PATH
missing from it): exit 3, with the document's `index` null, a `hint`
(`run: brevane scan <path>`, the path shell-quoted) and `error` still
printed on standard output. `du /` shows the whole drive as one
tree whose rows sum to its capacity (`brevane.disk/1`).

## Incremental scans

`scan --incremental ROOT` reuses the root's newest index and lists only
the folders that the volume's event journal names as changed since it;
every other folder is copied from that index. The sizes saved are those a
full scan would find. Whenever the copy can't be trusted (no previous
index or no journal for it, a journal that restarted, dropped events,
the root moved, a shared file gone without an event, ...) the scan runs
in full and says so on standard error:
`brevane: incremental scan of ROOT: full scan instead: <reason>`; the
run's `mode` and `full_reason` in the scan history say the same.
The journal lives in `events/` of the store (or `BREVANE_EVENTS_DIR`) and
is written by `brevane-recorder` (installed by `agent install` as a user
unit; it watches with fanotify when it has CAP_SYS_ADMIN, else inotify).
While no recorder runs, incremental scans run in full with the reason "no
event recorder was running for the volume (...)"; a base saved meanwhile
has no `.bvi` sidecar and its next rescan runs in full once.

## Scan history

Each scan of a root that got as far as taking the root's lock is recorded,
however it ended, as one JSON line in `history/<root key>.jsonl` of the
store, with its duration, counts, cost and outcome, to estimate the next
one. `status` reports it.

## config

The background agent's settings live in `config.json` in the store.
`config get` prints them:

```
scan-every   1h
battery-min  30%
auto-update  on
throttle     50 %
history-budget default (953.7 MiB)
roots        /home/ann
             /usr
file         /home/ann/.local/share/brevane/config.json
```

`config get --json` prints one document with the keys `schema`
(`brevane.config/1`), `path`, `scan_every`, `scan_every_hours` (null for
`manual`), `battery_min_percent` (null when off), `auto_update`,
`throttle`, `roots`, `history_budget` (0 = default) and
`history_budget_effective` (bytes).

`config set KEY VALUE` changes one setting and prints one line saying
when it takes effect:

| key | values |
|---|---|
| `scan-every` | `manual`, `1h`, `6h`, `12h`, `24h`, `1w` |
| `battery-min` | `off` or a percentage 1 to 100 (`20` or `20%`) |
| `auto-update` | `on`, `off`, `true`, `false` |
| `throttle` | `10`, `25`, `50`, `75` or `none` (a `%` is allowed) |
| `history-budget` | `default` or a size of 10MB to 1PiB (`500MB`, `2GiB`) |

A bad key or value exits 2 and changes nothing; so does a `config.json`
that is not valid JSON (the file is left as it is). Every other key of the
file, including ones this build does not know, is kept. Writers take the
lock `config.lock` beside the file, so two writers at once (this command
and the app) never lose each other's change; readers see the old file or
the new one, never a part. A `config.json` with a bad value makes
`config get` exit 1 with one line per problem; the agent itself goes on
with the defaults for those settings.

## index

`index list` prints every saved index, newest first, one per line:
creation time, root, directory count, index and shared-objects file sizes,
index file path. `index list --json` prints the same as one JSON array on a
single line (keys `root`, `path`, `created`, `nodes`, `bytes`,
`shared_bytes`; no `schema` key); an empty store prints `[]`.
`index path ROOT` prints the path of the newest readable index of ROOT;
`index verify ROOT` checks that index and its shared-objects file in full
and prints `<path>: ok (<n> dirs)`. A root that was never scanned exits 3
with `no index for ROOT (run: brevane scan ROOT)`; a bad subcommand, flag
or argument count exits 2.

## serve

`brevane serve --stdio` is the back end of the app: it reads one JSON
request object per line on standard input and writes one reply object per
line on standard output, strictly in order, until its input ends; then it
exits 0. It opens no socket. A request is `{"id": ANY, "op": NAME, ...}`;
the reply echoes `id` with `"ok": true` and the op's keys, or is exactly
`{"error": TEXT, "id": ..., "ok": false}`. A line that is not a JSON object
of the request's shape gets `"bad request: ..."` with `id` null; a line over
1,048,576 bytes gets `request line too long (limit 1048576 bytes)`.

Ops of this build: `tree` (`root` with optional `path` and `generation` 0
or 1, or `index` FILE with optional `path`, or `h`; `rings` 0..64, default
4; `min_fraction` 0..1, default 0.001): a nested node tree of at most
20,000 objects (`truncated` true when cut), every folder with a handle `h`;
`reveal` (`h` → `path`), `resolve` (`path` → `h`), `ancestors` (`h` → the
chain from the root), `explain` (`h` → the folder's sizes, where its
blocks are shared, git and process probes under a 1.5-second deadline, and
the verdict sentence). A handle is valid while the server keeps its index
open (at most 3 indexes per root); afterwards its ops fail with `stale
handle ...` and the tree must be asked again. Names that are not plain
text travel as `{"b64": ...}`, and `path` and `root` accept that form
back. `explain` also
gives `shared_with_count`, the number of all the places that share the
folder's blocks (`shared_with` lists the five largest). The other ops are
`disk` (the whole-drive tree), `stops` (history stops), `rescan` and
`cancel_scan` (a scan run by the engine, with `progress` events), `status`
and `forecast_series`; `tree` with `base` or `base_index` gives every
folder its growth, and with `at` shows a root as a growth summary recorded
it. An op the server does not know answers `unknown op "NAME"`.

## query

`brevane query OP [flags]` answers one server op (`tree`, `disk`, `stops`,
`ancestors`, `resolve`, `reveal`, `explain`) from a terminal as one JSON
line.

## Output contract

These rules hold for everything the engine prints, now and later:

- Standard output carries the answer; standard error carries diagnostics and
  progress. An error is printed once, as `brevane: <message>`.
- Exit statuses: 0 success; 1 any other failure (also "not available in this
  build"); 2 usage: no command, an unknown command, a missing or extra
  argument, a bad flag value, a malformed `BREVANE_FAKE_NOW`; 3 no saved
  index covers the requested path; 4 the index is older than `--max-age`.
  (4: the read commands with `--max-age`.)
- Flags take one or two dashes (`-json`, `--json`); a value follows after
  `=` or as the next argument; a boolean flag needs none (`--json`,
  `--json=false`). `-h` or `--help` after a command prints its flags.
- JSON documents are UTF-8 with two-space indentation. Objects that are
  tables have their keys sorted; records keep a fixed key order. `<`, `>`
  and `&` inside strings appear as `\u003c`, `\u003e`, `\u0026`.
- A file name that is not valid UTF-8 or contains control characters is
  written as `{"b64": "<standard Base64 of its bytes>"}` instead of a
  string, so names survive byte for byte. Text output shows such a name in
  double quotes with backslash escapes (`"a\tb"`, `"f\xff"`).
- Times are RFC 3339 (`2025-03-01T12:00:00Z`). A time key `k` comes with
  `k_age_s`, its age in whole seconds.
- Sizes in text output are binary units with one decimal (`1.5 KiB`,
  `1024.0 KiB`); durations read like `1h0m0s`, `2m30s`, `345ms`.
- `BREVANE_FAKE_NOW=<RFC 3339 time>` fixes the engine's clock for
  reproducible output. `BREVANE_CPUPROFILE=<file>` writes a CPU profile of
  the run; a profile that cannot be written is skipped silently.

## explain

`brevane explain PATH [--json] [--deadline D] [--max-age D]` says why a
folder of a saved index is as big as it is and whether deleting it is safe:
its three sizes, where else its blocks are referenced (`shared_with`: hard
links and clones outside it), its largest rows, git state when it is a
repository or worktree root, processes working inside it, and one verdict
sentence. The probes share one deadline (`--deadline`, default 1.5s); one
that runs out is reported in `probes` and the verdict says what was not
checked. git runs read-only with a time limit, never runs a filter,
file-system monitor or hook that the repository names, and ignores the
caller's `GIT_*` variables. `--json` prints `brevane.explain/1`. A folder
whose record cannot be read still prints the document, then exits 1.

## growth

`brevane growth [--base 24h] [--json] [--max-age D] [PATH]` says what grew
and why since the base time (1h, 24h, 7d or any duration), from the growth
summaries every saved scan leaves: the culprits across roots (a folder that
moved is a move, not growth plus a deletion), deletions, moves and, with a
ledger history, the space outside the indexed folders.
)GUIDE";

}  // namespace brevane::cmd
