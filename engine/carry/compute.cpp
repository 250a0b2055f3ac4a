#include "carry/compute.h"

#include <algorithm>
#include <optional>
#include <span>

#include "bvx/format.h"

namespace brevane::carry {
namespace {

constexpr std::uint64_t kUnread = bvx::kFlagsUnread;

std::string SourceOf(const std::string& root) { return "scan of " + root; }

std::vector<std::string> SplitPath(std::string_view rest) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    std::size_t end = rest.find('/', pos);
    if (end == std::string_view::npos) end = rest.size();
    if (end > pos) parts.emplace_back(rest.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

std::optional<bvx::NodeID> ResolveNames(const bvx::Index& index,
                                        const std::vector<std::string>& names) {
  std::vector<bvx::Bytes> parts;
  parts.reserve(names.size());
  for (const std::string& n : names) parts.push_back(bvx::AsBytes(n));
  return index.Resolve(parts);
}

// The node as a top entry, when it was read and holds something.
std::optional<Entry> TopEntry(const bvx::Index& index, bvx::NodeID node,
                              const std::string& path) {
  auto d = index.Node(node);
  if (!d || (d->Flags & kUnread) != 0 || d->Sub.Alloc == 0) return std::nullopt;
  Entry e;
  e.Path = path;
  e.Top = true;
  e.Attributed = d->Sub.Alloc;
  e.Naive = d->SubNaive;
  e.Exclusive = d->SubExclusive;
  e.MeasuredAt = CreatedAt(index);
  return e;
}

// The entry and its subfolders, all with the index's root as source.
void AppendMeasured(const bvx::Index& index, bvx::NodeID node, Entry top,
                    std::vector<Entry>& out) {
  const std::string source = SourceOf(RootPath(index));
  top.Source = source;
  std::vector<Entry> kids =
      children(index, node, top.Path, top.MeasuredAt, top.Reason, kChildDepth);
  out.push_back(std::move(top));
  for (Entry& k : kids) {
    k.Source = source;
    out.push_back(std::move(k));
  }
}

const Entry* FindPath(const std::vector<Entry>& list, const std::string& path) {
  for (const Entry& e : list) {
    if (e.Path == path) return &e;
  }
  return nullptr;
}

}  // namespace

Time CreatedAt(const bvx::Index& index) {
  return Time(std::chrono::nanoseconds(index.HeaderMeta().Created));
}

std::string RootPath(const bvx::Index& index) {
  return std::string(bvx::AsText(index.Root()));
}

bool hasUnreadAncestor(const bvx::Index& index, bvx::NodeID node) {
  const std::vector<bvx::NodeID> chain = index.Ancestors(node);
  for (std::size_t i = 1; i + 1 < chain.size(); ++i) {
    auto d = index.Node(chain[i]);
    if (d && (d->Flags & kUnread) != 0) return true;
  }
  return false;
}

Result<NodePath> pathOf(const bvx::Index& index, const std::string& root,
                        bvx::NodeID node) {
  const std::vector<bvx::NodeID> chain = index.Ancestors(node);
  if (chain.empty()) {
    return Fail("carry: cannot trace node " + std::to_string(node));
  }
  NodePath out{root, {}};
  for (std::size_t i = 1; i < chain.size(); ++i) {
    auto d = index.Node(chain[i]);
    if (!d) return std::unexpected(d.error());
    std::string name(bvx::AsText(d->Name));
    if (out.path.ends_with('/')) out.path.pop_back();
    out.path += '/';
    out.path += name;
    out.components.push_back(std::move(name));
  }
  return out;
}

std::vector<Entry> children(const bvx::Index& index, bvx::NodeID node,
                            const std::string& path, Time measured,
                            const std::string& reason, int depth) {
  std::vector<Entry> out;
  if (depth <= 0) return out;
  auto list = index.Children(node, kChildMinAlloc, kMaxChildren);
  if (!list) return out;
  for (bvx::NodeID child : list->Listed) {
    auto d = index.Node(child);
    if (!d || d->Sub.Alloc < kChildMinAlloc) continue;
    Entry e;
    e.Path = path + "/" + std::string(bvx::AsText(d->Name));
    e.Attributed = d->Sub.Alloc;
    e.Naive = d->SubNaive;
    e.Exclusive = d->SubExclusive;
    e.MeasuredAt = measured;
    e.Reason = reason;
    std::vector<Entry> below =
        children(index, child, e.Path, measured, reason, depth - 1);
    out.push_back(std::move(e));
    for (Entry& b : below) out.push_back(std::move(b));
  }
  return out;
}

Result<std::vector<Entry>> Compute(const bvx::Index& fresh,
                                   const bvx::Index* previous,
                                   const std::vector<Entry>& carried,
                                   const std::vector<Entry>& known,
                                   const ReasonFn& reason,
                                   const std::vector<bvx::NodeID>* unread) {
  const std::string root = RootPath(fresh);
  std::vector<bvx::NodeID> found;
  if (unread == nullptr) {
    Status walked = fresh.Walk([&](bvx::NodeID id, const bvx::Dir& d) {
      if (id != 0 && (d.Flags & kUnread) != 0) found.push_back(id);
      return true;
    });
    if (!walked) return std::unexpected(walked.error());
    unread = &found;
  }

  std::vector<Entry> out;
  for (bvx::NodeID id : *unread) {
    if (hasUnreadAncestor(fresh, id)) continue;
    auto d = fresh.Node(id);
    if (!d) return std::unexpected(d.error());
    auto where = pathOf(fresh, root, id);
    if (!where) return std::unexpected(where.error());
    const std::string why = reason(where->path, d->Flags);
    if (why.empty()) continue;

    if (previous != nullptr) {
      if (auto node = ResolveNames(*previous, where->components)) {
        if (auto top = TopEntry(*previous, *node, where->path)) {
          top->Reason = why;
          AppendMeasured(*previous, *node, std::move(*top), out);
          continue;
        }
      }
    }

    const Entry* in_carried = FindPath(carried, where->path);
    const Entry* in_known = FindPath(known, where->path);
    const bool use_known =
        in_carried == nullptr || in_carried->MeasuredAt == Time{} ||
        (in_known != nullptr && in_known->MeasuredAt > in_carried->MeasuredAt);
    for (const Entry& e : use_known ? known : carried) {
      if (!AtOrBelow(e.Path, where->path)) continue;
      Entry copy = e;
      copy.Top = e.Path == where->path;
      copy.Reason = why;
      out.push_back(std::move(copy));
    }
  }
  SortByPath(out);
  return out;
}

// The root with one slash after it: what a path under the root begins
// with.
std::string BelowPrefix(const std::string& root) {
  std::string prefix = root;
  if (prefix.ends_with('/')) prefix.pop_back();
  prefix += '/';
  return prefix;
}

bool MeasuresAny(const std::string& root,
                 const std::vector<std::string>& paths) {
  const std::string prefix = BelowPrefix(root);
  return std::ranges::any_of(paths, [&](const std::string& path) {
    return path == root || path.starts_with(prefix);
  });
}

std::vector<Entry> Measure(const bvx::Index& index,
                           const std::vector<std::string>& paths) {
  const std::string root = RootPath(index);
  const std::string prefix = BelowPrefix(root);
  std::vector<Entry> out;
  for (const std::string& path : paths) {
    bvx::NodeID node = 0;
    if (path != root) {
      if (!path.starts_with(prefix)) continue;
      auto found = ResolveNames(
          index, SplitPath(std::string_view(path).substr(prefix.size())));
      if (!found || hasUnreadAncestor(index, *found)) continue;
      node = *found;
    }
    auto top = TopEntry(index, node, path);
    if (!top) continue;
    AppendMeasured(index, node, std::move(*top), out);
  }
  return out;
}

}  // namespace brevane::carry
