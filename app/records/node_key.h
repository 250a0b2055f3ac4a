// The keys of a node object (a tree or disk reply's `node` and its
// children) that TreeNode reads, for the readers that go through a reply
// key by key instead of through a JSON document.
#pragma once

#include <cstdint>
#include <string_view>

namespace brevane::kit {

enum class NodeKey : std::uint8_t {
  handle,  // "h"
  name,
  kind,
  alloc,
  logical,
  naive,
  exclusive,
  files,
  dirs,
  items,
  shared,
  flags,
  growth,
  growthApprox,
  growthUnsure,
  fid,
  crtime,
  children,
  // path, inside, index, includes, volume_name, capacity: the whole-drive
  // view's facts, each read leniently (DecodeDiskFacts).
  lenient,
  other,  // a key the record does not read
};

NodeKey NodeKeyOf(std::string_view key);

}  // namespace brevane::kit
