// The wins brief recommends: the largest first, those that passed their
// safety checks before those whose checks did not finish, never one that
// was checked and found unsafe, and never two that overlap.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brevane::report {

// One candidate of brief's free list; PickWins reads Path, Exclusive,
// Checked and Safe.
struct Win {
  std::string Path;
  std::string What;
  std::string Kind;  // "cache", "worktree" or "node_modules"
  std::uint64_t Exclusive = 0;
  std::string Method;
  std::string Safety;
  bool Checked = false;
  bool Safe = false;
  std::int64_t GrowthPerDay = 0;
};

// At most n wins, a new list; the input keeps its order.
std::vector<Win> PickWins(std::span<const Win> wins, int n);

}  // namespace brevane::report
