// The one sentence that ends explain: how much of a folder is its own,
// what deleting it frees, and whether that is safe as far as the probes
// could tell. The texts are fixed English fragments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge/processes.h"
#include "bvx/shared_with.h"
#include "report/git.h"

namespace brevane::report {

// What the probes established about one folder.
struct Safety {
  bool Probed = false;
  bool GitKnown = false;
  bool ProcsKnown = false;
  std::string GitSkipped;  // why git facts are unknown
  std::int64_t Changed = 0;
  std::int64_t Untracked = 0;
  std::optional<std::int64_t> Unpushed;
  std::optional<bool> OnRemote;
  bool Linked = false;
  std::string Branch;
  bool Detached = false;
  std::optional<std::int64_t> LocalOnly;
  std::optional<std::int64_t> Stashes;
  std::optional<std::int64_t> Worktrees;
  std::int64_t Processes = 0;

  // The risk texts ("2 changed files", "1 process working inside", ...).
  std::vector<std::string> risks() const;
  // Probed, processes known, git known (or simply not a repository) and
  // no risk.
  bool Clean() const;
  // The safety clause of the verdict, possibly empty.
  std::string clause() const;
};

inline constexpr const char* kNotARepository =
    "not a repository or worktree root";

// A place that holds other references to a folder's blocks.
struct SharedPlace {
  std::string Path;
  bool Direct = false;  // the references are files directly inside it
  std::uint64_t Bytes = 0;
  std::uint64_t Refs = 0;
};

struct VerdictInput {
  std::string Path;
  std::uint64_t Attributed = 0;
  std::uint64_t Naive = 0;
  std::uint64_t Exclusive = 0;
  bool Approx = false;
  std::vector<SharedPlace> SharedWith;  // largest first
  std::uint64_t SharedPlaces = 0;  // all of them; SharedWith has the largest
  std::uint64_t SharedElsewhere = 0;
  bool Incomplete = false;  // the shared figures are lower bounds
  // Incomplete because where the shared blocks live could not be read (a
  // damaged or unreadable shared-blocks file), not for lack of time.
  bool SharedUnreadable = false;
  std::int64_t Snapshots = 0;
  std::string FsType;  // of the file system that holds Path
  report::Safety Safety;
  int Units = 0;     // 1: decimal size texts; else binary
  std::string Home;  // "~" abbreviates it; empty: paths in full
};

std::string Verdict(const VerdictInput& in);

// Sets GitKnown and copies the git facts into the record.
void CopyGit(const Git& g, Safety& s);

// The probe of one folder that brief's free list runs: processes counted
// from the list given, git facts when the folder is a repository or
// worktree root (flags 0x20 or 0x40) and skipFS allows it.
Safety ProbeSafety(const bvx::Context& ctx, const std::string& folder,
                   std::uint64_t flags,
                   std::span<const bridge::Process> processes, bool known);

}  // namespace brevane::report
