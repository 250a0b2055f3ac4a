// The bytes a scan's listings may borrow, beyond their free allowance, to
// keep their entries in memory. One per scan, shared by every lister.
#pragma once

#include <atomic>
#include <cstdint>

namespace brevane::scan {

inline constexpr std::int64_t kStagingBudgetBytes = 32 << 20;

class stagingBudget {
 public:
  explicit stagingBudget(std::int64_t bytes = kStagingBudgetBytes)
      : left_(bytes) {}

  // Takes n bytes when at least n are left; all or nothing.
  bool take(std::int64_t n) {
    std::int64_t left = left_.load(std::memory_order_relaxed);
    while (left >= n) {
      if (left_.compare_exchange_weak(left, left - n,
                                      std::memory_order_relaxed)) {
        return true;
      }
    }
    return false;
  }
  void give(std::int64_t n) { left_.fetch_add(n, std::memory_order_relaxed); }
  std::int64_t left() const { return left_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> left_;
};

}  // namespace brevane::scan
