// Where a drag along the history bar stands: the two neighbouring tree
// stops around the pointer and how far it has gone from the earlier to the
// later one. Pure, so the bar's geometry can be tested as a table.
#pragma once

#include <optional>
#include <vector>

namespace brevane::model {

struct DragPair {
  int a = 0;  // the earlier stop
  int b = 0;  // the later stop
  // 0 on a, 1 on b; 1 when a and b are one stop.
  double fraction = 1;
  friend bool operator==(const DragPair&, const DragPair&) = default;
};

// The pair for pointer position p among candidates (ascending stop
// indexes, each with a finite position in positions). The pointer is
// clamped to the candidates' span; a pointer on a candidate pairs the one
// before it with it at fraction 1. None without candidates or when a
// candidate has no finite position.
std::optional<DragPair> DragPairAt(double p,
                                   const std::vector<double>& positions,
                                   const std::vector<int>& candidates);

}  // namespace brevane::model
