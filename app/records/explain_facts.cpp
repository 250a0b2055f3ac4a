/*
 * Decodes the engine's facts on sizes, git, processes and probes, and sums up the git facts in one
 * line of text. Each decoder first makes sure it has an object, then reads its keys in one chain
 * that ends in the first failure, if any. The summary collects its parts in a fixed order and
 * joins them with commas.
 */
#include "app/records/explain_facts.h"

#include <fmt/format.h>

#include <vector>

namespace brevane::kit {
namespace {

// A count above 0, else nothing (absent, 0 and negative counts add no part).
std::optional<std::int64_t> Positive(const std::optional<std::int64_t>& n) {
  if (n && *n > 0) return n;
  return std::nullopt;
}

}  // namespace

std::string ExplainFacts::Git::chip() const {
  std::vector<std::string> parts;
  if (auto n = Positive(dirty)) parts.push_back(fmt::format("{} changed", *n));
  if (auto n = Positive(untracked)) {
    parts.push_back(fmt::format("{} untracked", *n));
  }
  const bool isDetached = detached.value_or(false);
  // Only a plain false counts as off the remote; an absent value says nothing.
  const bool offRemote = onRemote.has_value() && !*onRemote;
  // A linked worktree leaves out the unpushed, local-only, stash and worktree counts even when
  // they are set, and names its branch if that is on no remote. With a detached HEAD it says
  // nothing about remotes.
  if (linkedWorktree.value_or(false)) {
    if (offRemote && !isDetached) {
      parts.push_back(branch && !branch->empty()
                          ? "branch " + *branch + " not on any remote"
                          : "not on any remote");
    }
  } else {
    if (auto n = Positive(ahead)) {
      parts.push_back(fmt::format("{} unpushed", *n));
    }
    // Needed before the remote part, which depends on it. With onRemote false and 3 local-only
    // commits, a branch gives "3 local only", a detached HEAD "not on any remote, 3 local only".
    const auto localOnly = Positive(localOnlyCommits);
    // The local-only part says it for a branch; a detached HEAD says both.
    if (offRemote && !(localOnly && !isDetached)) {
      parts.push_back("not on any remote");
    }
    if (localOnly) parts.push_back(fmt::format("{} local only", *localOnly));
    if (auto n = Positive(stashes)) {
      parts.push_back(fmt::format("{} {}", *n, *n == 1 ? "stash" : "stashes"));
    }
    if (auto n = Positive(linkedWorktrees)) {
      parts.push_back(
          fmt::format("{} linked {}", *n, *n == 1 ? "worktree" : "worktrees"));
    }
  }
  // Also the result when no fact is known, since absent ones add no part. With dirty 2 and stashes
  // 1 the text is "2 changed, 1 stash".
  if (parts.empty()) return "clean \u2713";
  return fmt::format("{}", fmt::join(parts, ", "));
}

Status Decode(const Json& value, ExplainFacts& out) {
  if (Status s = ExpectObject(value); !s) return s;
  // The temporary Fields lives until the end of the statement, and status() copies the error out
  // of it. Null counts as missing for naive and exclusive, while shared_with then keeps its
  // default.
  return Fields(value)
      .required("naive", out.naive)
      .required("exclusive", out.exclusive)
      .strict("distinct", out.distinct)
      .strict("exclusive_approx", out.exclusiveApprox)
      .strictOr("shared_with", out.sharedWith)
      .strict("git", out.git)
      .strict("processes", out.processes)
      .strict("probes", out.probes)
      .status();
}

Status Decode(const Json& value, ExplainFacts::Place& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("path", out.path)
      .required("bytes", out.bytes)
      .strict("refs", out.refs)
      .strict("direct", out.direct)
      .status();
}

Status Decode(const Json& value, ExplainFacts::Git& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .strict("branch", out.branch)
      .strict("detached", out.detached)
      .strict("dirty", out.dirty)
      .strict("untracked", out.untracked)
      .strict("ahead", out.ahead)
      .strict("on_remote", out.onRemote)
      .strict("linked_worktree", out.linkedWorktree)
      .strict("local_only_commits", out.localOnlyCommits)
      .strict("stashes", out.stashes)
      .strict("linked_worktrees", out.linkedWorktrees)
      .status();
}

Status Decode(const Json& value, ExplainFacts::Probe& out) {
  if (Status s = ExpectObject(value); !s) return s;
  // An empty object decodes and sets neither field; a value of the wrong type fails the probe.
  return Fields(value)
      .strict("skipped", out.skipped)
      .strict("timed_out", out.timedOut)
      .status();
}

}  // namespace brevane::kit
