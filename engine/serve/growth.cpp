/*
 * Finds what to compare an open tree with and answers how much each directory grew. growthFor
 * reads the request and picks the base: another saved index, through baseIndex and compareIndexes,
 * or a stored growth summary near a given time. Both ways end in lookupFor, which wraps the base
 * and any move-adjusted deltas in a SummaryLookup. The comparison of two indexes is kept in the
 * server and reused while the same pair is asked for.
 */
#include "serve/growth.h"

#include <fmt/format.h>

#include <charconv>
#include <unordered_map>

#include "cli/clock.h"
#include "cli/duration.h"
#include "cli/quote.h"
#include "cli/time.h"
#include "growth/compare.h"
#include "growth/from_index.h"
#include "growth/phantom.h"
#include "growth/store.h"
#include "report/growth_report.h"
#include "serve/stops.h"
#include "store/store.h"

namespace brevane::serve {
namespace {

using json = nlohmann::json;

// Growth against a base summary: the move-adjusted delta of every
// directory the newer summary recorded, else the base's own answer for a
// directory the newer summary left out.
class SummaryLookup final : public GrowthLookup {
 public:
  SummaryLookup(
      growth::Base base,
      std::unordered_map<growth::Key, growth::Delta, growth::KeyHash> adj,
      std::shared_ptr<const growth::NodeSet> unsure)
      : base_(std::move(base)),
        adj_(std::move(adj)),
        unsure_(std::move(unsure)) {}

  std::optional<GrowthValue> deltaKey(std::uint64_t fid, std::int64_t crtime,
                                      std::uint64_t alloc,
                                      bool unsure) const override {
    // The adjusted deltas go first because they account for moves; the base knows nothing of them.
    // The key pairs the file id with the creation time, so a reused id does not match an older
    // directory.
    if (auto it = adj_.find({fid, crtime}); it != adj_.end()) {
      return GrowthValue{it->second.Bytes, it->second.Approx,
                         it->second.Unsure};
    }
    const auto got = base_.DeltaOf(fid, crtime, alloc, unsure);
    // No value means the growth is unknown, which callers must keep apart from a growth of zero
    // bytes.
    if (!got.known) return std::nullopt;
    return GrowthValue{got.delta.Bytes, got.delta.Approx, got.delta.Unsure};
  }

  bool unsureNode(bvx::NodeID id) const override {
    // Without a set no node counts as unsure.
    return unsure_ != nullptr && unsure_->contains(id);
  }

 private:
  growth::Base base_;
  std::unordered_map<growth::Key, growth::Delta, growth::KeyHash> adj_;
  std::shared_ptr<const growth::NodeSet> unsure_;
};

cli::Time CreatedOf(const OpenIndex& e) {
  return cli::Time(std::chrono::nanoseconds(e.ix.HeaderMeta().Created));
}

// The newest saved index of the tree's root older than the tree's own,
// or the index that base_index names.
Result<OpenIndex*> baseIndex(Server& s, OpenIndex& entry, const Request& req) {
  if (!req.base_index.empty()) {
    auto b = s.openFile(req.base_index);
    if (!b) return std::unexpected(b.error());
    // Directories of different roots have no common ground for a comparison, so this is an error
    // and not an empty answer.
    if ((*b)->root != entry.root) {
      return Fail("base_index is of " + (*b)->root + ", not " + entry.root);
    }
    return *b;
  }
  auto gens = s.st().Generations(entry.root);
  if (!gens) return std::unexpected(gens.error());
  auto stamp = store::Stamp(CreatedOf(entry));
  if (!stamp) return std::unexpected(stamp.error());
  // The first name below the stamp wins, so this relies on Generations listing the newest first
  // and on stamps sorting as text in order of time. The strict comparison keeps the tree's own
  // index out.
  for (const std::string& path : *gens) {
    std::string_view name = path;
    name = name.substr(name.rfind('/') + 1);
    if (name.ends_with(".bvx")) name.remove_suffix(4);
    if (name < *stamp) return s.openPath(path);
  }
  // A null pointer is a success here: the root has no older index, which growthFor reports in the
  // reply.
  return nullptr;
}

}  // namespace

Result<std::shared_ptr<const GrowthLookup>> lookupFor(
    growth::Summary base, const growth::Summary* now,
    std::shared_ptr<const growth::NodeSet> unsure) {
  // With no newer summary the map stays empty and each answer comes from the base alone, without
  // move adjustment.
  std::unordered_map<growth::Key, growth::Delta, growth::KeyHash> adj;
  if (now != nullptr) {
    // The base is lent to the comparison and taken back, not copied.
    auto cmp = growth::Compare(std::move(base), *now);
    if (!cmp) return std::unexpected(cmp.error());
    // Must be read before Release, which gives up the comparison's contents. The base was moved
    // away above and has to be put back before Base::Make takes it.
    adj = growth::AdjustedByKey(*cmp);
    base = std::move(*cmp).Release().first;
  }
  auto b = growth::Base::Make(std::move(base));
  if (!b) return std::unexpected(b.error());
  return std::make_shared<const SummaryLookup>(std::move(*b), std::move(adj),
                                               std::move(unsure));
}

Result<std::shared_ptr<const GrowthLookup>> compareIndexes(Server& s,
                                                           OpenIndex& base,
                                                           OpenIndex& cur) {
  Server::Comparison& cached = s.cmp();
  // Both ids must match, since the server holds one comparison at a time. A failure further down
  // returns before the slot is written, so the earlier comparison stays usable.
  if (cached.lookup && cached.base == base.ix.ID() &&
      cached.cur == cur.ix.ID()) {
    return cached.lookup;
  }
  auto bs = growth::FromIndex(base.ix);
  if (!bs) return std::unexpected(bs.error());
  auto cs = growth::FromIndex(cur.ix);
  if (!cs) return std::unexpected(cs.error());
  // Taken from the current index, because unsureNode is asked with node ids of that tree.
  auto unsure = growth::Phantom(cur.ix);
  if (!unsure) return std::unexpected(unsure.error());
  auto lookup = lookupFor(std::move(*bs), &*cs, std::move(*unsure));
  if (!lookup) return std::unexpected(lookup.error());
  cached = {base.ix.ID(), cur.ix.ID(), *lookup};
  return *lookup;
}

Result<std::shared_ptr<const GrowthLookup>> growthFor(Server& s,
                                                      OpenIndex& entry,
                                                      json& reply,
                                                      const Request& req) {
  if (req.base == "previous" || !req.base_index.empty()) {
    // The tree's own index is the most recently used of its root, so
    // opening the base cannot close it.
    entry.used = s.use();
    auto base = baseIndex(s, entry, req);
    if (!base) return std::unexpected(base.error());
    // Set to null before the outcome is known, so a reply without a base says so openly. Having no
    // base is not a failed request: growth_error gives the reason and the tree is still served.
    reply["growth_base"] = nullptr;
    if (*base == nullptr) {
      reply["growth_error"] =
          "no older saved index of this root (needs a second saved scan)";
      return nullptr;
    }
    auto lookup = compareIndexes(s, **base, entry);
    if (!lookup) return std::unexpected(lookup.error());
    reply["growth_base"] = json{{"at", cli::FormatRFC3339(CreatedOf(**base))},
                                {"fallback", false},
                                {"index", (*base)->path}};
    return *lookup;
  }
  // No base asked for: the reply gets no growth fields at all.
  if (req.base.empty()) return nullptr;

  cli::Time at{};
  const auto stop = parseAt(req.base);
  // A point in time is tried first, then a length of time counted back from now.
  if (stop) {
    at = *stop;
  } else {
    auto d = report::parseBase(req.base);
    if (!d) return std::unexpected(d.error());
    at = cli::clockNow() - *d;
  }
  reply["growth_base"] = nullptr;
  auto picked = growth::At(s.home(), entry.root, at);
  if (!picked) {
    // Trouble with the stored summaries is reported in the reply, whatever its cause, and does not
    // fail the request.
    reply["growth_error"] = picked.error().Is(growth::ErrNoSummary())
                                ? "no growth summary for this root yet"
                                : picked.error().message();
    return nullptr;
  }
  // A summary as old as the index would compare the tree with itself, and a newer one would turn
  // growth around.
  if (!(picked->summary.Created < CreatedOf(entry))) {
    reply["growth_error"] =
        "no summary older than this index (needs a second saved scan)";
    return nullptr;
  }
  auto unsure = growth::Phantom(entry.ix);
  if (!unsure) return std::unexpected(unsure.error());
  // Copied out now, because the summary is moved into lookupFor before the reply is filled in.
  const cli::Time base_at = picked->summary.Created;
  const bool fallback = picked->fallback;
  // The move-adjusted deltas need the summary of this very index.
  auto latest = growth::Latest(s.home(), entry.root);
  // The latest summary may belong to a later scan than the tree on view. Unless the creation times
  // are equal it is not used, and the deltas go without move adjustment.
  const bool own = latest && latest->Created == CreatedOf(entry);
  auto lookup = lookupFor(std::move(picked->summary), own ? &*latest : nullptr,
                          std::move(*unsure));
  if (!lookup) return std::unexpected(lookup.error());
  reply["growth_base"] =
      json{{"at", stop ? stopTime(base_at) : cli::FormatRFC3339(base_at)},
           {"fallback", fallback}};
  return *lookup;
}

}  // namespace brevane::serve
