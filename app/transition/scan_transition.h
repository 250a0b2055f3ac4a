// The value model of the scan move: after a rescan the app plays the
// change from the tree it showed to the tree the engine returned as one
// animation. `combine` merges the two trees into one with two sizes per
// node, [before, after], classifies every node and adds ghosts for folders
// that went away; `fills` says which folders need more detail before that;
// the rest are the chip, the highlighted bands and the timing curves.
//
// The trees must be consistent (the invariants of VTree); a tree that is
// not gives an empty result (no move), never a crash.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/chart/change_part.h"
#include "app/transition/scan_kinds.h"
#include "app/transition/scan_matches.h"
#include "app/tree/vtree.h"

namespace brevane::kit::ScanTransition {

// Seconds of the spring part of the move.
inline constexpr double duration = 0.8;
// The share of a hidden item's size a remainder must reach to be worth
// detailing, and the share that sets a fill's fraction.
inline constexpr double fillFloor = 0.25;

struct FreedLabel {
  std::string id;
  std::string text;
  friend bool operator==(const FreedLabel&, const FreedLabel&) = default;
};

struct Combined {
  // The new tree's root and unit; every node's `a` is [before, after].
  VTree tree;
  // Every copied node and ghost; remainders have none.
  Kinds kind;
  // Bytes the root changed by; positive when it grew.
  double net = 0;
  // The deepest folder among those that freed nearly the most.
  std::optional<std::string> biggestFreed;
  // The largest deleted ghost and its caption.
  std::optional<FreedLabel> freedLabel;
};

struct Fill {
  enum class Side { old, current };  // `new` is a keyword of C++
  Side side = Side::old;
  // A node of the tree named by side.
  std::string parent;
  // The smallest child share worth fetching under parent.
  double fraction = 0;
  // Match keys of the items expected under parent.
  std::unordered_set<std::string> keys;
  friend bool operator==(const Fill&, const Fill&) = default;
};

struct Chip {
  std::string text;
  bool freed = false;
  friend bool operator==(const Chip&, const Chip&) = default;
};

struct Progress {
  double t = 0;
  // The cross-fade's opacity under reduced motion.
  std::optional<double> fade;
};

struct Pairs;

// The nodes of two scans paired once. match, combine and fills each rest
// on the pairing, and given two trees each pairs them anew: checking both
// trees and indexing the old one was a large part of each call, so a
// caller that wants more than one of them on the same two trees pairs
// them once and hands the pairing to each. The pairing refers to both
// trees, which must outlive it unchanged.
class Pairing {
 public:
  Pairing(const VTree& old, const VTree& current);
  // A temporary tree would be gone before the pairing is used.
  Pairing(VTree&&, const VTree&) = delete;
  Pairing(const VTree&, VTree&&) = delete;
  Pairing(VTree&&, VTree&&) = delete;
  Pairing(Pairing&&) noexcept;
  Pairing& operator=(Pairing&&) noexcept;
  ~Pairing();

  const VTree& old() const { return *old_; }
  const VTree& current() const { return *current_; }
  // By node number; nothing when either tree is empty or breaks the
  // tree's invariants (every result of the pairing is then empty).
  const Pairs* pairs() const { return pairs_.get(); }

 private:
  const VTree* old_;
  const VTree* current_;
  std::unique_ptr<const Pairs> pairs_;
};

// New id to old id: by identity first, then by place under a paired parent.
Matches match(const VTree& old, const VTree& current);
Matches match(const Pairing& pairing);
Combined combine(const VTree& old, const VTree& current);
Combined combine(const Pairing& pairing);
// Parents whose remainder could hold items the other tree lists, largest
// first, at most limit.
std::vector<Fill> fills(const VTree& old, const VTree& current, int limit);
std::vector<Fill> fills(const Pairing& pairing, int limit);
// "Freed 1.2 GB since last scan" or "+1.2 GB since last scan"; nothing
// under 100 MB or for NaN.
std::optional<Chip> chip(double net);
// The band from the old size to the size at t of a node that grew.
std::optional<Instrument::Part> growthPart(const VNode& node, double t,
                                           double unit);
// The band that is going away of a node that shrank.
std::optional<Instrument::Part> freedPart(const VNode& node, double t);
// The move's position for the time since it started: a damped spring
// (damping ratio 0.9) scaled to reach 1 at `duration`; under reduced
// motion at once, with a 0.3 s cross-fade.
Progress progress(double elapsed, bool reduceMotion);
double sliverOpacity(double progress);
double ghostOpacity(double elapsed);

}  // namespace brevane::kit::ScanTransition
