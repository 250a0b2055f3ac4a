/*
 * Looks up a depth in two steps, id to node number, then number to depth, and compares maps by
 * those answers.
 */
#include "app/tree/depth_map.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace brevane::kit {

DepthMap::DepthMap(std::shared_ptr<const IdIndex> index, SharedList<int> depth)
    : index_(std::move(index)), depth_(std::move(depth)) {
  count_ = static_cast<std::size_t>(
      std::ranges::count_if(depth_, [](int d) { return d >= 0; }));
}

std::optional<int> DepthMap::find(std::string_view id) const {
  if (!index_) return std::nullopt;
  auto it = index_->find(id);
  // The bounds test must come before either read of the list.
  if (it == index_->end() || it->second >= depth_.size() ||
      depth_[it->second] < 0) {
    return std::nullopt;
  }
  return depth_[it->second];
}

int DepthMap::at(std::string_view id) const {
  std::optional<int> d = find(id);
  if (!d) throw std::out_of_range("no depth for " + std::string(id));
  return *d;
}

bool operator==(const DepthMap& x, const DepthMap& y) {
  if (x.count_ != y.count_) return false;
  // A default-made map has a null index, which the loop below would dereference.
  if (x.count_ == 0) return true;
  // With equal counts, checking x's ids against y is enough.
  for (const auto& [id, n] : *x.index_) {
    if (n < x.depth_.size() && x.depth_[n] >= 0 && y.find(id) != x.depth_[n]) {
      return false;
    }
  }
  return true;
}

}  // namespace brevane::kit
