#include "growth/phantom.h"

#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "bvx/inc.h"
#include "bvx/shared.h"
#include "bvx/shared_reader.h"

namespace brevane::growth {

namespace {

constexpr std::size_t kCacheLimit = 8;

// The file's path is part of the key: two index files of one root can
// carry the same creation time and id (copies, restores, a clock set
// back), and each keeps its own sidecars.
struct PhantomKey {
  std::string path;
  std::string root;
  std::int64_t created = 0;
  std::uint32_t id = 0;
  auto operator<=>(const PhantomKey&) const = default;
};

struct PhantomCache {
  std::mutex mu;
  std::map<PhantomKey, std::shared_ptr<const NodeSet>> sets;
};

PhantomCache& Cache() {
  static PhantomCache* cache = new PhantomCache();  // never destroyed
  return *cache;
}

}  // namespace

Result<NodeSet> ComputePhantom(const PhantomSource& source) {
  NodeSet set;
  auto flagged = source.Flagged();
  if (!flagged) {
    if (flagged.error().Is(bvx::NoIncSidecar())) return set;
    return std::unexpected(flagged.error());
  }
  for (std::uint32_t object : *flagged) {
    auto owner = source.Owner(object);
    if (!owner) return std::unexpected(owner.error());
    if (set.contains(*owner)) continue;
    // Every ancestor of a node in the set is in it already, except when
    // the chain was cut short; adding the whole chain is always right.
    for (bvx::NodeID n : source.Ancestors(*owner)) set.insert(n);
    set.insert(*owner);
  }
  return set;
}

Result<std::shared_ptr<const NodeSet>> Phantom(const bvx::Index& index) {
  auto meta = index.Meta();
  if (!meta) return std::unexpected(meta.error());
  PhantomKey key{index.path(), meta->Root, meta->Created, index.ID()};
  PhantomCache& cache = Cache();
  {
    std::lock_guard lock(cache.mu);
    if (auto it = cache.sets.find(key); it != cache.sets.end()) {
      return it->second;
    }
  }

  bvx::SharedSide shared(bvx::SharedPath(index.path()), index.ID(),
                         index.Len());
  PhantomSource source{
      .Flagged = [&] { return index.IncFlagged(kApproxObjectRow); },
      .Owner = [&](std::uint32_t object) -> Result<bvx::NodeID> {
        auto o = shared.SharedObject(object);
        if (!o) return std::unexpected(o.error());
        return o->Owner;
      },
      .Ancestors = [&](bvx::NodeID n) { return index.Ancestors(n); },
  };
  auto set = ComputePhantom(source);
  (void)shared.Close();
  if (!set) return std::unexpected(set.error());

  auto shared_set = std::make_shared<const NodeSet>(std::move(*set));
  std::lock_guard lock(cache.mu);
  if (cache.sets.size() >= kCacheLimit) cache.sets.clear();
  cache.sets.insert_or_assign(std::move(key), shared_set);
  return shared_set;
}

std::size_t PhantomCacheSizeForTesting() {
  std::lock_guard lock(Cache().mu);
  return Cache().sets.size();
}

}  // namespace brevane::growth
