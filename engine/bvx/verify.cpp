// The full check of an index's record section: its checksum, every record
// decoding, the block index agreeing with the child counts, and the node
// order (breadth-first runs, each sorted by size then name).
#include <algorithm>
#include <cstring>

#include "bvx/decode.h"
#include "bvx/fault.h"
#include "bvx/reader.h"
#include "crc32c/crc32c.h"

namespace brevane::bvx {

namespace {

std::unexpected<Error> Corrupt() {
  return Fail("bvx: invalid or corrupt index");
}

}  // namespace

Status Index::VerifyRecords() const {
  std::uint32_t crc = 0;
  const std::uint8_t* records = records_;
  const std::uint64_t records_len = records_len_;
  auto st = Read([&] { crc = crc32c::Value(records, records_len); });
  if (!st) return st;
  if (crc != sections_[3].crc) return Fail("bvx: data checksum");

  std::vector<std::uint32_t> counts;
  counts.reserve(count_);
  std::uint64_t sum = 0;      // child counts of the records so far
  std::uint64_t parent = 0;   // the record whose run is being filled
  std::uint64_t run_end = 0;  // one past that run
  std::uint64_t prev_alloc = 0;
  std::uint32_t prev_name_id = 0;
  BlockBytes block;
  Dir d;
  std::uint32_t name_id = 0;
  for (std::uint32_t b = 0; b < blocks(); ++b) {
    if (auto s = CopyBlock(b, block); !s) return s;
    if (block.child_sum != sum) return Corrupt();
    RecordCursor cur(block, count_, dict_count_);
    for (std::uint64_t k = block.first; k < block.end; ++k) {
      if (!cur.Next(d, name_id)) return Corrupt();
      if (k == 0) {
        run_end = std::uint64_t{d.ChildCount} + 1;
      } else {
        if (sum < k) return Corrupt();  // no child count announced it
        bool starts_run = false;
        while (k >= run_end) {
          if (++parent >= counts.size()) return Corrupt();
          run_end += counts[parent];
          starts_run = true;
        }
        if (!starts_run && k != 1) {
          if (prev_alloc < d.Sub.Alloc) return Corrupt();
          if (prev_alloc == d.Sub.Alloc && prev_name_id != name_id) {
            // Names are needed only to order siblings of equal size.
            Dir prev;
            if (auto s = ResolveName(prev_name_id, prev); !s) return s;
            if (auto s = ResolveName(name_id, d); !s) return s;
            bool below = false;
            const Bytes a = d.Name;
            const Bytes p = prev.Name;
            auto t = Read([&] {
              below = std::lexicographical_compare(a.begin(), a.end(),
                                                   p.begin(), p.end());
            });
            if (!t) return t;
            if (below) return Corrupt();
          }
        }
      }
      counts.push_back(d.ChildCount);
      sum += d.ChildCount;
      if (sum >= count_) return Corrupt();
      prev_alloc = d.Sub.Alloc;
      prev_name_id = name_id;
    }
    if (cur.remaining() != 0) return Corrupt();
  }
  if (std::uint64_t{count_} != sum + 1) return Corrupt();
  return {};
}

}  // namespace brevane::bvx
