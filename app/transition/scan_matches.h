// What match pairs: each new node's id with its old node's id. A scan move
// pairs tens of thousands of nodes, and a hash map of id texts cost two
// texts and a map node per pair to build and as many to free; this table
// lists each pair once as two views into the trees' own ids, whose nodes
// it holds (a copy of a node table shares its nodes and never sees them
// change), and finds a new id through the new tree's id index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/transition/id_table.h"
#include "app/tree/node_table.h"

namespace brevane::kit::ScanTransition {

// What iteration and find show, shaped like a map's entry: the new id
// and the old id paired with it.
struct MatchEntry {
  std::string_view first;
  std::string_view second;
};

class Matches : public EntryList<MatchEntry> {
 public:
  using Number = NodeTable::Number;

  Matches() = default;
  // toOld[n]: the number in old of the node paired with current's node n,
  // or kNone.
  Matches(const NodeTable& old, const NodeTable& current,
          const std::vector<Number>& toOld, Number kNone);

  const_iterator find(std::string_view id) const;
  bool contains(std::string_view id) const { return find(id) != end(); }
  // The old id paired with id; throws std::out_of_range when it has none,
  // as a map.
  std::string_view at(std::string_view id) const;

  // The same pairs.
  friend bool operator==(const Matches& x, const Matches& y);
  friend bool operator==(const Matches& x,
                         const std::unordered_map<std::string, std::string>& y);

 private:
  // Hold the nodes the entries' ids lie in.
  NodeTable old_;
  NodeTable current_;
  // entries_[i]'s new node number, rising.
  std::vector<Number> numbers_;
};

}  // namespace brevane::kit::ScanTransition
