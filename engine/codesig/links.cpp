#include "codesig/links.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace brevane::codesig {
namespace {

// Where a resolution stands besides an entry's index.
constexpr std::size_t kBundle = SIZE_MAX;       // the bundle folder
constexpr std::size_t kNowhere = SIZE_MAX - 1;  // a name it does not hold
constexpr std::size_t kOutside = SIZE_MAX - 2;  // out of the bundle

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

struct Child {
  std::size_t folder;
  std::string_view name;
  bool operator==(const Child&) const = default;
};

struct ChildHash {
  std::size_t operator()(const Child& c) const {
    return std::hash<std::string_view>()(c.name) ^
           (c.folder * 0x9E3779B97F4A7C15u);
  }
};

// Every link is resolved once and remembered, and every step is one
// lookup by (folder, name), so a manifest of any shape is judged in time
// linear in its size.
class Resolver {
 public:
  explicit Resolver(const std::vector<Entry>& entries)
      : entries_(entries),
        folder_of_(entries.size(), kBundle),
        leads_(entries.size(), kNowhere),
        state_(entries.size(), State::Unvisited) {
    std::unordered_map<std::string_view, std::size_t> by_path;
    for (std::size_t i = 0; i < entries.size(); ++i)
      by_path[entries[i].path] = i;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string_view path = entries[i].path;
      if (path == ".") continue;
      const std::size_t slash = path.rfind('/');
      if (slash != std::string_view::npos) {
        const auto parent = by_path.find(path.substr(0, slash));
        if (parent == by_path.end()) {  // unreachable: leads nowhere
          folder_of_[i] = kNowhere;
          continue;
        }
        folder_of_[i] = parent->second;
      }
      children_.emplace(Child{folder_of_[i], path.substr(slash + 1)}, i);
    }
  }

  // Where the link at index i leads: an entry, the bundle, nowhere (a name
  // the bundle does not hold) or outside.
  std::size_t Resolve(std::size_t i, int hops) {
    if (state_[i] == State::Done) return leads_[i];
    if (state_[i] == State::Visiting || hops > kMaxLinkHops) return kOutside;
    state_[i] = State::Visiting;
    leads_[i] = Follow(folder_of_[i], entries_[i].target, hops);
    state_[i] = State::Done;
    return leads_[i];
  }

 private:
  enum class State : char { Unvisited, Visiting, Done };

  std::size_t Follow(std::size_t at, std::string_view target, int hops) {
    if (target.empty() || target.front() == '/') return kOutside;
    for (std::string_view part : Elements(target)) {
      // Only a folder (or the bundle) can be stepped through.
      if (at == kNowhere ||
          (at != kBundle && entries_[at].kind != Entry::Kind::Folder)) {
        return kOutside;
      }
      if (part == "..") {
        if (at == kBundle) return kOutside;
        at = folder_of_[at];
        continue;
      }
      const auto child = children_.find(Child{at, part});
      at = child == children_.end() ? kNowhere : child->second;
      if (at != kNowhere && entries_[at].kind == Entry::Kind::Link) {
        at = Resolve(at, hops + 1);
        if (at == kOutside) return kOutside;
      }
    }
    return at;
  }

  const std::vector<Entry>& entries_;
  std::vector<std::size_t> folder_of_;  // kBundle for the top level
  std::vector<std::size_t> leads_;
  std::vector<State> state_;
  std::unordered_map<Child, std::size_t, ChildHash> children_;
};

}  // namespace

std::optional<std::size_t> LinkLeavingBundle(
    const std::vector<Entry>& entries) {
  Resolver resolver(entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].kind != Entry::Kind::Link) continue;
    // The bundle itself is never a link.
    if (entries[i].path == "." || resolver.Resolve(i, 0) == kOutside) return i;
  }
  return std::nullopt;
}

}  // namespace brevane::codesig
