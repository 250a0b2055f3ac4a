/*
 * Decides whether a path lies at or below a folder marked inaccessible or excluded. unreadIn takes
 * the covering root, cuts its prefix off the path and resolves the rest one folder deeper at a
 * time until a flag stops it. measuredByNested builds on that answer for nested roots.
 */
#include "report/unread.h"

#include <algorithm>
#include <vector>

#include "bvx/format.h"

namespace brevane::report {

std::optional<std::uint64_t> unreadIn(std::span<const Root> roots,
                                      std::string_view path) {
  const Root* root = Covering(roots, path);
  if (root == nullptr || root->Index == nullptr) return std::nullopt;
  std::string_view rel = path;
  if (rel.starts_with(root->Path)) rel.remove_prefix(root->Path.size());
  if (rel.starts_with('/')) rel.remove_prefix(1);
  if (rel.empty()) return std::nullopt;

  // Empty components ("a//b", a trailing "/") stay: they never resolve.
  std::vector<bvx::Bytes> components;
  for (std::size_t pos = 0;;) {
    const std::size_t slash = rel.find('/', pos);
    const std::size_t end =
        slash == std::string_view::npos ? rel.size() : slash;
    components.push_back(bvx::AsBytes(rel.substr(pos, end - pos)));
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  // Taken only once the vector is complete, since a later push_back could move the elements and
  // leave the span dangling.
  const std::span<const bvx::Bytes> all(components);
  // Shortest prefix first, so the outermost flagged folder decides: for Documents/sub/file, a flag
  // on Documents returns before sub is looked up.
  for (std::size_t k = 1; k <= all.size(); ++k) {
    std::optional<bvx::NodeID> id = root->Index->Resolve(all.first(k));
    if (!id) return std::nullopt;
    auto dir = root->Index->Node(*id);
    if (!dir) return std::nullopt;
    if (dir->Flags & (bvx::kFlagInaccessible | bvx::kFlagExcluded)) {
      return dir->Flags;
    }
  }
  return std::nullopt;
}

bool measuredByNested(std::span<const Root> nested, std::string_view path) {
  if (std::ranges::any_of(nested,
                          [&](const Root& r) { return r.Path == path; })) {
    return true;
  }
  if (nested.empty()) return false;
  // An entry absent from the index also gives nothing here, so the covering test below still
  // decides.
  if (unreadIn(nested, path)) return false;
  return std::ranges::any_of(
      nested, [&](const Root& r) { return Within(path, r.Path); });
}

}  // namespace brevane::report
