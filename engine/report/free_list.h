// Brief's free list: what can be freed safely, at most five folders. Known
// caches come with their own clearing command and need no check; the
// largest git worktrees and node_modules folders are listed only when the
// safety probes found them clean, or, to fill the five, unchecked with the
// instruction to run explain first. Probes run in small batches, largest
// candidates first, and only while one shared deadline lasts, so that brief
// answers in well under a second however many candidates there are.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/processes.h"
#include "bvx/shared_with.h"
#include "errors/error.h"
#include "report/roots.h"
#include "report/verdict.h"
#include "report/wins.h"

namespace brevane::report {

// At most this many candidates are probed at once.
inline constexpr std::size_t kProbeBatch = 5;
// The free list holds at most this many wins.
inline constexpr int kFreeWins = 5;

struct FreeCandidates {
  std::vector<Win> Caches;  // in the order of the named locations
  std::vector<Win> Probe;   // worktrees, then node_modules, largest first
};

// Caches from the named locations of every root (outer and nested) that
// have a reclaim method and an indexed size; worktrees (at most 8) and
// node_modules folders (at most 5) from the outer roots' pattern
// statistics. A pattern statistics error leaves the caches alone.
FreeCandidates freeCandidates(std::span<const Root> all_roots,
                              std::span<const Root> outer_roots,
                              std::string_view home,
                              std::string_view build_cache,
                              std::string_view module_cache);

// The seams the probes run through, replaceable by tests.
struct FreeProbes {
  std::function<Result<std::vector<bridge::Process>>()> processes =
      bridge::Processes;
  std::function<Safety(const bvx::Context&, const std::string&, std::uint64_t,
                       std::span<const bridge::Process>, bool)>
      probe = ProbeSafety;
};

// "the checks did not finish in time; run brevane explain PATH before
// deciding", the path quoted for a shell.
std::string unfinishedCheck(std::string_view path);

// The caches, then the probe candidates that were decided, in the order
// they were decided. Candidates that can no longer enter the five are left
// out; those the deadline cut are appended unchecked.
std::vector<Win> probeInOrder(std::span<const Win> caches,
                              std::span<const Win> candidates,
                              std::chrono::nanoseconds deadline,
                              const FreeProbes& probes = {});

// One win per candidate, in batch order; a probe that has not answered by
// the context's deadline leaves its candidate unchecked. Late probes keep
// running on their own and their answers are dropped.
std::vector<Win> probeBatch(
    const std::shared_ptr<bvx::Context>& ctx, std::span<const Win> batch,
    const std::shared_ptr<const std::vector<bridge::Process>>& processes,
    bool known, const FreeProbes& probes = {});

struct FreeList {
  std::vector<Win> Wins;       // at most five
  std::int64_t Unchecked = 0;  // larger candidates left unchecked
};

// Probes in order, picks the wins and counts the unchecked candidates
// larger than the last listed win.
FreeList freeList(std::span<const Win> caches, std::span<const Win> candidates,
                  std::chrono::nanoseconds deadline,
                  const FreeProbes& probes = {});

}  // namespace brevane::report
