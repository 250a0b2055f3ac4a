// The folders finish visits, picked out of a tree's order by their kid
// ranges alone. Most of a tree is leaves: walking every entry of order,
// and then every number, to pass over them was a good part of finishing
// a served tree, and reading the ranges alone passes a leaf in a few
// loads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "app/tree/node_table.h"

namespace brevane::kit {

class FinishFolders {
 public:
  using Number = NodeTable::Number;

  // order holds order's numbers, start the kid ranges (node n's kids are
  // start[n] .. start[n + 1]).
  FinishFolders(std::span<const Number> order, std::span<const Number> start)
      // Room for every entry, left unfilled: a push per folder was a call
      // each, and filling the room first cost as much as the walk.
      : listed_(std::make_unique_for_overwrite<Number[]>(order.size())) {
    const std::size_t count = start.size() - 1;
    std::size_t kidsListed = 0;
    // Folders listed by rising number are each listed once, and then by
    // number already: the common case needs no list of its own.
    bool rising = true;
    Number last = 0;
    for (const Number n : order) {
      if (n >= count) {
        missing_ = true;
        continue;
      }
      if (start[n] == start[n + 1]) continue;
      rising = rising && (listedSize_ == 0 || n > last);
      last = n;
      listed_[listedSize_++] = n;
      kidsListed += start[n + 1] - start[n];
    }
    if (!rising) {
      byNumber_.assign(listed_.get(), listed_.get() + listedSize_);
      std::ranges::sort(byNumber_);
      const auto repeated = std::ranges::unique(byNumber_);
      byNumber_.erase(repeated.begin(), repeated.end());
      kidsListed = 0;
      for (const Number n : byNumber_) kidsListed += start[n + 1] - start[n];
    }
    if (kidsListed != start[count] - start[0]) {
      // A folder order leaves out: every one, by number.
      rising = false;
      byNumber_.clear();
      for (Number n = 0; n < count; ++n) {
        if (start[n] != start[n + 1]) byNumber_.push_back(n);
      }
    }
    byNumberIsListed_ = rising;
  }

  // The folders as order lists them, again where it lists one again.
  std::span<const Number> listed() const {
    return {listed_.get(), listedSize_};
  }
  // Every folder once, by number: those of order when they hold every
  // kid, else each number with kids.
  std::span<const Number> byNumber() const {
    if (byNumberIsListed_) return listed();
    return byNumber_;
  }
  // Whether order lists a number past the last node (an id without one).
  bool missing() const { return missing_; }

 private:
  std::unique_ptr<Number[]> listed_;
  std::size_t listedSize_ = 0;
  std::vector<Number> byNumber_;
  bool byNumberIsListed_ = false;
  bool missing_ = false;
};

}  // namespace brevane::kit
