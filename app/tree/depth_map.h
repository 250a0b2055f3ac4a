// A displayed tree's depths by id (the root 0, each child one more), as
// the tree's last finish computed them. They are kept by node number
// beside the id index of that moment rather than as a map of id texts, so
// finishing a large tree copies no id: a map of strings cost more than the
// rest of the finish.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/tree/node_table.h"
#include "app/tree/shared_list.h"

namespace brevane::kit {

class DepthMap {
 public:
  DepthMap() = default;
  // depth[n] is node n's depth, -1 for a node without one.
  DepthMap(std::shared_ptr<const IdIndex> index, SharedList<int> depth);
  // The same, when the caller knows how many nodes have a depth: counting
  // them again was a pass over every node.
  DepthMap(std::shared_ptr<const IdIndex> index, SharedList<int> depth,
           std::size_t count)
      : index_(std::move(index)), depth_(std::move(depth)), count_(count) {}

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  std::optional<int> find(std::string_view id) const;
  bool contains(std::string_view id) const { return find(id).has_value(); }
  // The depths by node number, when `index` is the index they were
  // computed with (no node added or removed since); else nothing.
  const SharedList<int>* byNumber(const IdIndex* index) const {
    return index_ && index_.get() == index ? &depth_ : nullptr;
  }
  // Throws std::out_of_range for an id without a depth, as a map does.
  int at(std::string_view id) const;
  void clear() { *this = DepthMap(); }

  // The same index and depths: a copy not changed since (no id looked up).
  // Copies share the depths, so a copy compares at a pointer.
  bool sameState(const DepthMap& other) const {
    return index_ == other.index_ && count_ == other.count_ &&
           depth_ == other.depth_;
  }
  // The same ids with the same depths.
  friend bool operator==(const DepthMap& x, const DepthMap& y);

 private:
  std::shared_ptr<const IdIndex> index_;
  SharedList<int> depth_;
  std::size_t count_ = 0;
};

}  // namespace brevane::kit
