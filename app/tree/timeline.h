// A timeline document: a whole tree with one size per generation for every
// node, in flat form (a node names its parent by index), and one record of
// figures per generation. It comes from files, so decoding also checks that
// it forms a tree: node 0 exists, every parent index names a node, no
// parent chain loops, and every node has the same, non-zero number of sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/records/decode.h"
#include "errors/error.h"

namespace brevane::kit {

struct Timeline {
  struct Frame {
    std::string date;
    std::int64_t used = 0;
    std::optional<double> eta_days;
  };
  struct Node {
    std::string n;
    // The parent's index; negative for a top node.
    std::int64_t p = -1;
    std::vector<std::int64_t> a;
    std::optional<std::int64_t> ns;
    std::optional<std::int64_t> xs;
  };

  std::string root;
  std::int64_t unit = 1;
  std::int64_t capacity = 0;
  std::int64_t reserve = 0;
  std::vector<Frame> frames;
  std::vector<Node> nodes;
};

Status Decode(const Json& value, Timeline::Frame& out);
Status Decode(const Json& value, Timeline::Node& out);
// Every key is required but eta_days, ns and xs; then the tree checks.
Status Decode(const Json& value, Timeline& out);

}  // namespace brevane::kit
