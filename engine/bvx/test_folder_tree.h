// Test support: the shape of a hand-written index. Folders are named by
// their path below the root ("a/b"; "" is the root), numbered as they are
// first met (a parent always before its children), and given out in the
// order an index stores them once their subtree sizes are known.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brevane::bvx::testing {

class FolderTree {
 public:
  // The number of the folder at rel, made with whatever ancestors it lacks.
  std::size_t Add(const std::string& rel) {
    std::size_t at = 0;
    std::string sofar;
    std::size_t pos = 0;
    while (pos < rel.size()) {
      std::size_t end = rel.find('/', pos);
      if (end == std::string::npos) end = rel.size();
      sofar += (sofar.empty() ? "" : "/") + rel.substr(pos, end - pos);
      auto [it, added] = by_rel_.try_emplace(sofar, names_.size());
      if (added) {
        names_.push_back(rel.substr(pos, end - pos));
        kids_.emplace_back();
        kids_[at].push_back(it->second);
      }
      at = it->second;
      pos = end + 1;
    }
    return at;
  }

  std::size_t size() const { return names_.size(); }
  const std::string& name(std::size_t i) const { return names_[i]; }
  const std::vector<std::size_t>& kids(std::size_t i) const { return kids_[i]; }

  // Sorts every folder's children largest subtree first (ties by name) and
  // returns the index's order: breadth first from the root.
  std::vector<std::size_t> IndexOrder(const std::vector<std::uint64_t>& sub) {
    for (std::vector<std::size_t>& kids : kids_) {
      std::ranges::sort(kids, [&](std::size_t a, std::size_t b) {
        if (sub[a] != sub[b]) return sub[a] > sub[b];
        return names_[a] < names_[b];
      });
    }
    std::vector<std::size_t> order{0};
    for (std::size_t i = 0; i < order.size(); ++i) {
      for (std::size_t k : kids_[order[i]]) order.push_back(k);
    }
    return order;
  }

 private:
  std::vector<std::string> names_{std::string()};
  std::vector<std::vector<std::size_t>> kids_{{}};
  std::map<std::string, std::size_t> by_rel_{{"", 0}};
};

}  // namespace brevane::bvx::testing
