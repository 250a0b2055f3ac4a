// Which generations of a root exist, which of them open, and which stay.
#include <algorithm>
#include <cerrno>
#include <set>

#include "bvx/inc.h"
#include "store/dirs.h"
#include "store/index_probe.h"
#include "store/store.h"

namespace brevane::store {
namespace {

std::string_view BaseName(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The root's index files across its volume directories, newest stamp first,
// opened one by one until `want` have opened. Unreadable directories and
// files that do not open are passed over.
Result<std::vector<std::string>> NewestThatOpen(const Store& store,
                                                std::string_view root,
                                                std::size_t want) {
  auto dirs = store.RootDirs(root);
  if (!dirs) return std::unexpected(dirs.error());
  std::vector<std::string> candidates;
  for (const std::string& dir : *dirs) {
    auto found = Indexes(dir);
    if (!found) continue;
    candidates.insert(candidates.end(), found->begin(), found->end());
  }
  std::ranges::stable_sort(candidates,
                           [](const std::string& a, const std::string& b) {
                             return BaseName(a) > BaseName(b);
                           });
  std::vector<std::string> opened;
  for (std::string& path : candidates) {
    if (opened.size() == want) break;
    if (ProbeIndex(path)) opened.push_back(std::move(path));
  }
  return opened;
}

bool StartsWithDigit(std::string_view name) {
  return !name.empty() && name.front() >= '0' && name.front() <= '9';
}

// A removal that finds the file already gone has done its work.
Status RemoveIfPresent(const std::string& path) {
  auto removed = RemovePath(path);
  if (!removed && removed.error().sys_errno() == ENOENT) return {};
  return removed;
}

Status PruneDir(const std::string& dir) {
  auto indexes = Indexes(dir);
  if (!indexes) return std::unexpected(indexes.error());
  std::set<std::string> kept_siblings;
  for (std::size_t i = 0; i < indexes->size(); ++i) {
    const std::string& path = (*indexes)[i];
    if (i < 2) {
      kept_siblings.insert(SiblingPath(path, ".bvs"));
      kept_siblings.insert(bvx::IncPath(path));
      continue;
    }
    if (auto removed = RemoveIfPresent(path); !removed) return removed;
  }
  // Side files of removed generations, and of generations that never got
  // their index, go too.
  auto names = ReadDirNames(dir);
  if (!names) return std::unexpected(names.error());
  for (const std::string& name : *names) {
    if (!StartsWithDigit(name)) continue;
    if (!name.ends_with(".bvs") && !name.ends_with(".bvi")) continue;
    std::string path = dir + "/" + name;
    if (kept_siblings.contains(path)) continue;
    if (auto removed = RemoveIfPresent(path); !removed) return removed;
  }
  return {};
}

}  // namespace

Result<std::string> Store::Latest(std::string_view root) const {
  auto newest = NewestThatOpen(*this, root, 1);
  if (!newest) return std::unexpected(newest.error());
  if (newest->empty()) return Fail(ErrNoIndex());
  return std::move(newest->front());
}

Result<std::vector<std::string>> Store::Generations(
    std::string_view root) const {
  return NewestThatOpen(*this, root, 2);
}

Status Store::Prune(std::string_view root) const {
  auto dirs = RootDirs(root);
  if (!dirs) return std::unexpected(dirs.error());
  for (const std::string& dir : *dirs) {
    if (auto pruned = PruneDir(dir); !pruned) return pruned;
  }
  return {};
}

}  // namespace brevane::store
