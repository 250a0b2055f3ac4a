/*
 * Turns the figures and probe results for one folder into a single English sentence. ProbeSafety
 * fills a Safety record, using CopyGit when git facts could be read. Verdict then writes the size
 * part, the sharing part and what deleting frees, and appends the text of Safety::clause, which is
 * itself built on risks. Unknown facts travel as empty optionals or false flags, so that the text
 * can list them as not checked instead of reporting them as zero.
 */
#include "report/verdict.h"

#include <fmt/format.h>

#include <algorithm>

#include "bridge/file_system.h"
#include "bvx/format.h"
#include "cli/names.h"
#include "report/git.h"
#include "report/texts.h"

namespace brevane::report {
namespace {

// Only exactly 1 takes the singular; 0 would read as plural.
std::string CountedText(std::int64_t n, std::string_view one,
                        std::string_view many) {
  if (n == 1) return "1 " + std::string(one);
  return std::to_string(n) + " " + std::string(many);
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

bool Positive(const std::optional<std::int64_t>& v) { return v && *v > 0; }

}  // namespace

// The order of the checks is the order of the texts in the sentence. A count that is unknown adds
// no risk here; clause is where most unknowns are named.
std::vector<std::string> Safety::risks() const {
  std::vector<std::string> out;
  if (GitKnown && Changed > 0) {
    out.push_back(CountedText(Changed, "changed file", "changed files"));
  }
  if (GitKnown && Untracked > 0) {
    out.push_back(
        CountedText(Untracked, "untracked entry", "untracked entries"));
  }
  // For a linked worktree, commits, stashes and worktrees are not counted as risks of this folder;
  // clause says instead that its commits live in the main repository.
  if (GitKnown && !Linked) {
    if (Positive(Unpushed)) {
      out.push_back(
          CountedText(*Unpushed, "unpushed commit", "unpushed commits"));
    }
    // On a branch, a positive LocalOnly already covers HEAD's commits, so the general text would
    // repeat it. With a detached HEAD both are reported. An unset OnRemote is no risk.
    if (OnRemote && !*OnRemote && !(Positive(LocalOnly) && !Detached)) {
      out.emplace_back("commits not on any remote");
    }
    if (Positive(LocalOnly)) {
      out.push_back(CountedText(
          *LocalOnly, "commit on local branches or tags not on any remote",
          "commits on local branches or tags not on any remote"));
    }
    if (Positive(Stashes)) {
      out.push_back(CountedText(*Stashes, "stash", "stashes"));
    }
    if (Positive(Worktrees)) {
      out.push_back(CountedText(*Worktrees,
                                "linked worktree uses its object store",
                                "linked worktrees use its object store"));
    }
  }
  if (ProcsKnown && Processes > 0) {
    out.push_back(CountedText(Processes, "process working inside",
                              "processes working inside"));
  }
  return out;
}

// Stricter than an empty risk list: a probe that timed out has no risks either, but its GitSkipped
// differs from kNotARepository, so it returns false.
bool Safety::Clean() const {
  return Probed && ProcsKnown && (GitKnown || GitSkipped == kNotARepository) &&
         risks().empty();
}

// Either the risks or the claims of what was found absent come first, never both. The notes on
// linked worktrees and skipped checks follow in both cases. A default record gives an empty
// string, which Verdict leaves out.
std::string Safety::clause() const {
  std::vector<std::string> parts;
  const std::vector<std::string> r = risks();
  if (!r.empty()) {
    parts.push_back("not safe to delete as-is: " + Join(r, ", "));
  } else {
    std::vector<std::string> claims;
    const std::vector<std::string> always{"ignored files",
                                          "nested repositories", "submodules"};
    if (GitKnown && Linked) {
      claims.push_back(
          "no uncommitted work (not checked: " + Join(always, ", ") + ")");
    } else if (GitKnown) {
      // Facts that were not established go ahead of the three that are never checked, so one
      // bracket holds both kinds.
      std::vector<std::string> unknown;
      if (!OnRemote) unknown.emplace_back("pushes");
      if (!LocalOnly) unknown.emplace_back("other branches");
      if (!Stashes) unknown.emplace_back("stashes");
      if (!Worktrees) unknown.emplace_back("linked worktrees");
      const bool all_known = unknown.empty();
      unknown.insert(unknown.end(), always.begin(), always.end());
      const std::string tail = " (not checked: " + Join(unknown, ", ") + ")";
      if (all_known) {
        claims.push_back(
            "no uncommitted or unpushed work, no stashes, no linked "
            "worktrees" +
            tail);
      } else if (OnRemote) {
        // OnRemote must be true here: false would have put a text in the risk list, either its own
        // or the one for LocalOnly.
        claims.push_back("no uncommitted work, HEAD's branch pushed" + tail);
      } else {
        claims.push_back("no uncommitted work" + tail);
      }
    }
    if (ProcsKnown) claims.emplace_back("no process working inside");
    if (!claims.empty()) parts.push_back(Join(claims, ", "));
  }
  if (GitKnown && Linked) {
    std::string part = "its commits live in the main repository's object store";
    // This is where a linked worktree's unpushed branch is told, since risks passes over it.
    // Without a branch name or with a detached HEAD there is nothing to name.
    if (OnRemote && !*OnRemote && !Branch.empty() && !Detached) {
      part += " (branch " + cli::displayName(Branch) + " not on any remote)";
    }
    parts.push_back(std::move(part));
  }
  if (!GitSkipped.empty()) {
    parts.push_back(GitSkipped == kNotARepository
                        ? "git not checked (not a repository root; nested "
                          "repos not checked)"
                        : "git not checked (" + GitSkipped + ")");
  }
  // Needs Probed, so a record that no probe filled stays silent instead of listing gaps.
  if (Probed && !ProcsKnown) parts.emplace_back("processes not checked");
  return Join(parts, "; ");
}

std::string Verdict(const VerdictInput& in) {
  auto H = [&](std::uint64_t b) {
    return in.Units == 1 ? HumanDecimal(b) : Human(b);
  };
  // A path as every other engine text shows a name: quoted when it holds
  // control characters or bytes that are not UTF-8.
  auto T = [&](const std::string& p) {
    // The slash keeps a sibling out: with Home /a, /a/b becomes ~/b but /ab stays whole.
    // Shortening comes before displayName so that any quotes enclose the tilde too.
    if (!in.Home.empty() && (p == in.Home || p.starts_with(in.Home + "/"))) {
      return cli::displayName(fmt::format("~{}", p.substr(in.Home.size())));
    }
    return cli::displayName(p);
  };
  const std::string at_least = in.Incomplete ? "at least " : "";
  std::string s;
  const std::uint64_t distinct = in.Exclusive + in.SharedElsewhere;
  // The short form in the else branch is for a folder whose references are all counted once, with
  // nothing shared and a finished search. Any other case needs the distinct size: 1024 exclusive
  // plus 1024 shared gives 2048, shown beside a naive 4096.
  if (in.Attributed != in.Naive || in.SharedElsewhere != 0 || in.Incomplete) {
    s += fmt::format("References {}{} of distinct blocks", at_least,
                     H(distinct));
    if (distinct != in.Naive) {
      s += fmt::format(" ({} counting every reference, as du does)",
                       H(in.Naive));
    }
    if (in.SharedElsewhere != 0) {
      s += fmt::format("; {}{} of those blocks are also referenced elsewhere",
                       at_least, H(in.SharedElsewhere));
      if (!in.SharedWith.empty()) {
        const SharedPlace& first = in.SharedWith.front();
        s += fmt::format(": {} by {}", H(first.Bytes), T(first.Path));
        if (first.Direct) s += " (its own files)";
        if (in.SharedWith.size() >= 2) {
          // The list holds the largest places only; the count has them all.
          const std::size_t more =
              std::max<std::size_t>(in.SharedWith.size(), in.SharedPlaces) - 1;
          s += fmt::format(" (+{} more {})", more,
                           more == 1 ? "place" : "places");
        }
        if (in.Incomplete) s += " (search incomplete)";
      }
    } else if (in.Incomplete) {
      s += in.SharedUnreadable
               ? "; where its shared blocks live could not be read"
               : "; where its shared blocks live was not determined in time";
    } else {
      // Reached when blocks are referenced repeatedly inside the folder but nowhere else.
      s += "; none of them is referenced elsewhere";
    }
  } else {
    s += fmt::format(
        "{} on disk, {}", H(in.Attributed),
        in.Approx ? "none of it fully shared" : "none of it shared");
  }
  if (in.Approx) {
    s += fmt::format(
        "; deleting {} frees about {} (approximate: it holds partial clones, "
        "or clones whose other copies may lie outside the index)",
        T(in.Path), H(in.Exclusive));
  } else {
    s += fmt::format("; deleting {} frees \u2248 {}", T(in.Path),
                     H(in.Exclusive));
  }
  if (std::string c = in.Safety.clause(); !c.empty()) s += "; " + c;
  s += ". Within the indexed scope";
  // Only a file system that keeps snapshots can hold deleted blocks back.
  if (bridge::KeepsSnapshots(in.FsType)) {
    s += fmt::format(", ignoring {} snapshots", in.FsType);
    if (in.Snapshots > 0) {
      s += fmt::format(
          " (blocks held by {} snapshots are freed only when those "
          "snapshots are deleted)",
          in.Snapshots);
    }
  }
  s += ".";
  return s;
}

// Copies the optionals as they are, so a fact unknown to git stays unknown. GitKnown must be set,
// as risks and clause ignore these fields without it.
void CopyGit(const Git& g, Safety& s) {
  s.GitKnown = true;
  s.Changed = g.Dirty;
  s.Untracked = g.Untracked;
  s.Unpushed = g.Ahead;
  s.OnRemote = g.OnRemote;
  s.Linked = g.LinkedWorktree;
  s.Branch = g.Branch;
  s.Detached = g.Detached;
  s.LocalOnly = g.LocalOnly;
  s.Stashes = g.Stashes;
  s.Worktrees = g.Worktrees;
}

Safety ProbeSafety(const bvx::Context& ctx, const std::string& folder,
                   std::uint64_t flags,
                   std::span<const bridge::Process> processes, bool known) {
  Safety s;
  s.Probed = true;
  s.ProcsKnown = known;
  for (const bridge::Process& p : processes) {
    // The root needs its own test, because adding a slash would give "//", which ordinary paths do
    // not start with. Elsewhere the slash keeps /a/bc from counting as inside /a/b.
    const bool inside =
        folder == "/" ? (!p.Cwd.empty() && p.Cwd.starts_with("/"))
                      : (p.Cwd == folder || p.Cwd.starts_with(folder + "/"));
    if (inside) ++s.Processes;
  }
  // Asked before GitFacts, so a folder with a reason to skip gets no git call even when its flags
  // mark a repository.
  if (std::string why = skipFS(folder); !why.empty()) {
    s.GitSkipped = why;
  } else if (flags & (bvx::kFlagGitFile | bvx::kFlagGitDir)) {
    auto g = GitFacts(ctx, folder);
    if (g) {
      CopyGit(*g, s);
    } else {
      s.GitSkipped = bvx::IsContextError(g.error()) ? "timed out" : "failed";
    }
  } else {
    s.GitSkipped = kNotARepository;
  }
  return s;
}

}  // namespace brevane::report
