// The folders finish visits, picked out of a tree's order by their kid
// ranges alone. Most of a tree is leaves: walking every entry of order,
// and then every number, to pass over them was a good part of finishing
// a served tree, and reading the ranges alone passes a leaf in a few
// loads.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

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
    if (!rising || kidsListed != start[count] - start[0]) {
      // Order lists its folders in another order, or leaves one out:
      // every number with kids, which are order's folders when it lists
      // each (sorting those was slower than this walk).
      rising = false;
      byNumber_ = std::make_unique_for_overwrite<Number[]>(count);
      for (Number n = 0; n < count; ++n) {
        if (start[n] != start[n + 1]) byNumber_[folders_++] = n;
      }
    }
    byNumberIsListed_ = rising;
  }

  // The folders as order lists them, again where it lists one again.
  std::span<const Number> listed() const {
    return {listed_.get(), listedSize_};
  }
  // Every folder once, by number: each number with kids.
  std::span<const Number> byNumber() const {
    if (byNumberIsListed_) return listed();
    return {byNumber_.get(), folders_};
  }
  // Whether order lists a number past the last node (an id without one).
  bool missing() const { return missing_; }

 private:
  std::unique_ptr<Number[]> listed_;
  std::size_t listedSize_ = 0;
  std::unique_ptr<Number[]> byNumber_;
  std::size_t folders_ = 0;
  bool byNumberIsListed_ = false;
  bool missing_ = false;
};

}  // namespace brevane::kit
