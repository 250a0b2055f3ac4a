#include "codesig/links.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace brevane::codesig {
namespace {

std::vector<std::string_view> Elements(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") out.push_back(part);
    at = slash + 1;
  }
  return out;
}

class Resolver {
 public:
  explicit Resolver(const std::vector<Entry>& entries) : entries_(entries) {}

  // Follows target from the folder at (elements below the bundle), leaving
  // at where it leads; false when a hop leaves the bundle.
  bool Follow(std::vector<std::string>& at, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    const auto parts = Elements(target);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (parts[i] == "..") {
        if (at.empty()) return false;
        at.pop_back();
        continue;
      }
      at.emplace_back(parts[i]);
      const bool last = i + 1 == parts.size();
      const Entry* e = Find(at);
      if (e == nullptr) return last;
      if (e->kind == Entry::Kind::Link) {
        if (++hops_ > kMaxLinkHops) return false;
        at.pop_back();
        if (!Follow(at, e->target)) return false;
      } else if (e->kind == Entry::Kind::File && !last) {
        return false;
      }
    }
    return true;
  }

  void Restart() { hops_ = 0; }

 private:
  const Entry* Find(const std::vector<std::string>& at) const {
    std::string path;
    for (const std::string& part : at) {
      if (!path.empty()) path += '/';
      path += part;
    }
    if (path.empty()) path = ".";
    const auto it = std::lower_bound(
        entries_.begin(), entries_.end(), path,
        [](const Entry& e, const std::string& p) { return e.path < p; });
    return it != entries_.end() && it->path == path ? &*it : nullptr;
  }

  const std::vector<Entry>& entries_;
  int hops_ = 0;
};

}  // namespace

std::optional<std::size_t> LinkLeavingBundle(
    const std::vector<Entry>& entries) {
  Resolver resolver(entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& link = entries[i];
    if (link.kind != Entry::Kind::Link) continue;
    std::vector<std::string> at;
    for (std::string_view part : Elements(link.path)) at.emplace_back(part);
    if (at.empty()) return i;  // the bundle itself is never a link
    at.pop_back();
    resolver.Restart();
    if (!resolver.Follow(at, link.target)) return i;
  }
  return std::nullopt;
}

}  // namespace brevane::codesig
