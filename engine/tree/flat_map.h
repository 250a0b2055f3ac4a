// An open-addressing hash map for the tree's side tables (overflow values,
// deep depths, name heads). Keys and values are small integers;
// one key value, kEmpty, marks a free slot and can never be stored. Linear
// probing with backward-shift deletion keeps lookups short without
// tombstones, and each entry costs sizeof(K) + sizeof(V) bytes of slot at
// most 3/4 full, far less than a node-based map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brevane::tree {

template <class K, class V, K kEmpty>
class FlatMap {
 public:
  std::size_t size() const { return count_; }

  const V* Find(K key) const {
    if (count_ == 0) return nullptr;
    for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
      if (keys_[i] == key) return &values_[i];
      if (keys_[i] == kEmpty) return nullptr;
    }
  }

  // Inserts the key or replaces its value.
  void Set(K key, V value) {
    if ((count_ + 1) * 4 > keys_.size() * 3) Grow();
    std::size_t i = Home(key);
    while (keys_[i] != kEmpty && keys_[i] != key) i = (i + 1) & mask_;
    if (keys_[i] == kEmpty) {
      keys_[i] = key;
      ++count_;
    }
    values_[i] = value;
  }

  // Removes the key; false when it was absent.
  bool Erase(K key) {
    if (count_ == 0) return false;
    std::size_t hole = Home(key);
    while (keys_[hole] != key) {
      if (keys_[hole] == kEmpty) return false;
      hole = (hole + 1) & mask_;
    }
    // Pull back every later entry of the probe run that may live in the
    // hole, so that no lookup meets an empty slot before its key.
    for (std::size_t j = (hole + 1) & mask_; keys_[j] != kEmpty;
         j = (j + 1) & mask_) {
      std::size_t home = Home(keys_[j]);
      bool movable = ((j - home) & mask_) >= ((j - hole) & mask_);
      if (movable) {
        keys_[hole] = keys_[j];
        values_[hole] = values_[j];
        hole = j;
      }
    }
    keys_[hole] = kEmpty;
    --count_;
    return true;
  }

 private:
  std::size_t Home(K key) const {
    // Fibonacci hashing: spreads sequential row numbers over the table.
    return static_cast<std::size_t>(
        (static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  void Grow() {
    std::vector<K> old_keys = std::move(keys_);
    std::vector<V> old_values = std::move(values_);
    std::size_t capacity = old_keys.empty() ? 16 : old_keys.size() * 2;
    keys_.assign(capacity, kEmpty);
    values_.assign(capacity, V{});
    mask_ = capacity - 1;
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c >>= 1) --shift_;
    count_ = 0;
    for (std::size_t i = 0; i < old_keys.size(); ++i) {
      if (old_keys[i] != kEmpty) Set(old_keys[i], old_values[i]);
    }
  }

  std::vector<K> keys_;
  std::vector<V> values_;
  std::size_t count_ = 0;
  std::size_t mask_ = 0;
  unsigned shift_ = 64;
};

}  // namespace brevane::tree
