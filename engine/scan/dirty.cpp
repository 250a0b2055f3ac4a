// The dirty tree: which folders the replayed events say may have changed.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/incremental_base.h"

namespace brevane::scan {

namespace {

// The data volume's events name paths through this prefix, while roots are
// usually given without it.
constexpr std::string_view kDataVolume = "/System/Volumes/Data";

std::string_view stripOneSlash(std::string_view s) {
  if (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

// "/System/Volumes/Data/x" → "/x"; "/System/Volumes/Data" → "". False when
// the path is not on the data volume's prefix.
bool withoutDataPrefix(std::string_view path, std::string_view* out) {
  if (!path.starts_with(kDataVolume)) return false;
  std::string_view rest = path.substr(kDataVolume.size());
  if (!rest.empty() && rest.front() != '/') return false;
  *out = rest;
  return true;
}

// Whether a folder path (already stripped of one trailing "/") holds root.
bool holds(std::string_view path, std::string_view root) {
  path = stripOneSlash(path);
  if (path.empty()) return true;
  return root.size() > path.size() && root.starts_with(path) &&
         root[path.size()] == '/';
}

// Whether path, or path without the data volume's prefix, holds root.
bool isAncestor(std::string_view path, std::string_view root) {
  root = stripOneSlash(root);
  if (holds(path, root)) return true;
  std::string_view inner;
  return withoutDataPrefix(path, &inner) && holds(inner, root);
}

// The node at the components of rel, created on the way; empty components
// are skipped.
dirtyNode* walkDown(dirtyNode* node, const std::vector<std::string_view>& parts,
                    std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (parts[i].empty()) continue;
    auto& kid = node->kids[std::string(parts[i])];
    if (!kid) kid = std::make_unique<dirtyNode>();
    node = kid.get();
  }
  return node;
}

// The reason a flagged event forces a full scan, or empty.
std::string_view flagReason(std::uint32_t flags) {
  if (flags & (bridge::kEventUserDropped | bridge::kEventKernelDropped)) {
    return "event journal dropped events";
  }
  if (flags & bridge::kEventIdsWrapped) return "event journal ids wrapped";
  if (flags & bridge::kEventRootChanged)
    return "the root was moved or replaced";
  if (flags & (bridge::kEventMount | bridge::kEventUnmount)) {
    return "a volume was mounted or unmounted under the root";
  }
  return {};
}

}  // namespace

const dirtyNode* dirtyNode::child(std::string_view name) const {
  auto it = kids.find(std::string(name));
  return it == kids.end() ? nullptr : it->second.get();
}

void Dirty::Add(std::string_view rel, bool subtree) {
  while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
  while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
  if (rel.empty()) {
    root->self = true;
    root->subtree = root->subtree || subtree;
    return;
  }
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const std::size_t slash = rel.find('/', at);
    parts.push_back(rel.substr(at, slash - at));
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  // A created, deleted or moved folder changes its parent's entries, so
  // the parent is listed too.
  walkDown(root.get(), parts, parts.size() - 1)->self = true;
  dirtyNode* node = walkDown(root.get(), parts, parts.size());
  node->self = true;
  node->subtree = node->subtree || subtree;
}

int ListersFor(const Dirty& dirty, int most) {
  std::int64_t named = 0;
  std::vector<const dirtyNode*> todo{dirty.root.get()};
  while (!todo.empty()) {
    const dirtyNode* n = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    if (n->subtree) return most;
    if (n->self) ++named;
    for (const auto& [name, kid] : n->kids) todo.push_back(kid.get());
  }
  const std::int64_t wanted =
      std::max<std::int64_t>(2, 1 + named / kFoldersPerLister);
  return static_cast<int>(std::min<std::int64_t>(most, wanted));
}

Dirty NewDirty() { return Dirty{}; }

relPath relTo(std::string_view root, std::string_view path) {
  root = stripOneSlash(root);
  if (path == root) return {"", true};
  if (root.empty()) {
    if (path.starts_with('/')) path.remove_prefix(1);
    return {std::string(path), true};
  }
  if (path.size() > root.size() && path.starts_with(root) &&
      path[root.size()] == '/') {
    return {std::string(path.substr(root.size() + 1)), true};
  }
  return {};
}

dirtyResult DirtyFromEvents(std::string_view root,
                            const std::vector<bridge::Event>& events,
                            std::uint64_t ownEventID) {
  dirtyResult out{NewDirty(), {}};
  Dirty& d = out.dirty;
  for (const bridge::Event& e : events) {
    // A drop after our own position concerns the next scan, which replays
    // from there.
    const bool userOnly = (e.Flags & bridge::kEventUserDropped) &&
                          !(e.Flags & bridge::kEventKernelDropped);
    if (userOnly && ownEventID != 0 && ownEventID < e.ID) {
      ++d.LateDrops;
      continue;
    }
    if (std::string_view why = flagReason(e.Flags); !why.empty()) {
      out.reason = why;
      return out;
    }
    const bool subtree = e.Flags & bridge::kEventMustScanSubDirs;
    const std::string_view path = stripOneSlash(e.Path);
    relPath rel = relTo(root, path);
    if (!rel.under && path.size() > kDataVolume.size() &&
        path.starts_with(std::string(kDataVolume) + "/")) {
      rel = relTo(root, path.substr(kDataVolume.size()));
    }
    if (rel.under) {
      if (rel.rel.empty()) {
        d.RootEvent = true;
        if (subtree) {
          out.reason = "event journal asks to rescan the whole root";
          return out;
        }
      }
      d.Add(rel.rel, subtree);
      continue;
    }
    if (subtree && isAncestor(path, root)) {
      out.reason = "event journal asks to rescan a folder holding the root";
      return out;
    }
  }
  return out;
}

}  // namespace brevane::scan
