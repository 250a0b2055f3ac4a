/*
 * Answers tree requests about a past moment from saved growth summaries instead of an index.
 * treeAt serves one folder and rootAt a whole root; both take the tree from summaryAt, the
 * comparison with an older summary from growthAt and the nested JSON from pastNode. Loaded trees
 * are shared through the server's hist() cache, and a shared pointer keeps one alive after it is
 * evicted. freeAt stands apart and reads free space from the forecast samples.
 */
#include "serve/past.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "cli/names.h"
#include "forecast/samples.h"
#include "growth/store.h"
#include "growth/summary_reader.h"
#include "report/growth_report.h"
#include "serve/stops.h"
#include "serve/tree.h"

namespace brevane::serve {
namespace {

using json = nlohmann::json;

cli::Time PastCreatedOf(const OpenIndex& e) {
  return cli::Time(std::chrono::nanoseconds(e.ix.HeaderMeta().Created));
}

std::string BaseName(const std::string& path) {
  // Without this case the text after the last slash would be empty.
  if (path == "/") return "/";
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const std::size_t slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

// Dropping one trailing slash makes both "/" and an empty dir with a give /a; treeAt relies on the
// empty case.
std::string Join(std::string_view dir, std::string_view name) {
  if (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
  return fmt::format("{}/{}", dir, name);
}

}  // namespace

// Finds the newest summary at or before t and returns its tree, from the cache if it is there.
Result<std::shared_ptr<const PastTree>> summaryAt(Server& s,
                                                  const std::string& root,
                                                  cli::Time t) {
  auto times = growth::List(s.home(), root);
  if (!times) return std::unexpected(times.error());
  // Needs the times in ascending order. With 10, 20 and 30, t = 20 stops at 30 and the one before
  // it, 20, is taken; t = 5 stops at the start, so there is no history yet.
  auto after = std::upper_bound(times->begin(), times->end(), t);
  if (after == times->begin()) {
    return Fail(
        fmt::format("no history of {} at or before {}", root, stopTime(t)));
  }
  const cli::Time found = *(after - 1);
  // The key is the summary's file, not t, so different moments that fall on the same summary share
  // one entry.
  const std::string key = growth::pathFor(s.home(), root, found);
  auto& cache = s.hist();
  if (auto it = cache.find(key); it != cache.end()) {
    it->second.used = s.use();
    return it->second.tree;
  }
  auto summary = growth::Read(key);
  if (!summary) return std::unexpected(summary.error());
  auto tree = growth::Tree::Make(std::move(*summary));
  if (!tree) return std::unexpected(tree.error());
  // Makes room before inserting by dropping the least recently used tree. Callers that still hold
  // it are not affected.
  if (cache.size() >= kPastTrees) {
    auto oldest = std::ranges::min_element(
        cache, {}, [](const auto& kv) { return kv.second.used; });
    cache.erase(oldest);
  }
  auto past = std::make_shared<const PastTree>(PastTree{std::move(*tree)});
  cache[key] = Server::HistEntry{past, s.use()};
  return past;
}

// Prepares the comparison with an older summary. A base that can't be parsed is an error; a valid
// one without a usable summary puts growth_error in the reply and returns null, so the tree is
// still served. An empty base returns null and leaves the reply untouched.
Result<std::shared_ptr<const GrowthLookup>> growthAt(Server& s,
                                                     const std::string& root,
                                                     const PastTree& past,
                                                     const std::string& base,
                                                     json& reply) {
  if (base.empty()) return nullptr;
  if (base == "previous") {
    return Fail(
        "tree: base previous names a saved index, not a stop (use a stop's "
        "at)");
  }
  cli::Time at{};
  if (auto stop = parseAt(base)) {
    at = *stop;
  } else {
    auto d = report::parseBase(base);
    if (!d) return std::unexpected(d.error());
    // A span counts back from when the shown summary was made, not from the time the client asked
    // for.
    at = past.S().Created - *d;
  }
  reply["growth_base"] = nullptr;
  auto picked = growth::At(s.home(), root, at);
  if (!picked) {
    reply["growth_error"] = picked.error().message();
    return nullptr;
  }
  // The base must be strictly older; an equal time would compare the summary with itself.
  if (!(picked->summary.Created < past.S().Created)) {
    reply["growth_error"] = "no summary older than the shown stop";
    return nullptr;
  }
  reply["growth_base"] = json{{"at", stopTime(picked->summary.Created)},
                              {"fallback", picked->fallback}};
  // The lookup is built with a pointer to the shown summary, so the callers hold the tree for as
  // long as they use the lookup.
  return lookupFor(std::move(picked->summary), &past.S(), nullptr);
}

// Builds the JSON of one folder and, down to rings levels, of its children. The budget is shared
// by the whole recursion and spent depth first, so a large child's subtree is paid for before its
// next sibling. It ends at -1 when a node had to be left out.
json pastNode(const PastTree& past, std::uint32_t pos, const std::string& path,
              std::int64_t rings, std::uint64_t min, std::int64_t& budget,
              const GrowthLookup* lookup) {
  const growth::Record& r = past.S().Records[pos];
  json node = json::object();
  node["name"] = cli::encodeName(r.Parent == 0 ? BaseName(r.Name) : r.Name);
  node["kind"] = "dir";
  node["fid"] = r.FileID;
  node["crtime"] = r.CrtimeSec;
  node["alloc"] = r.Alloc;
  node["path"] = cli::encodeName(path);
  if (lookup != nullptr) {
    // Null stays when the lookup has no answer for this folder; without a lookup the key is
    // absent.
    node["growth"] = nullptr;
    if (auto g = lookup->deltaKey(r.FileID, r.CrtimeSec, r.Alloc, r.Unsure)) {
      node["growth"] = g->bytes;
      node["growth_approx"] = g->approx;
      node["growth_unsure"] = g->unsure;
    }
  }
  // At the last ring the children key is left out, which differs from an empty list.
  if (rings <= 0) return node;
  const auto kids = past.view().ChildrenOf(pos);
  std::vector<std::uint32_t> order(kids.begin(), kids.end());
  const auto& recs = past.S().Records;
  // Largest first, so a short budget goes to the biggest folders; names break ties to keep the
  // order stable between replies.
  std::ranges::stable_sort(order, [&](std::uint32_t a, std::uint32_t b) {
    if (recs[a].Alloc != recs[b].Alloc) return recs[a].Alloc > recs[b].Alloc;
    return recs[a].Name < recs[b].Name;
  });
  json children = json::array();
  std::uint64_t listed = 0;
  for (std::uint32_t k : order) {
    const growth::Record& kid = recs[k];
    if (kid.Alloc < min || kid.Alloc == 0) continue;
    // Reached when one more child is due and nothing is left. With a budget of 1 and two children,
    // the first takes it to 0 and the second sets -1; an exact fit stays at 0 and is not
    // truncated.
    if (budget <= 0) {
      budget = -1;
      break;
    }
    --budget;
    children.push_back(pastNode(past, k, Join(path, kid.Name), rings - 1, min,
                                budget, lookup));
    listed += kid.Alloc;
  }
  // Covers what was filtered or cut: 100 bytes with children of 60 and 25 listed leaves 15. The
  // test also keeps the unsigned subtraction from wrapping when the children add up to more than
  // the folder.
  if (listed < r.Alloc) {
    children.push_back(json{{"kind", "rest"},
                            {"name", "smaller items"},
                            {"alloc", r.Alloc - listed}});
  }
  node["children"] = std::move(children);
  return node;
}

// Serves a tree request that carries at. An empty optional means the moment is not before the
// newest index was created, so history does not answer it.
Result<std::optional<json>> treeAt(Server& s, const Request& req) {
  auto at = parseAt(req.at);
  if (!at) return std::unexpected(at.error());
  if (!req.h.empty() || !req.index.empty() || !req.base_index.empty() ||
      req.generation) {
    return Fail(
        "tree: at takes root and path (no h, index, base_index or "
        "generation)");
  }
  if (req.root.empty()) return Fail("tree: at needs root");
  auto entry = s.forRoot(req.root);
  if (!entry) return std::unexpected(entry.error());
  if (!(*at < PastCreatedOf(**entry))) return std::nullopt;
  const std::int64_t rings = req.rings.value_or(4);
  const double fraction = req.min_fraction.value_or(0.001);
  // Written as a negated range so that a NaN fraction is refused too.
  if (rings < 0 || rings > 64 || !(fraction >= 0 && fraction <= 1)) {
    return Fail("rings must be 0..64 and min_fraction 0..1");
  }
  // A copy, since the entry belongs to the server and may be closed later.
  const std::string root = (*entry)->root;
  auto past = summaryAt(s, root, *at);
  if (!past) return std::unexpected(past.error());
  // This reply's own reference: later lookups may evict the cache entry.
  const std::shared_ptr<const PastTree> tree = *past;

  std::vector<std::string> names;
  // Empty pieces are skipped, so a//b/ gives a and b, and an empty path leaves the focus on the
  // root.
  for (std::size_t pos = 0; pos <= req.path.size();) {
    std::size_t end = req.path.find('/', pos);
    if (end == std::string::npos) end = req.path.size();
    if (end > pos) names.push_back(req.path.substr(pos, end - pos));
    pos = end + 1;
  }
  std::uint32_t focus = tree->view().Root();
  // Goes down one level per name by exact match; kNone means a name was not found and ends the
  // walk.
  for (const std::string& name : names) {
    if (focus == growth::View::kNone) break;
    std::uint32_t next = growth::View::kNone;
    for (std::uint32_t k : tree->view().ChildrenOf(focus)) {
      if (tree->S().Records[k].Name == name) {
        next = k;
        break;
      }
    }
    focus = next;
  }
  if (focus == growth::View::kNone) {
    return Fail(fmt::format(
        "not in history at {}: {} (smaller than 16 MiB then, or not there)",
        stopTime(tree->S().Created), req.path));
  }

  json reply = json::object();
  auto lookup = growthAt(s, root, *tree, req.base, reply);
  if (!lookup) return std::unexpected(lookup.error());
  std::string path = root;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!names.empty()) {
    std::string joined;
    // The joined text starts with a slash, so it is appended to the root as it is, and stands
    // alone when the root is "/".
    for (const std::string& n : names) joined = Join(joined, n);
    path = path == "/" ? joined : path + joined;
  }
  // The focused folder itself takes one node of the budget.
  std::int64_t budget = kNodeBudget - 1;
  const std::uint64_t min =
      MinimumBytes(fraction, tree->S().Records[focus].Alloc);
  reply["node"] =
      pastNode(*tree, focus, path, rings, min, budget, lookup->get());
  reply["volume"] = volumeString(tree->S().Volume);
  reply["created"] = stopTime(tree->S().Created);
  reply["history"] = HistoryDoc(tree->S().Created);
  if (budget < 0) reply["truncated"] = true;
  return reply;
}

// Like treeAt but for a whole root, with limits and budget from the caller; the root node is not
// charged here. The notes of growthAt go into growth, not into the node.
Result<std::optional<json>> rootAt(Server& s, const std::string& root,
                                   cli::Time t, const std::string& base,
                                   std::int64_t rings, std::uint64_t min,
                                   std::int64_t& budget, json& growth) {
  auto past = summaryAt(s, root, t);
  if (!past) {
    // The error alone doesn't tell why the summary failed, so the list is read again: a root with
    // no summary that early gives an empty optional, other failures stay errors.
    auto times = growth::List(s.home(), root);
    if (times && (times->empty() || times->front() > t)) return std::nullopt;
    return std::unexpected(past.error());
  }
  const std::shared_ptr<const PastTree> tree = *past;
  if (tree->view().Root() == growth::View::kNone) return std::nullopt;
  auto lookup = growthAt(s, root, *tree, base, growth);
  if (!lookup) return std::unexpected(lookup.error());
  json node = pastNode(*tree, tree->view().Root(), root, rings, min, budget,
                       lookup->get());
  node["history"] = HistoryDoc(tree->S().Created);
  return node;
}

json HistoryDoc(cli::Time at) {
  return json{
      {"at", stopTime(at)}, {"floor", kHistoryFloor}, {"thinned", true}};
}

// Gives the free space of the sample nearest to t, at most 7200 seconds away on either side. The
// flag is false when there is none, and the 0 then means unknown.
std::pair<std::uint64_t, bool> freeAt(const std::string& store_dir,
                                      cli::Time t) {
  const std::int64_t ts =
      std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  auto samples = forecast::ReadSamples(store_dir, ts - 7200);
  if (!samples) return {0, false};
  const forecast::Sample* best = nullptr;
  std::int64_t best_d = 0;
  for (const forecast::Sample& smp : *samples) {
    const std::int64_t d = smp.T > ts ? smp.T - ts : ts - smp.T;
    if (d > 7200) continue;
    // For ts 10000, samples at 9000 and 10500 are 1000 and 500 away, so the second wins; on a tie
    // the one read first stays.
    if (best == nullptr || d < best_d) {
      best = &smp;
      best_d = d;
    }
  }
  if (best == nullptr) return {0, false};
  return {best->Free, true};
}

}  // namespace brevane::serve
