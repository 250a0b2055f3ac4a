#include "cmd/help_agents.h"

namespace brevane::cmd {

// Markdown, printed unchanged. Keep every statement true of this build:
// when a command is plugged in, replace its "not available" line with what
// it answers.
const std::string_view kAgentsGuide = R"GUIDE(# brevane for automated callers

brevane measures how disk space is used below one or more folders, keeps
the result as saved indexes and answers questions about them. This guide is
for scripts and agents that run the engine and read its output.

This build is an early one. Only `version`, `--version` and `help agents`
work. Every other command word is recognised but fails at once with
`brevane: <command>: not available in this build` on standard error and
exit status 1, without reading or writing anything. The sections below say
what each command is for, so a caller can tell "not built yet" from "no such
command" (an unknown word prints the usage line and exits 2).

## Which command answers which question

| question | command | in this build |
|---|---|---|
| Which version is this? | `brevane version` (or `--version`) | yes |
| How do I drive the engine? | `brevane help agents` | yes |
| Is the disk getting full, in one glance? | `brief` | not available |
| What is saved and how fresh is it? | `status` | not available |
| What are the biggest items? | `top` | not available |
| How big is this folder, level by level? | `du`, `ls` | not available |
| Why is this folder as big as it is? | `explain` | not available |
| Where did the space of the volume go? | `ledger` | not available |
| What grew, and when will the disk be full? | `growth`, `forecast` | not available |
| Measure a folder now | `scan` | not available |
| Which saved indexes exist? | `index list`, `index path`, `index verify` | not available |
| Run as a long-lived server for an app | `serve`, `query` | not available |
| Background rescans and their settings | `agent`, `config` | not available |
| Install the command into the user's path | `install-cli` | not available |
| Measure the engine's own speed | `bench` | not available |

`version` prints one line, `brevane <version> (<build>)`, for example
`brevane 0.1.13 (113)`. The number in parentheses is the build number; it
only ever grows.

## brief

Will answer "is anything wrong with my disk right now" in one short report
that finishes within a fraction of a second. Not available in this build.

## Scan progress

`scan` will write progress lines on standard error while it walks and its
result on standard output, so a caller can show progress and still parse
the result. Not available in this build.

## install-cli

Will put the engine on the user's command path and compare build numbers
with an engine copy already there, using the `--version` line above. Not
available in this build.

## The three sizes

Every folder of a saved index will carry three sizes: `attributed` (the
space charged to it, with blocks shared by clones and hard links split among
their owners), `naive` (what adding up every file would say) and `exclusive`
(the space that deleting the folder would free). They differ only where
files share blocks. No command of this build reports them yet.

## Ledger

Will compare the space the volume says is in use with the space the scans
attributed, and name the difference. Not available in this build.

## Forecast

Will estimate from the saved growth history when the volume runs full.
Not available in this build.

### The forecast graph

Will describe the points of that estimate for drawing it. Not available in
this build.

## top

Will list the biggest folders and files of the saved indexes. Not available
in this build.

## Freshness

Reports will read saved indexes, not the disk, and say how old they are;
`--max-age` will make a report fail with exit status 4 when its index is
older. Not available in this build.

## Incremental scans

Rescans will reuse the previous index and read only folders that changed,
falling back to a full scan with a stated reason. Not available in this
build.

## Scan history

Each root's scans will be recorded with their duration, to estimate the next
one. Not available in this build.

## config

Will show and change the background agent's settings. Not available in this
build.

## Output contract

These rules hold for everything the engine prints, now and later:

- Standard output carries the answer; standard error carries diagnostics and
  progress. An error is printed once, as `brevane: <message>`.
- Exit statuses: 0 success; 1 any other failure (also "not available in this
  build"); 2 usage: no command, an unknown command, a missing or extra
  argument, a bad flag value, a malformed `BREVANE_FAKE_NOW`; 3 no saved
  index covers the requested path; 4 the index is older than `--max-age`.
  In this build only 0, 1 and 2 occur.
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

Will say why a folder has the size it has: shared blocks, hard links,
folders that could not be read. Not available in this build.

## growth

Will show how the saved roots grew between scans. Not available in this
build.
)GUIDE";

}  // namespace brevane::cmd
