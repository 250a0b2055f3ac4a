// The open-index cache behind node handles, and how a tree request picks
// its index and node. Everything here runs under the server lock.
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "agent/paths.h"
#include "bvx/format.h"
#include "cli/quote.h"
#include "covering/lookup.h"
#include "serve/handle.h"
#include "serve/server.h"
#include "store/canonical.h"

namespace brevane::serve {
namespace {

Error NoIndexFor(std::string_view what) {
  return Error::Exit(
      3, covering::ErrNoIndex().Retext(fmt::format("no index for {}", what)));
}

// The caller owns the strings the parts are made from, and must keep store alive and unchanged
// while the parts are in use.
std::vector<bvx::Bytes> Components(std::string_view path,
                                   std::vector<std::string>& store) {
  store = covering::pathComponents(path);
  std::vector<bvx::Bytes> parts;
  parts.reserve(store.size());
  for (const std::string& s : store) parts.push_back(bvx::AsBytes(s));
  return parts;
}

}  // namespace

// Looks a path up through a cache of decoded records that is kept between calls. The size is
// checked before the lookup: 256 kept blocks stay, 257 are all dropped, and whatever this lookup
// adds waits for the next call.
std::optional<bvx::NodeID> OpenIndex::Resolve(
    std::span<const bvx::Bytes> components) {
  // About 7 MB of decoded records at most per open index.
  constexpr std::size_t kKeptBlocks = 256;
  if (!records) records = std::make_unique<bvx::BlockCache>(ix);
  if (records->Kept() > kKeptBlocks) records->Clear();
  return records->Resolve(components);
}

// Turns a client's handle into an open index and a node in it. A well-formed handle whose index is
// not open is called stale, since a new tree request can cure that; the others are bad. The
// returned pointer belongs to by_id_ and dies when closeIndex removes the entry.
Result<Server::Target> Server::handleNode(std::string_view h) {
  auto parsed = ParseHandle(h);
  if (!parsed) return Fail("bad handle " + cli::Quote(h));
  auto it = by_id_.find(parsed->index);
  if (it == by_id_.end()) {
    return Fail("stale handle " + cli::Quote(h) +
                ": index not open (request the tree again)");
  }
  OpenIndex* entry = it->second.get();
  // Node numbers run from 0 to Len() - 1, so with 100 nodes 99 passes and 100 is refused.
  if (parsed->node >= entry->ix.Len()) {
    return Fail("bad handle " + cli::Quote(h));
  }
  // Marks the entry as recently used, which openPath goes by when it picks what to close.
  entry->used = use();
  return Target{entry, parsed->node};
}

// Picks the index by h first, then index, then root, and refuses combinations that would name it
// twice. With h the node comes from the handle and req.path is not looked at; otherwise the path
// is resolved inside the chosen index.
Result<Server::Target> Server::target(const Request& req) {
  if (!req.h.empty()) {
    if (!req.index.empty() || req.generation) {
      return Fail(
          "tree: h already names its index (no index or generation with it)");
    }
    return handleNode(req.h);
  }
  Result<OpenIndex*> entry = nullptr;
  if (!req.index.empty()) {
    if (req.generation) {
      return Fail("tree: index and generation are exclusive");
    }
    entry = openFile(req.index);
  } else if (req.root.empty()) {
    // Generation 0 means the same as none and goes to forRoot. Any other value, negative ones
    // included, goes to forGeneration, which checks the range.
    return Fail("tree: h, root or index required");
  } else if (req.generation && *req.generation != 0) {
    entry = forGeneration(req.root, *req.generation);
  } else {
    entry = forRoot(req.root);
  }
  if (!entry) return std::unexpected(entry.error());
  std::vector<std::string> names;
  auto parts = Components(req.path, names);
  auto node = (*entry)->Resolve(parts);
  if (!node) {
    return Fail(fmt::format("path {} not in index of {}", cli::Quote(req.path),
                            (*entry)->root));
  }
  return Target{*entry, *node};
}

Result<OpenIndex*> Server::forRoot(std::string_view root) {
  auto canonical = store::Canonical(root);
  if (!canonical) return std::unexpected(canonical.error());
  // Passing isOpen lets the store accept files this server already holds open without opening them
  // again.
  auto latest = st_.Latest(*canonical,
                           [this](const std::string& p) { return isOpen(p); });
  if (!latest) {
    if (latest.error().Is(store::ErrNoIndex())) {
      return Fail(NoIndexFor(*canonical + " (rescan it)"));
    }
    return std::unexpected(latest.error());
  }
  return openPath(*latest);
}

Result<OpenIndex*> Server::forGeneration(std::string_view root,
                                         std::int64_t generation) {
  // Must come before the casts below, where a negative number would turn into a huge index.
  if (generation < 0 || generation > 1) {
    return Fail("generation must be 0 or 1 (the store keeps 2)");
  }
  auto canonical = store::Canonical(root);
  if (!canonical) return std::unexpected(canonical.error());
  auto gens = st_.Generations(*canonical);
  if (!gens) return std::unexpected(gens.error());
  if (gens->empty()) return Fail(NoIndexFor(*canonical + " (rescan it)"));
  // The list is not empty here, so generation 0 is always found. What falls through is generation
  // 1 with a single saved index, which is why the message can name it outright.
  if (static_cast<std::size_t>(generation) < gens->size()) {
    return openPath((*gens)[static_cast<std::size_t>(generation)]);
  }
  return Fail(fmt::format(
      "no generation 1 of {}: only one saved index (needs a second saved scan)",
      *canonical));
}

// Opens an index file named by the client. The path's form is checked before the disk is touched,
// then the file's type, its records and its shared-objects file, so that a bad file is refused
// here with a message naming the path as sent.
Result<OpenIndex*> Server::openFile(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string::npos
                                    ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
  // The dot is looked for in the last component alone: /a.bvx/b is refused, /a/b.bvx passes.
  const std::size_t dot = last.rfind('.');
  if (path.empty() || path[0] != '/' || agent::CleanPath(path) != path ||
      dot == std::string_view::npos || last.substr(dot) != ".bvx") {
    return Fail("index: " + cli::Quote(path) +
                " is not an absolute, clean path to a .bvx file");
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return Fail(Error::FromErrno(errno, "stat " + path).Wrap("index"));
  }
  if (!S_ISREG(st.st_mode)) {
    return Fail("index: " + path + " is not a regular file");
  }
  // The client names the file, and may name it through a link: the index
  // is opened at its real place (index files themselves refuse links), and
  // its shared-objects file is the one beside it there.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    return Fail(Error::FromErrno(errno, "resolve " + path).Wrap("index"));
  }
  // realpath allocated the buffer, so it is copied and then freed.
  const std::string real(resolved);
  std::free(resolved);
  auto ix = bvx::Index::Open(real);
  if (ix) {
    // An index that opens but has bad records is closed and turned into an open error, so both
    // cases share the message below.
    if (auto records = ix->CheckRecords(); !records) {
      (void)ix->Close();
      ix = std::unexpected(records.error());
    }
  }
  if (!ix) {
    return Fail(ix.error().Retext(
        "index: " + path +
        " is not a readable BVX index: " + ix.error().message()));
  }
  const std::string shared = store::SiblingPath(real, ".bvs");
  struct stat sst;
  // A missing shared-objects file is no error, but one that exists must load with this index.
  if (::stat(shared.c_str(), &sst) == 0) {
    if (auto loaded = ix->SharedLen(); !loaded) {
      (void)ix->Close();
      const std::string base = shared.substr(shared.rfind('/') + 1);
      return Fail(
          loaded.error().Retext("index: " + path + ": sidecar " + base +
                                " doesn't match: " + loaded.error().message()));
    }
  }
  // The entry is listed under the path as sent, not the resolved one, so the same request finds it
  // again by path.
  return openPath(path, std::move(*ix));
}

// Returns the open entry for a path, adding one if needed. It takes over an index passed in
// opened, and closes it when an existing entry serves instead. An entry is looked for by path
// first, which may save opening the file, and then by ID.
Result<OpenIndex*> Server::openPath(const std::string& path,
                                    std::optional<bvx::Index> opened) {
  for (auto& [id, entry] : by_id_) {
    if (entry->path == path) {
      if (opened) (void)opened->Close();
      entry->used = use();
      return entry.get();
    }
  }
  if (!opened) {
    auto ix = bvx::Index::Open(path);
    if (!ix) return std::unexpected(ix.error());
    if (auto records = ix->CheckRecords(); !records) {
      return std::unexpected(records.error());
    }
    opened.emplace(std::move(*ix));
  }
  // The same index may be open under another path, such as a link to it. That entry is kept with
  // its first path, so isOpen stays false for the new one.
  if (auto it = by_id_.find(opened->ID()); it != by_id_.end()) {
    (void)opened->Close();
    it->second->used = use();
    return it->second.get();
  }
  // The root is copied out before the index is moved into the entry.
  std::string root(bvx::AsText(opened->Root()));
  auto entry = std::make_unique<OpenIndex>(
      OpenIndex{std::move(*opened), path, std::move(root), use(), nullptr});
  OpenIndex* added = entry.get();
  const std::uint32_t id = added->ix.ID();
  by_id_.emplace(id, std::move(entry));

  // The ids are collected first because closeIndex erases from by_id_, which must not happen while
  // looping over it. Pairs sort by their used number, so the least recently used come first, and
  // just the surplus over kOpenPerRoot is closed.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> same_root;
  for (const auto& [other, e] : by_id_) {
    if (e->root == added->root) same_root.emplace_back(e->used, other);
  }
  if (same_root.size() > kOpenPerRoot) {
    std::ranges::sort(same_root);
    for (std::size_t i = 0; i < same_root.size() - kOpenPerRoot; ++i) {
      closeIndex(same_root[i].second);
    }
  }
  return added;
}

bool Server::isOpen(const std::string& path) const {
  for (const auto& [id, entry] : by_id_) {
    if (entry->path == path) return true;
  }
  return false;
}

// Frees the entry, so Target and OpenIndex pointers to it must not be used afterwards. An id that
// is not open is ignored.
void Server::closeIndex(std::uint32_t id) {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  // The cached comparison of two indexes goes with either of them.
  if (cmp_.lookup && (cmp_.base == id || cmp_.cur == id)) cmp_ = {};
  std::unique_ptr<OpenIndex> entry = std::move(it->second);
  by_id_.erase(it);
  (void)entry->ix.Close();
}

}  // namespace brevane::serve
