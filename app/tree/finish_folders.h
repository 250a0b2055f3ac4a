// The folders finish visits, picked out of a tree's order by their kid
// ranges alone. Most of a tree is leaves: walking every entry of order,
// and then every number, to pass over them was a good part of finishing
// a served tree, and reading the ranges alone passes a leaf in a few
// loads.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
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
    const std::size_t kids = start[count] - start[0];
    if (!rising || kidsListed != kids) {
      // Order lists its folders in another order, or leaves one out:
      // every number with kids, which are order's folders marked by
      // number when it lists each (sorting those was slower), else found
      // by a walk over every number.
      rising = false;
      byNumber_ = std::make_unique_for_overwrite<Number[]>(count);
      if (!byMarks(start, kids)) {
        for (Number n = 0; n < count; ++n) {
          if (start[n] != start[n + 1]) byNumber_[folders_++] = n;
        }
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
  // Fills byNumber_ from the listed folders when they are every folder,
  // marked by number in a word per 64 numbers and read back in turn: a
  // combined tree lists its folders in no order, and passing over every
  // number for them read each leaf once more. False when order leaves a
  // folder out (then nothing is filled).
  [[gnu::noinline]] bool byMarks(std::span<const Number> start,
                                 std::size_t kids) {
    const std::size_t count = start.size() - 1;
    const std::size_t words = (count + 63) / 64;
    std::vector<std::uint64_t> marks(words, 0);
    // Each folder's kids counted once, however often it is listed: all
    // are listed exactly when these make up every kid.
    std::size_t kidsMarked = 0;
    for (const Number n : listed()) {
      std::uint64_t& word = marks[n / 64];
      const std::uint64_t bit = std::uint64_t{1} << (n % 64);
      if ((word & bit) == 0) kidsMarked += start[n + 1] - start[n];
      word |= bit;
    }
    if (kidsMarked != kids) return false;
    for (std::size_t w = 0; w < words; ++w) {
      for (std::uint64_t left = marks[w]; left != 0; left &= left - 1) {
        byNumber_[folders_++] =
            static_cast<Number>(w * 64 + std::countr_zero(left));
      }
    }
    return true;
  }

  std::unique_ptr<Number[]> listed_;
  std::size_t listedSize_ = 0;
  std::unique_ptr<Number[]> byNumber_;
  std::size_t folders_ = 0;
  bool byNumberIsListed_ = false;
  bool missing_ = false;
};

}  // namespace brevane::kit
