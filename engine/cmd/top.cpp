/*
 * Ranks directories of the indexed roots by a size metric, and hands over to the disk view for "/"
 * and to runTopGrowth for --by growth. runTop parses the flags, picks the index covering --root or
 * else opens the outer indexes, and fills one JSON document along with the list of entries. Either
 * the document or a text table is then printed. The age check comes after printing on both the
 * ranking and the growth path, so a stale index still yields its output before the error.
 * runTopGrowth works from the store's list of entries and reshapes the growth document into a top
 * document.
 */
#include "cmd/top.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

#include "agent/config.h"
#include "cli/clock.h"
#include "cli/flags.h"
#include "cli/json.h"
#include "cli/output.h"
#include "cli/sizes.h"
#include "cmd/disk_view.h"
#include "covering/indexes.h"
#include "covering/lookup.h"
#include "covering/no_index_doc.h"
#include "report/growth_doc.h"
#include "report/growth_report.h"
#include "report/growth_text.h"
#include "report/top.h"
#include "report/top_doc.h"
#include "store/canonical.h"
#include "store/store.h"

namespace brevane::cmd {

namespace {

constexpr char kTopUsage[] =
    "usage: brevane top [/] [--root R] [--n N] [--min SIZE] [--by "
    "exclusive|attributed|naive|growth] [--base 24h] [--json]";

// Keeps the message and sets exit status 2, so that a bad flag, metric, size or root ends as a
// usage mistake.
Error TopUsage(Error e) { return Error::Exit(2, std::move(e)); }

}  // namespace

Status runTop(Args args) {
  std::string root;
  int n = 30;
  std::string min_text;
  std::string by;
  std::string base_text;
  bool json = false;
  std::chrono::nanoseconds max_age{};
  cli::FlagSet flags("top");
  flags.String(&root, "root", "",
               "rank below this directory (default: all indexed roots)");
  flags.Int(&n, "n", 30, "entries");
  flags.String(&min_text, "min", "1GiB", "smallest entry");
  flags.String(&by, "by", "exclusive",
               "exclusive (what deleting frees), attributed, naive or growth");
  flags.String(&base_text, "base", "24h",
               "with --by growth: 1h, 24h, 7d or a duration");
  flags.Bool(&json, "json", false, "JSON output");
  flags.Duration(&max_age, "max-age", {}, "exit 4 if an index used is older");
  if (Status st = flags.Parse(args); !st) return Fail(TopUsage(st.error()));
  std::vector<std::string> rest(flags.Args().begin(), flags.Args().end());
  bool whole_drive = root == "/";
  // Where parsing stopped at a leading "/", the flags behind it are still unread, so a second pass
  // parses them into the same variables. For `top / --json`, rest is {"/", "--json"}, after
  // becomes {"--json"} and json turns true. What that pass leaves over replaces rest, so a second
  // path is refused below.
  if (!rest.empty() && rest.front() == "/") {
    std::vector<std::string> after(rest.begin() + 1, rest.end());
    if (Status st = flags.Parse(after); !st) return Fail(TopUsage(st.error()));
    rest.assign(flags.Args().begin(), flags.Args().end());
    whole_drive = true;
  }
  if (!rest.empty() || n < 1) return Fail(TopUsage(Error(kTopUsage)));
  // The disk view is chosen ahead of growth, so "/" together with --by growth shows the drive.
  if (whole_drive) return runDiskView(1, json);
  // Growth branches off before the metric and --min are parsed, so neither is checked on that
  // path.
  if (by == "growth") return runTopGrowth(root, base_text, json, max_age);

  auto metric = report::ParseMetric(by);
  if (!metric) return Fail(TopUsage(metric.error()));
  auto min = cli::parseSize(min_text);
  if (!min) return Fail(TopUsage(min.error()));
  auto st = store::Store::Default();
  if (!st) return std::unexpected(st.error());
  // One reading of the clock serves both the index details in the document and the age check at
  // the end, so the two cannot disagree.
  const cli::Time now = cli::clockNow();

  nlohmann::json doc = nlohmann::json::object();
  doc["schema"] = "brevane.top/1";
  doc["by"] = std::string(report::String(*metric));
  doc["min"] = *min;
  doc["min_h"] = cli::human(*min);

  // roots is what gets ranked, infos describes the indexes used, and created keeps their times for
  // the age check.
  std::vector<report::Root> roots;
  std::vector<cli::Time> created;
  nlohmann::json infos = nlohmann::json::array();
  // Whichever way the indexes were opened, they close on every way out.
  std::optional<covering::IndexAt> at;
  // Holds a reference to at and is declared after it, so it is destroyed first, while the index is
  // still there to be closed. Without --root, at stays empty and nothing is done here.
  struct Closer {
    std::optional<covering::IndexAt>& at;
    ~Closer() {
      if (at) (void)at->index.Close();
    }
  } closer{at};
  // Lives at function scope because roots taken from it are still used after the branch that fills
  // it.
  covering::Indexes all;
  if (!root.empty()) {
    auto canonical = store::Canonical(root);
    if (!canonical) return Fail(TopUsage(canonical.error()));
    doc["path"] = *canonical;
    auto found = covering::coveringIndex(st->Base, *canonical);
    if (!found) return Fail(covering::noIndexDoc(doc, json, found.error()));
    // The index has to be in its final place before the next line takes its address; a pointer
    // into found would refer to the moved-from object.
    at = std::move(*found);
    roots.push_back({&at->index, *canonical, at->node});
    infos.push_back(covering::indexInfo(at->index, now, at->entry));
    created.push_back(at->entry.Created);
  } else {
    auto opened = covering::openIndexes(st->Base);
    if (!opened) return std::unexpected(opened.error());
    all = std::move(*opened);
    if (all.Outer.empty()) return Fail(covering::noIndexesDoc(doc, json));
    // The merged roots are what gets ranked, while the outer ones only describe the indexes.
    // OuterRoots and Outer are read with the same i and so must stay in step.
    roots = all.MergedRoots;
    for (std::size_t i = 0; i < all.Outer.size(); ++i) {
      infos.push_back(
          covering::indexInfo(*all.OuterRoots[i].Index, now, all.Outer[i]));
      created.push_back(all.Outer[i].Created);
    }
  }
  doc["indexes"] = std::move(infos);

  auto entries = report::Top(roots, *metric, n, *min);
  if (!entries) return std::unexpected(entries.error());
  nlohmann::json list = nlohmann::json::array();
  for (const report::TopEntry& e : *entries) {
    list.push_back(report::topEntryJSON(e, roots));
  }
  doc["entries"] = std::move(list);

  Status printed;
  if (json) {
    printed = cli::printJSON(doc);
  } else {
    std::string text =
        fmt::format("Largest non-overlapping directories by {} (\u2265 {}):\n",
                    report::String(*metric), cli::human(*min));
    text += fmt::format("{:>12} {:>12} {:>12}  {}\n", "exclusive", "attributed",
                        "naive", "path");
    for (const report::TopEntry& e : *entries) {
      text += fmt::format("{:>12} {:>12} {:>12}  {}\n", cli::human(e.Exclusive),
                          cli::human(e.Attributed), cli::human(e.Naive),
                          report::topLabel(e));
    }
    printed = cli::WriteText(stdout, text);
  }
  if (!printed) return printed;
  // The first index that fails the check decides the result; the later ones are not looked at.
  for (cli::Time c : created) {
    if (Status s = covering::checkMaxAge(max_age, c, now); !s) return s;
  }
  return {};
}

// An empty root leaves path empty, which the document shows as null. The base is passed on both
// parsed and as typed.
Status runTopGrowth(const std::string& root, const std::string& base_text,
                    bool json, std::chrono::nanoseconds max_age) {
  auto base = report::parseBase(base_text);
  if (!base) return std::unexpected(base.error());
  std::string path;
  if (!root.empty()) {
    auto canonical = store::Canonical(root);
    if (!canonical) return Fail(TopUsage(canonical.error()));
    path = *canonical;
  }
  auto store_dir = agent::Dir();
  if (!store_dir) return std::unexpected(store_dir.error());
  auto now = cli::clock();
  if (!now) return std::unexpected(now.error());
  store::Store st{*store_dir + "/index"};
  auto entries = st.List();
  if (!entries) {
    // A store without an index counts as an empty list here, so the report is still computed and
    // printed; other errors end the command.
    if (!entries.error().Is(store::ErrNoIndex())) {
      return std::unexpected(entries.error());
    }
    entries = std::vector<store::Entry>{};
  }
  const std::string uuid = report::cachedDataUUID(*store_dir);
  report::GrowthReport r = report::computeGrowth(*store_dir, *entries, uuid,
                                                 path, base_text, *base, *now);
  nlohmann::json g = report::growthDoc(*now, r);

  nlohmann::json doc = nlohmann::json::object();
  doc["schema"] = "brevane.top/1";
  doc["by"] = "growth";
  doc["path"] = path.empty() ? nlohmann::json(nullptr) : nlohmann::json(path);
  // A key that the growth document lacks is written as null, so readers find the same keys in
  // every top document for growth.
  for (const char* key : {"base", "base_s", "roots", "roots_without_base",
                          "total_growth", "total_growth_h"}) {
    doc[key] = g.contains(key) ? g[key] : nlohmann::json(nullptr);
  }
  // The culprits appear under the name that the ranking document uses for its list.
  doc["entries"] = g["culprits"];
  cli::withTime(doc, "generated_at", *now, *now);

  Status printed =
      json ? cli::printJSON(doc)
           : cli::WriteText(
                 stdout,
                 fmt::format("{}\n",
                             fmt::join(report::growthLines(*now, r), "\n")));
  if (!printed) return printed;
  // The document or text is already out by now; exit status 3 tells a script that there was
  // nothing to compare.
  if (r.Roots.empty()) {
    return Fail(Error::Exit(
        3, Error("no growth history yet: needs two saved scans of an indexed "
                 "root")));
  }
  for (const report::RootGrowth& rg : r.Roots) {
    if (Status s = covering::checkMaxAge(max_age, rg.Now.Created, *now); !s)
      return s;
  }
  return {};
}

}  // namespace brevane::cmd
