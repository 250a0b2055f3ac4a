/*
 * Gathers what git knows about a folder, and words the reasons and process counts that go with it.
 * GitFacts runs a series of git commands under one context and fills a Git, using CountStatus for
 * the status output and Count for single numbers; to_json writes the result with null for whatever
 * could not be determined. The branch and status are required, while later commands may fail
 * without losing the rest. An ended context is an error throughout, so a partial answer is not
 * mistaken for a full one. skipFS and ProcessSummary work without git.
 */
#include "report/git.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <map>

#include "agent/paths.h"
#include "cli/text.h"
#include "protect/guarded.h"
#include "protect/tables.h"
#include "report/git_child.h"

namespace brevane::report {
namespace {

// The whole trimmed text has to be a number: "12\n" gives 12, while "", "12x" and a value too
// large for 64 bits give nothing.
std::optional<std::int64_t> Count(std::string_view text) {
  text = cli::TrimSpace(text);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return n;
}

// Unknown becomes null, which keeps it apart from a counted 0.
template <class T>
nlohmann::ordered_json Optional(const std::optional<T>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

// Tells a cancelled or expired context from a command that git itself refused; only the former has
// to stop GitFacts at the optional steps.
bool Ended(const Result<std::string>& r) {
  return !r && bvx::IsContextError(r.error());
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const Git& g) {
  out = nlohmann::ordered_json::object();
  out["branch"] = g.Branch;
  out["detached"] = g.Detached;
  out["dirty"] = g.Dirty;
  out["untracked"] = g.Untracked;
  out["ahead"] = Optional(g.Ahead);
  out["on_remote"] = Optional(g.OnRemote);
  out["linked_worktree"] = g.LinkedWorktree;
  out["local_only_commits"] = Optional(g.LocalOnly);
  out["stashes"] = Optional(g.Stashes);
  out["linked_worktrees"] = Optional(g.Worktrees);
}

void CountStatus(std::string_view porcelain, Git& g) {
  while (porcelain.ends_with('\0')) porcelain.remove_suffix(1);
  bool skip_next = false;
  while (!porcelain.empty() || skip_next) {
    std::size_t end = porcelain.find('\0');
    if (end == std::string_view::npos) end = porcelain.size();
    std::string_view field = porcelain.substr(0, end);
    // Has to be worked out before remove_prefix shortens the view that end refers to.
    const bool last = end >= porcelain.size();
    porcelain.remove_prefix(std::min(porcelain.size(), end + 1));
    if (skip_next) {
      skip_next = false;
    } else if (field.size() > 2) {
      if (field.starts_with("??")) {
        ++g.Untracked;
      } else {
        ++g.Dirty;
        skip_next = field[0] == 'R' || field[0] == 'C';
      }
    }
    if (last) break;
  }
}

Result<Git> GitFacts(const bvx::Context& ctx, const std::string& folder) {
  if (auto s = ctx.Err(); !s) return std::unexpected(s.error());
  Git g;
  struct stat st;
  // A linked worktree has a regular .git file where a main one has a directory. lstat does not
  // follow links, so a symlink named .git does not count, and neither does a missing one.
  g.LinkedWorktree =
      ::lstat((folder + "/.git").c_str(), &st) == 0 && S_ISREG(st.st_mode);

  // One read of the filter names serves every command below.
  auto neutral = neutralFilters(ctx, folder);
  if (!neutral) return std::unexpected(neutral.error());
  auto git = [&](std::vector<std::string> args) {
    return runGitWith(ctx, folder, *neutral, args);
  };

  // With -q this fails quietly on a detached HEAD; the short commit hash then stands in for the
  // branch name.
  auto branch = git({"symbolic-ref", "--short", "-q", "HEAD"});
  if (branch) {
    g.Branch = std::string(cli::TrimSpace(*branch));
  } else {
    if (Ended(branch)) return std::unexpected(branch.error());
    auto commit = git({"rev-parse", "--short", "HEAD"});
    if (!commit) return std::unexpected(commit.error());
    g.Branch = std::string(cli::TrimSpace(*commit));
    g.Detached = true;
  }

  auto status =
      git({"status", "--porcelain=v1", "-z", "--untracked-files=normal"});
  if (!status) return std::unexpected(status.error());
  CountStatus(*status, g);

  // Fails when the branch has no upstream. Ahead then stays unset and is written as null, not as
  // 0.
  auto ahead = git({"rev-list", "--count", "@{u}..HEAD"});
  if (ahead) {
    g.Ahead = Count(*ahead);
  } else if (Ended(ahead)) {
    return std::unexpected(ahead.error());
  }

  // One matching ref is enough to answer yes, so git may stop at the first.
  auto remote = git({"for-each-ref", "--contains", "HEAD", "refs/remotes",
                     "--count=1", "--format=%(refname)"});
  if (remote) {
    g.OnRemote = !cli::TrimSpace(*remote).empty();
  } else if (Ended(remote)) {
    return std::unexpected(remote.error());
  }

  // The facts below belong to the repository that linked worktrees share, not to this folder, so
  // they stay null here.
  if (g.LinkedWorktree) return g;

  if (auto local = git({"rev-list", "--count", "--branches", "--tags", "--not",
                        "--remotes"})) {
    g.LocalOnly = Count(*local);
  }
  if (auto stash = git({"stash", "list", "--format=%gd"})) {
    g.Stashes = std::ranges::count(*stash, '\n');
  }
  if (auto trees = git({"worktree", "list", "--porcelain"})) {
    std::int64_t n = 0;
    for (std::size_t pos = 0;
         (pos = trees->find("worktree ", pos)) != std::string::npos; ++pos) {
      ++n;
    }
    // Git lists the main worktree too, so three entries mean two linked ones.
    g.Worktrees = std::max<std::int64_t>(n - 1, 0);
  }
  // The three commands above ignore their errors, so a deadline that passed during them is caught
  // only here.
  if (auto s = ctx.Err(); !s) return std::unexpected(s.error());
  return g;
}

// When the home folder cannot be found, only the cloud storage names are tested.
std::string skipFS(std::string_view path) {
  auto home = agent::HomeDir();
  return skipFS(path, home ? std::string_view(*home) : std::string_view());
}

// Returns the reason to skip the path, or an empty string if no rule matches. Cloud names match as
// whole path components anywhere in the path; the guarded folders match only directly under home,
// themselves or anything below them.
std::string skipFS(std::string_view path, std::string_view home) {
  for (std::string_view c : protect::kCloud) {
    const std::string needle = fmt::format("/{}", c);
    if (path.find(needle + "/") != std::string_view::npos ||
        path.ends_with(needle)) {
      return "cloud storage (" + std::string(c) + ")";
    }
  }
  if (!home.empty()) {
    auto check = [&](std::string_view r) {
      const std::string p = std::string(home) + "/" + std::string(r);
      return path == p || path.starts_with(p + "/");
    };
    const protect::GuardedTables guarded = protect::Guarded();
    for (std::string_view r : guarded.TCC) {
      if (check(r)) return "privacy-protected folder (" + std::string(r) + ")";
    }
    for (std::string_view r : guarded.Vault) {
      if (check(r)) return "privacy-protected folder (" + std::string(r) + ")";
    }
  }
  return "";
}

// The map orders names alphabetically and the stable sort keeps that order among equal counts.
// Three node, one vim and one bash give "5 (node ×3, bash, vim)". At most five names are shown,
// but the number counts every process.
std::string ProcessSummary(std::span<const bridge::Process> processes) {
  if (processes.empty()) return "processes working inside: none";
  std::map<std::string, int> counts;
  for (const bridge::Process& p : processes) ++counts[p.Name];
  std::vector<std::pair<std::string, int>> names(counts.begin(), counts.end());
  std::ranges::stable_sort(
      names, [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < 5; ++i) {
    if (i > 0) list += ", ";
    list += names[i].first;
    if (names[i].second > 1) {
      list += " \u00d7" + std::to_string(names[i].second);
    }
  }
  if (names.size() > 5) list += ", \u2026";
  return "processes working inside: " + std::to_string(processes.size()) +
         " (" + list + ")";
}

}  // namespace brevane::report
