// The scan-run history of a root: <store>/history/<root key>.jsonl, one
// run per line (run.h), oldest first. The history is its newest kMaxRuns
// runs; the file may hold up to kMaxLines lines, so that a full history
// is rewritten once in kMaxLines - kMaxRuns appends, not at each one.
//
// Appends come from the root's scan (under the root's lock) and from the
// background agent (a run it takes over, without that lock), so Append
// coordinates on its own: it holds an exclusive flock on the history file
// while it works. In the common case it adds the new line with a single
// O_APPEND write, so no line is ever lost or torn. When the file needs
// tidying (it would exceed kMaxLines lines or lacks its final newline)
// the newest kMaxRuns runs are rewritten, lines that do not decode left out,
// under a temporary name (".<root key>-<random>") and renamed over it,
// still under the lock; appenders that waited on the replaced file notice
// the rename and start over. Under the lock an append also removes the
// temporary files that killed rewrites of the root left. Readers take no
// lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "history/run.h"

namespace brevane::history {

inline constexpr std::size_t kMaxRuns = 50;
// Lines a history file may hold before an append tidies it.
inline constexpr std::size_t kMaxLines = 2 * kMaxRuns;
// Lines with their newline must fit in this many bytes.
inline constexpr std::size_t kMaxLineBytes = 1 << 20;

// <store>/history/<root key>.jsonl
std::string path(std::string_view store_dir, std::string_view root_key);

// The runs of a history, oldest first, and how reading it ended.
struct Runs {
  std::vector<Run> runs;
  Status status;
};

// The newest kMaxRuns runs. A missing file is an empty history. Lines
// that do not decode are skipped. A line that does not fit in kMaxLineBytes
// with its newline, or a read error, ends the reading: the runs before it come
// back together with the error.
Runs Read(std::string_view store_dir, std::string_view root_key);

// Adds the run at the end, keeping the last kMaxRuns. A history that
// cannot be read is left as it is and its error returned.
Status Append(std::string_view store_dir, std::string_view root_key,
              const Run& run);

}  // namespace brevane::history
