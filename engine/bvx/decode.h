// Decoding of the records of one block, from a private copy of the block's
// bytes (so no decoding runs on the mapping itself, where a fault could
// interrupt it). Names of large-file rows are handed out as views into the
// mapping at the place the copy came from.
#pragma once

#include <cstdint>
#include <vector>

#include "bvx/format.h"
#include "bvx/types.h"

namespace brevane::bvx {

struct BlockBytes {
  std::vector<std::uint8_t> buf;  // grows, never shrinks, across blocks
  std::size_t len = 0;
  const std::uint8_t* origin = nullptr;  // where the bytes lie in the map
  std::uint32_t first = 0;               // id of the block's first record
  std::uint32_t end = 0;                 // one past its last id
  std::uint64_t child_sum = 0;  // child counts of the records before it
  Bytes bytes() const { return {buf.data(), len}; }
};

class RecordCursor {
 public:
  RecordCursor(const BlockBytes& block, std::uint32_t node_count,
               std::uint32_t dict_count)
      : c_(block.bytes()),
        base_(block.buf.data()),
        origin_(block.origin),
        node_count_(node_count),
        dict_count_(dict_count) {}

  // Decodes the next record into d, all but its Name; false when the bytes
  // do not form a valid record.
  bool Next(Dir& d, std::uint32_t& name_id);
  std::size_t remaining() const { return c_.remaining(); }

 private:
  Cursor c_;
  const std::uint8_t* base_;
  const std::uint8_t* origin_;
  std::uint32_t node_count_;
  std::uint32_t dict_count_;
  std::uint64_t prev_fid_ = 0;
  std::int64_t prev_ct_ = 0;
};

}  // namespace brevane::bvx
