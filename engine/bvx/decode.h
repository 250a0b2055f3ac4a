// Decoding of the records of one block, from a private copy of the block's
// bytes (so no decoding runs on the mapping itself, where a fault could
// interrupt it). Names of large-file rows are handed out as views into the
// mapping at the place the copy came from.
#pragma once

#include <bit>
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
      : p_(block.buf.data()),
        end_(block.buf.data() + block.len),
        base_(block.buf.data()),
        origin_(block.origin),
        node_count_(node_count),
        dict_count_(dict_count) {}

  // Decodes the next record into d, all but its Name; false when the bytes
  // do not form a valid record.
  bool Next(Dir& d, std::uint32_t& name_id);
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

 private:
  // The primitives of bvx/format.h's Cursor with a fast path for values
  // of up to 8 bytes; same rules, same first failure.
  // Inlined: a record is a dozen of them, and the call cost as much as
  // the decoding.
  [[gnu::always_inline]] std::uint64_t Varint() {
    // Lengths vary from field to field, so instead of a branch per byte
    // (which the processor mispredicts) one 8-byte load finds the end byte
    // and shifts gather the 7-bit groups. Longer values and the last bytes
    // of a block take the byte loop.
    if (end_ - p_ >= 8) [[likely]] {
      const std::uint64_t w = LoadU64(p_);
      const std::uint64_t stop = ~w & 0x8080808080808080ull;
      if (stop != 0) [[likely]] {
        p_ += std::countr_zero(stop) / 8 + 1;
        // stop ^ (stop - 1) keeps the bytes up to the end byte.
        std::uint64_t x = w & (stop ^ (stop - 1)) & 0x7F7F7F7F7F7F7F7Full;
        x = ((x & 0x7F007F007F007F00ull) >> 1) | (x & 0x007F007F007F007Full);
        x = ((x & 0x3FFF00003FFF0000ull) >> 2) | (x & 0x00003FFF00003FFFull);
        return ((x & 0x0FFFFFFF00000000ull) >> 4) | (x & 0x000000000FFFFFFFull);
      }
    }
    return SlowVarint();
  }
  std::uint64_t SlowVarint();
  std::uint64_t Flags();
  Bytes Take(std::uint64_t n);
  void Fail() {
    ok_ = false;
    p_ = end_;
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  bool ok_ = true;
  const std::uint8_t* base_;
  const std::uint8_t* origin_;
  std::uint32_t node_count_;
  std::uint32_t dict_count_;
  std::uint64_t prev_fid_ = 0;
  std::int64_t prev_ct_ = 0;
};

}  // namespace brevane::bvx
