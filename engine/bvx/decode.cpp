/*
 * Decodes a block's bytes into Dir records, one per Next call. A failed read clears ok_ and moves
 * p_ to end_, so every later read fails too and yields zero; Next can therefore read a run of
 * fields and test ok_ once. FileID and CrtimeSec are running sums kept in the cursor, so records
 * must be decoded in order from the block's first.
 */
#include "bvx/decode.h"

#include <bit>

#include "bvx/record.h"

namespace brevane::bvx {
namespace {

bool AddOK(std::uint64_t a, std::uint64_t b, std::uint64_t& sum) {
  return !__builtin_add_overflow(a, b, &sum);
}

bool SubOK(std::uint64_t& a, std::uint64_t b) {
  if (b > a) return false;
  a -= b;
  return true;
}

}  // namespace

// Each byte adds seven bits, lowest group first, until one has its top bit clear: 0xAC 0x02 gives
// 44 + (2 << 7) = 300.
std::uint64_t RecordCursor::SlowVarint() {
  std::uint64_t v = 0;
  if (remaining() >= kMaxVarint) {
    // No bounds to check on the way: the compiler unrolls this.
    for (unsigned i = 0; i < kMaxVarint; ++i) {
      const std::uint8_t b = p_[i];
      v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) {
        // The last permitted byte may add only a single bit; a larger value or a further
        // continuation bit breaks out to Fail.
        if (i == kMaxVarint - 1 && b > 1) break;
        p_ += i + 1;
        return v;
      }
    }
    Fail();
    return 0;
  }
  for (unsigned i = 0; i < kMaxVarint; ++i) {
    if (p_ == end_) {
      Fail();
      return 0;
    }
    const std::uint8_t b = *p_++;
    if (i == kMaxVarint - 1 && b > 1) {
      Fail();
      return 0;
    }
    v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) return v;
  }
  Fail();
  return 0;
}

// A byte below 0x80 is the value itself, and 0x80 announces a varint behind it: 0x05 gives 5,
// while 0x80 0xAC 0x02 gives 300.
std::uint64_t RecordCursor::Flags() {
  if (p_ == end_) {
    Fail();
    return 0;
  }
  const std::uint8_t b = *p_++;
  if (b < 0x80) return b;
  if (b > 0x80) {
    Fail();
    return 0;
  }
  return Varint();
}

Bytes RecordCursor::Take(std::uint64_t n) {
  if (!ok_ || n > remaining()) {
    Fail();
    return {};
  }
  Bytes out(p_, static_cast<std::size_t>(n));
  p_ += n;
  return out;
}

bool RecordCursor::Next(Dir& d, std::uint32_t& name_id) {
  // Every field but Name and Large is assigned below; Large keeps its
  // capacity from record to record, so a walk allocates once at most.
  d.Name = {};
  d.Large.clear();

  const std::uint64_t children = Varint();
  const std::uint64_t name = Varint();
  const std::uint64_t fid_delta = Varint();
  const std::uint64_t ct_delta = Varint();
  d.Sub.Alloc = Varint();
  d.Sub.Logical = Varint();
  d.Sub.Files = Varint();
  d.Sub.Dirs = Varint();
  const std::uint64_t flags = Flags();
  const std::uint64_t mask = Varint();
  // Checked before the casts below, which then lose no bits. On false, here or later, d may be
  // half filled and must be dropped.
  if (!ok_ || children >= node_count_ || name >= dict_count_ ||
      mask > kMaskAll) {
    return false;
  }
  d.ChildCount = static_cast<std::uint32_t>(children);
  name_id = static_cast<std::uint32_t>(name);
  // Deltas wrap in 64 bits, as the writer takes them.
  prev_fid_ += static_cast<std::uint64_t>(ZigzagDecode(fid_delta));
  prev_ct_ = static_cast<std::int64_t>(
      static_cast<std::uint64_t>(prev_ct_) +
      static_cast<std::uint64_t>(ZigzagDecode(ct_delta)));
  d.FileID = prev_fid_;
  d.CrtimeSec = prev_ct_;
  d.Flags = flags & ~std::uint64_t{kFlagHasLarge};

  std::uint64_t v[9] = {};
  // Each set bit stands for one stored value, lowest bit first: a mask of 5 fills v[0] and v[2],
  // and the rest stay zero.
  for (auto m = static_cast<std::uint32_t>(mask); m != 0; m &= m - 1) {
    v[std::countr_zero(m)] = Varint();
  }
  if (!ok_) return false;
  const bool leaf = d.ChildCount == 0;
  // A leaf's direct totals are its subtree's, so they need not be stored: without the mask bit,
  // Sub.Alloc 4096 gives a leaf 4096 and a directory with children 0.
  d.DirectAlloc = (mask & kMaskDirectAlloc) ? v[0] : (leaf ? d.Sub.Alloc : 0);
  d.OwnAlloc = v[1];
  d.DirectLogical =
      (mask & kMaskDirectLogical) ? v[2] : (leaf ? d.Sub.Logical : 0);
  d.DirectFiles = (mask & kMaskDirectFiles) ? v[3] : (leaf ? d.Sub.Files : 0);
  d.ExclHere = v[4];
  if (mask & kMaskDirectExclusive) {
    d.DirectExclusive = v[5];
  } else {
    if (d.OwnAlloc > d.DirectAlloc) return false;
    d.DirectExclusive = d.DirectAlloc - d.OwnAlloc;
  }
  // Sub.Alloc 100 with v[6] 20 and v[7] 30 gives SubNaive 120 and SubExclusive 90.
  if (!AddOK(d.Sub.Alloc, v[6], d.SubNaive) || v[7] > d.SubNaive) {
    return false;
  }
  d.SubExclusive = d.SubNaive - v[7];

  // The files without a row: the direct totals less OwnAlloc and the rows
  // (the rules of OtherFiles in bvx/record.h, inlined for speed).
  FileTotals& other = d.OtherFiles;
  other.Alloc = d.DirectAlloc;
  other.Logical = d.DirectLogical;
  other.Count = d.DirectFiles;
  other.Exclusive = d.DirectExclusive;
  if (!SubOK(other.Alloc, d.OwnAlloc)) return false;
  if (flags & kFlagHasLarge) {
    const std::uint64_t rows = Varint();
    // Each row takes at least 6 bytes, which bounds what a corrupt count
    // can make us reserve.
    if (!ok_ || rows == 0 || rows > remaining() / 6) return false;
    d.Large.reserve(rows);
    for (std::uint64_t i = 0; i < rows; ++i) {
      LargeFile& f = d.Large.emplace_back();
      const std::uint64_t len = Varint();
      Bytes n = Take(len);
      f.Alloc = Varint();
      f.Logical = Varint();
      const std::uint64_t naive = Varint();
      const std::uint64_t excl = Varint();
      f.Flags = Flags();
      if (!ok_ || !AddOK(f.Alloc, naive, f.Naive) || excl > f.Naive) {
        return false;
      }
      f.Exclusive = f.Naive - excl;
      // Moves the view from the copy, whose buffer is reused across blocks, to the same offset in
      // the mapping.
      f.Name = Bytes(origin_ + (n.data() - base_), n.size());
      // Three direct files with two rows leave a Count of 1; rows that add up to more than the
      // direct totals make the record invalid.
      if (!SubOK(other.Alloc, f.Alloc) || !SubOK(other.Logical, f.Logical) ||
          !SubOK(other.Count, 1) || !SubOK(other.Exclusive, f.Exclusive)) {
        return false;
      }
    }
  }
  return AddOK(other.Alloc, v[8], other.Naive);
}

}  // namespace brevane::bvx
