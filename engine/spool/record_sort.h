// In-place sorting of fixed-size records held back to back in one buffer.
// Sorting in place keeps an external sort inside its memory budget: an
// index or pointer array would cost up to as much again as 8-byte records.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace brevane::spool {

// Orders two records of the sort's record size: negative when a sorts
// before b, 0 when equal, positive otherwise.
using Compare =
    std::function<int(const std::uint8_t* a, const std::uint8_t* b)>;

// Byte-wise (memcmp) order of records of the given size. The sort
// recognises it and compares inline, without a call per comparison.
Compare CompareBytes(std::size_t record_size);

// The functor inside CompareBytes.
struct BytewiseOrder {
  std::size_t size;
  int operator()(const std::uint8_t* a, const std::uint8_t* b) const {
    return std::memcmp(a, b, size);
  }
};

// Byte-wise order of records of kFixed bytes, a multiple of 8: big-endian
// words compare like their bytes.
template <std::size_t kFixed>
struct WordOrder {
  int operator()(const std::uint8_t* a, const std::uint8_t* b) const {
    for (std::size_t off = 0; off < kFixed; off += 8) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a + off, 8);
      std::memcpy(&y, b + off, 8);
      if (x != y) {
        if constexpr (std::endian::native == std::endian::little) {
          x = __builtin_bswap64(x);
          y = __builtin_bswap64(y);
        }
        return x < y ? -1 : 1;
      }
    }
    return 0;
  }
};

// Calls visit with the fastest functor equal to compare for records of
// record_size bytes: an inline byte-wise order when compare came from
// CompareBytes, else compare itself.
template <class Visit>
decltype(auto) WithOrder(const Compare& compare, std::size_t record_size,
                         Visit&& visit) {
  if (compare.target<BytewiseOrder>() != nullptr) {
    switch (record_size) {
      case 8:
        return visit(WordOrder<8>{});
      case 16:
        return visit(WordOrder<16>{});
      case 24:
        return visit(WordOrder<24>{});
      case 32:
        return visit(WordOrder<32>{});
      default:
        return visit(BytewiseOrder{record_size});
    }
  }
  return visit(compare);
}

// Sorts count records of record_size bytes at data; not stable.
void SortRecords(std::uint8_t* data, std::size_t count, std::size_t record_size,
                 const Compare& compare);

}  // namespace brevane::spool
