#include "serve/node_ops.h"

#include <fmt/format.h>

#include <algorithm>

#include "bvx/format.h"
#include "cli/names.h"
#include "cli/quote.h"
#include "covering/lookup.h"
#include "serve/handle.h"
#include "serve/latest_cache.h"
#include "serve/ops.h"
#include "store/canonical.h"
#include "store/root_key.h"

namespace brevane::serve {

// The names of the node's ancestors below the root, root first: the path
// of the node relative to its index's root.
Result<std::vector<std::string>> NamesBelowRoot(const Server::Target& t,
                                                std::string_view h) {
  const std::vector<bvx::NodeID> chain = t.entry->ix.Ancestors(t.node);
  if (chain.empty()) {
    return Fail("bad handle " + cli::Quote(h) + ": no path to the root");
  }
  std::vector<std::string> names;
  names.reserve(chain.size() - 1);
  for (std::size_t i = 1; i < chain.size(); ++i) {
    auto dir = t.entry->ix.Node(chain[i]);
    if (!dir) return std::unexpected(dir.error());
    names.emplace_back(bvx::AsText(dir->Name));
  }
  return names;
}

std::string revealPath(std::string_view root,
                       const std::vector<std::string>& names) {
  while (root.ends_with('/')) root.remove_suffix(1);
  std::string out(root);
  for (const std::string& n : names) {
    out += '/';
    out += n;
  }
  if (out.empty()) out.push_back('/');
  return out;
}

namespace {

// The newest index of a root as the store would answer, with what the
// store said remembered while its folders stay as they were: most of a
// path's ancestors are no root, and the volume folders' listings, kept
// while those folders are unchanged, say so without a look at the disk.
// The volume folders are looked at once per request, not once per
// ancestor: a resolve walks every ancestor of its path.
covering::NewestIndexOf cachedNewest(
    Server& s, const Result<std::vector<std::string>>& volumes) {
  return [&s, &volumes](const std::string& root) -> Result<std::string> {
    const auto known_open = [&s](const std::string& p) { return s.isOpen(p); };
    if (!volumes) return s.st().Latest(root, known_open);  // it answers
    LatestCache& cache = s.latestCache();
    const std::string key = store::RootKey(root);
    std::vector<std::int64_t> stamps;
    stamps.reserve(volumes->size());
    bool any = false;
    for (std::size_t v = 0; v < volumes->size(); ++v) {
      stamps.push_back(cache.MayHold(v, key)
                           ? LatestCache::FolderStamp(s.st().Base + "/" +
                                                      (*volumes)[v] + "/" + key)
                           : 0);
      any = any || stamps.back() != 0;
    }
    if (!any) return Fail(store::ErrNoIndex());
    // Only an index the server holds open is taken on the cache's word:
    // Latest would vouch for no other without opening it.
    if (auto known = cache.Find(root, stamps); known && s.isOpen(*known)) {
      return *known;
    }
    auto latest = s.st().Latest(root, known_open);
    if (latest) cache.Remember(root, std::move(stamps), *latest);
    return latest;
  };
}

}  // namespace

Result<nlohmann::json> opReveal(Server& s, const Request& req) {
  auto t = s.handleNode(req.h);
  if (!t) return std::unexpected(t.error());
  auto names = NamesBelowRoot(*t, req.h);
  if (!names) return std::unexpected(names.error());
  return nlohmann::json{
      {"path", cli::encodeName(revealPath(t->entry->root, *names))}};
}

Result<nlohmann::json> opResolve(Server& s, const Request& req) {
  if (req.path.empty()) return Fail("resolve: path required");
  auto canonical = store::Canonical(req.path);
  if (!canonical) return std::unexpected(canonical.error());
  const auto volumes = s.latestCache().Volumes(s.st().Base);
  auto cov = covering::newestCovering(*canonical, cachedNewest(s, volumes));
  if (!cov) return std::unexpected(cov.error());
  if (!cov->found) {
    return Fail(Error::Exit(3, covering::ErrNoIndex().Retext(fmt::format(
                                   "no index for {}", *canonical))));
  }
  auto entry = s.openPath(cov->entry.Path);
  if (!entry) return std::unexpected(entry.error());
  std::vector<bvx::Bytes> parts;
  parts.reserve(cov->components.size());
  for (const std::string& c : cov->components) parts.push_back(bvx::AsBytes(c));
  auto node = (*entry)->Resolve(parts);
  if (!node) {
    return Fail(
        fmt::format("not in index {}: {}", cov->entry.Path, *canonical));
  }
  return nlohmann::json{{"h", HandleText((*entry)->ix.ID(), *node)}};
}

Result<nlohmann::json> opAncestors(Server& s, const Request& req) {
  auto t = s.handleNode(req.h);
  if (!t) return std::unexpected(t.error());
  const std::uint32_t id = t->entry->ix.ID();
  nlohmann::json list = nullptr;
  for (bvx::NodeID n : t->entry->ix.Ancestors(t->node)) {
    auto dir = t->entry->ix.Node(n);
    if (!dir) return std::unexpected(dir.error());
    list.push_back(
        nlohmann::json{{"h", HandleText(id, n)},
                       {"name", cli::encodeName(bvx::AsText(dir->Name))}});
  }
  return nlohmann::json{{"ancestors", std::move(list)}};
}

}  // namespace brevane::serve
