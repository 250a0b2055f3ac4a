// A tree's last invariant check, held by the tree itself: pairing two
// scans checks both trees, and the scan move pairs the same two trees more
// than once (fills, then combine), so a tree unchanged since its last
// check is not walked again. The holder is copied with the tree and is
// safe to read and fill from const trees on several threads.
#pragma once

#include <atomic>
#include <memory>

namespace brevane::kit {

// What the check found, with what it was found of (vtree_check.cpp).
struct CheckMemo;

class RememberedCheck {
 public:
  RememberedCheck() = default;
  RememberedCheck(const RememberedCheck& other) : held_(other.get()) {}
  RememberedCheck& operator=(const RememberedCheck& other) {
    held_.store(other.get());
    return *this;
  }

  std::shared_ptr<const CheckMemo> get() const { return held_.load(); }
  // Kept beside a const tree: it says what the tree is, it changes none of it.
  void set(std::shared_ptr<const CheckMemo> memo) const {
    held_.store(std::move(memo));
  }

 private:
  mutable std::atomic<std::shared_ptr<const CheckMemo>> held_;
};

}  // namespace brevane::kit
