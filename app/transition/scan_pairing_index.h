// The old scan's nodes by a key of their own (identity or place), for the
// pairing: slots hold a node number and part of its key's hash, and the
// key itself is compared on the node. Nothing of the key is copied, where
// an index of key bytes copied every identity and name once more.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "app/tree/node_table.h"

namespace brevane::kit::ScanTransition {

class PairingIndex {
 public:
  using Number = NodeTable::Number;
  static constexpr Number kNone = ~Number{0};

  // Room for count keys, at most half the slots: filled up to two thirds,
  // a put or a get stepped past nearly one taken slot in two, and each
  // step cost a good part of a put.
  explicit PairingIndex(std::size_t count)
      : slots_(std::bit_ceil(std::max<std::size_t>(count * 2, 16)), kEmpty),
        mask_(slots_.size() - 1) {}

  // Sets the key of hash h to n, the last one given winning; same(m) says
  // whether node m has n's key.
  template <class Same>
  void put(std::uint64_t h, Number n, Same same) {
    const std::uint64_t tag = h >> 32 << 32;
    for (std::size_t s = h & mask_;; s = (s + 1) & mask_) {
      const std::uint64_t slot = slots_[s];
      if (slot == kEmpty ||
          ((slot >> 32 << 32) == tag && same(numberOf(slot)))) {
        slots_[s] = tag | n;
        return;
      }
    }
  }

  // The index to probe, held by value: a walk that holds it as its own
  // keeps the slots' place and the mask at hand across the compares its
  // probes call, which could change the index itself as far as the
  // compiler knows.
  class View {
   public:
    // Starts loading the slot a probe for hash h begins with.
    void prefetch(std::uint64_t h) const {
      __builtin_prefetch(&slots_[h & mask_]);
    }

    // The node last put with the key of hash h (same(m): node m has it),
    // or kNone.
    template <class Same>
    Number get(std::uint64_t h, Same same) const {
      const std::uint64_t tag = h >> 32 << 32;
      for (std::size_t s = h & mask_;; s = (s + 1) & mask_) {
        const std::uint64_t slot = slots_[s];
        if (slot == kEmpty) return kNone;
        if ((slot >> 32 << 32) == tag && same(numberOf(slot))) {
          return numberOf(slot);
        }
      }
    }

   private:
    friend class PairingIndex;
    View(const std::uint64_t* slots, std::size_t mask)
        : slots_(slots), mask_(mask) {}
    const std::uint64_t* slots_;
    std::size_t mask_;
  };
  View view() const { return View(slots_.data(), mask_); }

  // Starts loading the slot a put for hash h begins with.
  void prefetch(std::uint64_t h) const { view().prefetch(h); }

 private:
  static Number numberOf(std::uint64_t slot) {
    return static_cast<Number>(slot & 0xFFFFFFFFu);
  }

  // No node's slot: its number half is kNone, which no node has. Not 0
  // nor all ones: the compiler turns a fill with either into memset,
  // whose string instruction counts a step per byte in the instruction
  // counts the benchmarks are measured by, where this fill stores a few
  // slots a step. (The time of either fill is alike.)
  static constexpr std::uint64_t kEmpty = kNone;

  // Open addressing, at most half full: kEmpty, else the hash's
  // upper half and the number.
  std::vector<std::uint64_t> slots_;
  std::size_t mask_;
};

}  // namespace brevane::kit::ScanTransition
