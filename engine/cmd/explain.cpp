/*
 * Explains why a folder of a saved index is as big as it is, as text or JSON. runExplain resolves
 * the path, opens the index covering it and passes both to report::Explain; that one result feeds
 * Text for people, or Fill and then Ordered for JSON. The index is closed on the way out of
 * runExplain. Output is written before an unreadable folder record or an index older than
 * --max-age becomes a failing status, so callers still receive the document in those cases.
 */
#include "cmd/explain.h"

#include <fmt/format.h>

#include "agent/config.h"
#include "bridge/file_system.h"
#include "cli/clock.h"
#include "cli/flags.h"
#include "cli/json.h"
#include "cli/names.h"
#include "cli/output.h"
#include "cli/sizes.h"
#include "cmd/path_args.h"
#include "covering/indexes.h"
#include "covering/lookup.h"
#include "covering/no_index_doc.h"
#include "files/temp_file.h"
#include "report/du.h"
#include "report/explain.h"
#include "store/store.h"

namespace brevane::cmd {
namespace {

// Stores a size twice: the exact number under key and a readable text under key plus "_h". With
// key "naive" and 1536 bytes the document gets naive 1536 and naive_h "1.5 KiB".
void Sized(nlohmann::json& doc, const std::string& key, std::uint64_t bytes) {
  doc[key] = bytes;
  doc[key + "_h"] = cli::human(bytes);
}

// An empty optional becomes null instead of a missing key or a zero, so a reader can tell "not
// known" from "none": a stash count of 0 prints 0, an unset one prints null.
template <class T>
nlohmann::json Optional(const std::optional<T>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json SafetyDoc(const report::Safety& s) {
  nlohmann::json out;
  out["git_known"] = s.GitKnown;
  out["git_skipped"] = s.GitSkipped.empty() ? nlohmann::json(nullptr)
                                            : nlohmann::json(s.GitSkipped);
  out["changed"] = s.Changed;
  out["untracked"] = s.Untracked;
  out["unpushed"] = Optional(s.Unpushed);
  out["on_remote"] = Optional(s.OnRemote);
  out["linked_worktree"] = s.Linked;
  out["local_only_commits"] = Optional(s.LocalOnly);
  out["stashes"] = Optional(s.Stashes);
  out["linked_worktrees"] = Optional(s.Worktrees);
  out["processes_known"] = s.ProcsKnown;
  out["processes"] = s.Processes;
  return out;
}

// root is the root of the covering index, not the explained folder, and is needed only for the
// wording of approx_reason.
void Fill(nlohmann::json& doc, const report::ExplainResult& r,
          const std::string& root) {
  Sized(doc, "attributed", r.Attributed);
  Sized(doc, "naive", r.Naive);
  Sized(doc, "exclusive", r.Exclusive);
  Sized(doc, "freeable", r.Exclusive);
  // Exclusive and shared-elsewhere bytes add up without double counting: 300 exclusive and 200
  // shared elsewhere give 500 distinct.
  Sized(doc, "distinct", r.Exclusive + r.SharedElsewhere);
  Sized(doc, "shared_elsewhere", r.SharedElsewhere);
  doc["shared_elsewhere_objects"] = r.SharedElsewhereObjects;
  doc["shared_elsewhere_lower_bound"] = r.SharedIncomplete();
  doc["exclusive_approx"] = r.Approx;
  // Present only when exclusive_approx is true, so readers must treat this key as optional.
  if (r.Approx) doc["approx_reason"] = report::approxReason(root);
  doc["files"] = r.Files;
  doc["dirs"] = r.Dirs;
  nlohmann::json shared = nlohmann::json::array();
  for (const report::SharedPlace& p : r.SharedWith) {
    nlohmann::json place;
    // A name that is not valid UTF-8 cannot be a JSON string; encodeName gives it a form that
    // keeps its bytes.
    place["path"] = cli::encodeName(p.Path);
    place["direct"] = p.Direct;
    place["refs"] = p.Refs;
    Sized(place, "bytes", p.Bytes);
    shared.push_back(std::move(place));
  }
  doc["shared_with"] = std::move(shared);
  // Taken from the result's own counter, not from the size of shared_with, because that list holds
  // just the largest places.
  doc["shared_with_count"] = r.SharedPlaces;
  nlohmann::json largest = nlohmann::json::array();
  for (const report::Row& row : r.Rows) largest.push_back(report::duRow(row));
  doc["largest"] = std::move(largest);
  // The null holds the key's sorted place. Ordered overwrites it there; without it the key would
  // be appended after the last one.
  doc["git"] = nullptr;  // a record: filled in by Ordered
  nlohmann::json procs = nlohmann::json::array();
  for (const bridge::Process& p : r.Processes) {
    nlohmann::json one;
    one["pid"] = p.PID;
    one["name"] = p.Name;
    procs.push_back(std::move(one));
  }
  doc["processes"] = std::move(procs);
  doc["safety"] = SafetyDoc(r.Safety());
  doc["probes"] = nullptr;  // records: filled in by Ordered
  doc["verdict"] = r.Verdict;
}

// The document with its keys in byte order and the git facts and probe
// entries in their field order.
nlohmann::ordered_json Ordered(const nlohmann::json& doc,
                               const report::ExplainResult& r) {
  // The source document keeps its keys sorted and ordered_json keeps insertion order, so this copy
  // starts out sorted. Assigning to a key that exists replaces the value without moving it.
  nlohmann::ordered_json out(doc);
  out["git"] = report::gitJSON(r);
  out["probes"] = report::probesJSON(r);
  return out;
}

// Puts the verdict first, then the sizes, sharing places, largest rows, git state and processes,
// and ends with the probes that had trouble.
std::string Text(const report::ExplainResult& r) {
  std::string t = r.Verdict + "\n";
  t += fmt::format("{} attributed, {} naive, {} exclusive; {} files, {} dirs\n",
                   cli::human(r.Attributed), cli::human(r.Naive),
                   cli::human(r.Exclusive), r.Files, r.Dirs);
  for (const report::SharedPlace& p : r.SharedWith) {
    t += fmt::format(
        "  shared with {}{}: {} ({} refs)\n", cli::displayName(p.Path),
        p.Direct ? " (its own files)" : "", cli::human(p.Bytes), p.Refs);
  }
  for (const report::Row& row : r.Rows) {
    t += fmt::format("  {:>10}  {}\n", cli::human(row.Alloc),
                     report::rowLabel(row));
  }
  if (r.Git) {
    const report::Git& g = *r.Git;
    t += fmt::format(
        "  git: {}, {} changed, {} untracked, {}, linked worktree {}\n",
        cli::displayName(g.Branch), g.Dirty, g.Untracked,
        g.Ahead ? fmt::format("{} ahead of upstream", *g.Ahead) : "no upstream",
        g.LinkedWorktree ? "true" : "false");
  }
  t += "  " + report::ProcessSummary(r.Processes) + "\n";
  for (const auto& [name, p] : r.Probes) {
    // Probes that finished in time without an error are left out, so a smooth run adds no probe
    // lines.
    if (!p.timed_out && p.error.empty()) continue;
    t += fmt::format("  probe {}: timed out {} {}\n", name,
                     p.timed_out ? "true" : "false", p.error);
  }
  return t;
}

}  // namespace

Status runExplain(Args args) {
  bool json = false;
  // The same 1.5 seconds is given to the flag below as its default; change the two together.
  std::chrono::nanoseconds deadline = std::chrono::milliseconds(1500);
  std::chrono::nanoseconds max_age{};
  cli::FlagSet flags("explain");
  flags.Bool(&json, "json", false, "JSON output");
  flags.Duration(&deadline, "deadline", std::chrono::milliseconds(1500),
                 "time limit for the probes (shared-with, git, processes)");
  flags.Duration(&max_age, "max-age", {}, "exit 4 if the index is older");
  auto path = parsePathArgs(flags, args, "explain");
  if (!path) return std::unexpected(path.error());
  auto st = store::Store::Default();
  if (!st) return std::unexpected(st.error());
  auto now = cli::clock();
  if (!now) return std::unexpected(now.error());

  nlohmann::json doc;
  // Schema and path go in before the index lookup because noIndexDoc builds on this document when
  // no index covers the path.
  doc["schema"] = "brevane.explain/1";
  doc["path"] = *path;
  auto at = covering::coveringIndex(st->Base, *path);
  if (!at) return std::unexpected(covering::noIndexDoc(doc, json, at.error()));
  // Closes the index on each return below. It is declared after `at`, so it is destroyed first and
  // the index it refers to still exists when Close runs. The result of Close is dropped, as a
  // destructor cannot return it.
  struct Closer {
    bvx::Index& index;
    ~Closer() { (void)index.Close(); }
  } closer{at->index};

  report::ExplainInput in;
  in.Index = &at->index;
  in.RootPath = at->entry.Root;
  in.Node = at->node;
  in.Path = *path;
  in.Snapshots = report::snapshotCount();
  // When the file system cannot be determined, FsType keeps its default and the explanation goes
  // on.
  if (auto fs = bridge::FileSystemOf(in.Path)) in.FsType = fs->type;
  in.Deadline = deadline;
  bvx::Context ctx;
  const report::ExplainResult r = report::Explain(ctx, in);

  doc["index"] = covering::indexInfo(at->index, *now, at->entry);
  Fill(doc, r, at->entry.Root);
  Status printed =
      json ? cli::printJSON(Ordered(doc, r)) : cli::WriteText(stdout, Text(r));
  if (!printed) return printed;
  // A folder whose record cannot be read has no answer: the document says
  // why, and the exit status must not claim success.
  if (auto bad = r.Probes.find("index"); bad != r.Probes.end()) {
    return Fail("explain " + cli::displayName(*path) + ": " +
                bad->second.error);
  }
  // Checked last, so a stale index changes only the exit status, and an unreadable record takes
  // precedence over staleness.
  return covering::checkMaxAge(max_age, at->entry.Created, *now);
}

}  // namespace brevane::cmd
