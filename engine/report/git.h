// What git knows about a folder that the index cannot: work that exists
// only there (changes, untracked files, commits on no remote, stashes,
// worktrees that borrow its objects). Each fact that git could not tell is
// left unknown, so the verdict can narrow its claim.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bridge/processes.h"
#include "bvx/shared_with.h"
#include "errors/error.h"

namespace brevane::report {

struct Git {
  std::string Branch;  // short branch name, or the abbreviated commit
  bool Detached = false;
  std::int64_t Dirty = 0;  // changed entries, staged or not
  std::int64_t Untracked = 0;
  std::optional<std::int64_t> Ahead;  // unknown: no upstream
  std::optional<bool> OnRemote;       // HEAD in a remote-tracking ref
  bool LinkedWorktree = false;        // .git is a file
  // Unknown for a linked worktree (they belong to the main repository).
  std::optional<std::int64_t> LocalOnly;
  std::optional<std::int64_t> Stashes;
  std::optional<std::int64_t> Worktrees;
};

// Keys branch, detached, dirty, untracked, ahead, on_remote,
// linked_worktree, local_only_commits, stashes, linked_worktrees.
void to_json(nlohmann::ordered_json& out, const Git& g);

// The facts of the repository or worktree rooted at folder. The branch and
// status are required (their failure is the error); the other facts are
// left unknown when git cannot tell them. A context that ends makes the
// result its error.
Result<Git> GitFacts(const bvx::Context& ctx, const std::string& folder);

// The changed and untracked entries of `git status --porcelain=v1 -z`.
void CountStatus(std::string_view porcelain, Git& g);

// Why git must not run in path, or "": a cloud-storage folder anywhere
// ("cloud storage (Library/CloudStorage)"), a privacy-protected or
// protected app-data folder below home ("privacy-protected folder
// (Documents)"). (No file system here has the dataless flag, so that rule
// never matches.) The second form takes home (empty when unknown).
std::string skipFS(std::string_view path);
std::string skipFS(std::string_view path, std::string_view home);

// "processes working inside: none", or "processes working inside: N (a ×2,
// b, …)" with at most five names, most frequent first.
std::string ProcessSummary(std::span<const bridge::Process> processes);

}  // namespace brevane::report
