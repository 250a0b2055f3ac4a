/*
 * Turns the growth between two summaries of a root into bytes per day for one folder, then marks
 * the caches that grow fast. A path is matched to its innermost root, that root to its comparison
 * in the growth report, and the folder to its node in the index, whose current size is compared
 * with the base. Any step that fails ends in no rate rather than a guess. Bases are kept per root,
 * so several caches under one root share the work.
 */
#include "brief/cache_rates.h"

#include <chrono>
#include <limits>
#include <vector>

#include "bvx/format.h"
#include "growth/phantom.h"

namespace brevane::brief {
namespace {

constexpr double kNanosPerDay = 86'400'000'000'000.0;

}  // namespace

std::optional<std::int64_t> cacheRates::perDay(std::string_view path) {
  const report::Root* root = nullptr;
  for (const report::Root& r : roots_) {
    if (!report::Within(path, r.Path)) continue;
    if (root == nullptr || r.Path.size() > root->Path.size()) root = &r;
  }
  if (root == nullptr || root->Index == nullptr) return std::nullopt;

  const report::RootGrowth* entry = nullptr;
  for (const report::RootGrowth& g : report_.Roots) {
    // There is no break, so the last comparison for the root wins.
    if (g.Root == root->Path) entry = &g;
  }
  if (entry == nullptr) return std::nullopt;
  const std::chrono::nanoseconds span =
      entry->Now.Created - entry->Base.Created;
  // Scaling a very short span to a day would magnify small changes; this also rejects a base newer
  // than the current summary, and a zero span that would divide by zero.
  if (span < std::chrono::hours(1)) return std::nullopt;

  std::string_view rel = path.substr(root->Path.size());
  if (rel.starts_with('/')) rel.remove_prefix(1);
  std::vector<bvx::Bytes> parts;
  // Empty parts are skipped, so doubled or trailing slashes do no harm. For root "/h",
  // "/h/Library/Caches" gives "Library" and "Caches"; the root's own path gives no parts.
  while (!rel.empty()) {
    const std::size_t slash = rel.find('/');
    const std::string_view part = rel.substr(0, slash);
    if (!part.empty()) parts.push_back(bvx::AsBytes(part));
    if (slash == std::string_view::npos) break;
    rel.remove_prefix(slash + 1);
  }
  const std::optional<bvx::NodeID> id = root->Index->Resolve(parts);
  if (!id) return std::nullopt;
  auto node = root->Index->Node(*id);
  if (!node) return std::nullopt;

  auto it = bases_.find(root->Path);
  if (it == bases_.end()) {
    auto base = growth::NewBase(entry->Base);
    if (!base) return std::nullopt;
    it = bases_.emplace(root->Path, std::move(*base)).first;
  }

  bool unsure = false;
  if (auto set = growth::Phantom(*root->Index); set && *set != nullptr) {
    unsure = (*set)->contains(*id);
  }
  const growth::Base::Lookup got = it->second.DeltaOf(
      node->FileID, node->CrtimeSec, node->Sub.Alloc, unsure);
  if (!got.known || got.delta.Unsure) return std::nullopt;
  // For example, 6 GiB over 12 hours gives 12 GiB a day.
  const double rate = static_cast<double>(got.delta.Bytes) * kNanosPerDay /
                      static_cast<double>(span.count());
  // A crafted summary can give a rate no 64-bit count holds; converting
  // it would be undefined, so it saturates.
  constexpr double kLimit = 9.2e18;
  if (rate >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (rate <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rate);
}

void setCacheRates(std::span<report::Win> wins, cacheRates& rates) {
  for (report::Win& w : wins) {
    if (w.Kind != "cache") continue;
    const std::optional<std::int64_t> rate = rates.perDay(w.Path);
    // The comparison is strict, so exactly 10 GiB a day is not marked, and shrinking caches never
    // are.
    if (rate && *rate > kFastCachePerDay) w.GrowthPerDay = *rate;
  }
}

}  // namespace brevane::brief
