// What the scan move made of each node of its merged tree, by id. A scan
// move classifies every node of a tree of tens of thousands, and a hash
// map of id texts cost an allocation or two per node to build and as many
// to free; this table lists each id once as a view into the merged tree's
// own id index, which it shares, and finds ids through that index.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/transition/id_table.h"
#include "app/tree/id_index.h"

namespace brevane::kit::ScanTransition {

enum class Kind {
  kept,
  newItem,  // spelt so because `new` is a keyword of C++
  moved,
  deleted,
  movedAway,
};

// What iteration and find show, shaped like a map's entry.
struct KindEntry {
  std::string_view first;
  Kind second;
};

class Kinds : public EntryList<KindEntry> {
 public:
  Kinds() = default;
  // byNumber[n]: the kind of the node numbered n in index as its value,
  // or kNoKind for none: a byte a node, filled for a whole tree.
  static constexpr std::uint8_t kNoKind = 0xFF;
  Kinds(std::shared_ptr<const IdIndex> index,
        std::span<const std::uint8_t> byNumber);

  const_iterator find(std::string_view id) const;
  bool contains(std::string_view id) const { return find(id) != end(); }
  // The kind of id; throws std::out_of_range when it has none, as a map.
  Kind at(std::string_view id) const;
  void clear() { *this = Kinds(); }

  // The same ids with the same kinds.
  friend bool operator==(const Kinds& x, const Kinds& y);

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  // Holds the bytes the entries' ids point into; shared, so never changed.
  std::shared_ptr<const IdIndex> index_;
  // By node number: its place in entries_, kNone for a node without kind.
  std::vector<std::uint32_t> placeOf_;
};

}  // namespace brevane::kit::ScanTransition
