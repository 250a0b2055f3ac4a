// The facts behind an `explain` reply's verdict, read from the same
// top-level object: sizes, the places that share the folder's blocks, git
// state, processes inside and each probe's outcome. Every key is strict
// within these records; the reply keeps its verdict when they fail.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/records/decode.h"

namespace brevane::kit {

struct ExplainFacts {
  struct Place {
    std::string path;  // plain text only
    std::uint64_t bytes = 0;
    std::optional<std::int64_t> refs;
    std::optional<bool> direct;
  };

  struct Git {
    std::optional<std::string> branch;
    std::optional<bool> detached;
    std::optional<std::int64_t> dirty;
    std::optional<std::int64_t> untracked;
    std::optional<std::int64_t> ahead;
    std::optional<bool> onRemote;
    std::optional<bool> linkedWorktree;
    std::optional<std::int64_t> localOnlyCommits;
    std::optional<std::int64_t> stashes;
    std::optional<std::int64_t> linkedWorktrees;

    // The short status of a repository: "3 changed, 1 untracked, 2
    // unpushed", "not on any remote", ... or "clean ✓".
    std::string chip() const;
  };

  struct Probe {
    std::optional<std::string> skipped;
    std::optional<bool> timedOut;
  };

  std::uint64_t naive = 0;  // every reference counted, as du does
  std::uint64_t exclusive = 0;
  // Each block once: exclusive plus the blocks also referenced elsewhere.
  std::optional<std::uint64_t> distinct;
  std::optional<bool> exclusiveApprox;
  std::vector<Place> sharedWith;  // empty when absent or null
  std::optional<Git> git;
  std::optional<std::int64_t> processes;
  // Keyed "index", "shared_with", "git", "processes".
  std::optional<std::map<std::string, Probe>> probes;
};

Status Decode(const Json& value, ExplainFacts& out);
Status Decode(const Json& value, ExplainFacts::Place& out);
Status Decode(const Json& value, ExplainFacts::Git& out);
Status Decode(const Json& value, ExplainFacts::Probe& out);

}  // namespace brevane::kit
