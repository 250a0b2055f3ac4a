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

// The root's index files across its volume directories, newest stamp
// first. Unreadable directories are passed over.
Result<std::vector<std::string>> Candidates(const Store& store,
                                            std::string_view root) {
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
  return candidates;
}

// The candidates opened one by one until `want` have opened; files that
// do not open are passed over, and those known_open vouches for are not
// opened.
Result<std::vector<std::string>> NewestThatOpen(
    const Store& store, std::string_view root, std::size_t want,
    const std::function<bool(const std::string&)>& known_open = {}) {
  auto candidates = Candidates(store, root);
  if (!candidates) return candidates;
  std::vector<std::string> opened;
  for (std::string& path : *candidates) {
    if (opened.size() == want) break;
    if ((known_open && known_open(path)) || ProbeIndex(path)) {
      opened.push_back(std::move(path));
    }
  }
  return opened;
}

// Whether a file that did not open as an index is none: its bytes break
// the format, or it is no regular file. A failure of the system (no
// permission, no memory, no descriptors, a failing disk) says nothing of
// the file, which may well open next time.
bool NotAnIndex(const Error& err) {
  switch (err.sys_errno()) {
    case 0:
      return !err.message().starts_with("bvx: mapped file became inaccessible");
    case ELOOP:  // a symbolic link, which the store never makes
    case ENXIO:  // a device or socket
    case ENODEV:
      return true;
    default:
      return false;
  }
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
  auto keep = [&](const std::string& path) {
    kept_siblings.insert(SiblingPath(path, ".bvs"));
    kept_siblings.insert(bvx::IncPath(path));
  };
  // Only generations that open count towards the two kept: a damaged
  // newest file must not push out a good older one. A file that is no
  // index goes; one that the system would not open now stays, uncounted.
  std::size_t kept = 0;
  for (const std::string& path : *indexes) {
    if (kept < 2) {
      auto opened = ProbeIndex(path);
      if (opened) {
        keep(path);
        ++kept;
        continue;
      }
      if (!NotAnIndex(opened.error())) {
        keep(path);
        continue;
      }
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
  return Latest(root, {});
}

Result<std::string> Store::Latest(
    std::string_view root,
    const std::function<bool(const std::string&)>& known_open) const {
  auto newest = NewestThatOpen(*this, root, 1, known_open);
  if (!newest) return std::unexpected(newest.error());
  if (newest->empty()) return Fail(ErrNoIndex());
  return std::move(newest->front());
}

Result<std::string> Store::Newest(std::string_view root) const {
  auto candidates = Candidates(*this, root);
  if (!candidates) return std::unexpected(candidates.error());
  if (candidates->empty()) return Fail(ErrNoIndex());
  return std::move(candidates->front());
}

Result<Time> Store::NextCreated(std::string_view root, Time now) const {
  auto candidates = Candidates(*this, root);
  if (!candidates) return std::unexpected(candidates.error());
  if (candidates->empty()) return now;
  // Names sort as times only while they are stamps: a new generation could
  // never sort after anything else, and readers would pass it over.
  const std::string& newest = candidates->front();
  auto stamp = StampOf(BaseName(newest));
  if (!stamp || *stamp == Time::max()) {
    return Fail("store: " + newest +
                " is not named by a creation time a new index can follow; "
                "remove it");
  }
  if (*stamp < now) return now;
  return *stamp + std::chrono::nanoseconds(1);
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
