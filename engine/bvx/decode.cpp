#include "bvx/decode.h"

#include "bvx/record.h"

namespace brevane::bvx {
namespace {

bool AddOK(std::uint64_t a, std::uint64_t b, std::uint64_t& sum) {
  return !__builtin_add_overflow(a, b, &sum);
}

}  // namespace

bool RecordCursor::Next(Dir& d, std::uint32_t& name_id) {
  std::vector<LargeFile> large = std::move(d.Large);
  large.clear();
  d = Dir{};

  const std::uint64_t children = c_.Varint();
  const std::uint64_t name = c_.Varint();
  const std::uint64_t fid_delta = c_.Varint();
  const std::uint64_t ct_delta = c_.Varint();
  d.Sub.Alloc = c_.Varint();
  d.Sub.Logical = c_.Varint();
  d.Sub.Files = c_.Varint();
  d.Sub.Dirs = c_.Varint();
  const std::uint64_t flags = c_.Flags();
  const std::uint64_t mask = c_.Varint();
  if (!c_.ok() || children >= node_count_ || name >= dict_count_ ||
      mask > kMaskAll) {
    return false;
  }
  d.ChildCount = static_cast<std::uint32_t>(children);
  name_id = static_cast<std::uint32_t>(name);
  // Deltas wrap in 64 bits, as the writer takes them.
  prev_fid_ += static_cast<std::uint64_t>(ZigzagDecode(fid_delta));
  prev_ct_ = static_cast<std::int64_t>(static_cast<std::uint64_t>(prev_ct_) +
                                       static_cast<std::uint64_t>(
                                           ZigzagDecode(ct_delta)));
  d.FileID = prev_fid_;
  d.CrtimeSec = prev_ct_;
  d.Flags = flags & ~std::uint64_t{kFlagHasLarge};

  std::uint64_t v[9] = {};
  for (unsigned bit = 0; bit < 9; ++bit) {
    if (mask & (1u << bit)) v[bit] = c_.Varint();
  }
  if (!c_.ok()) return false;
  const bool leaf = d.ChildCount == 0;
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
  if (!AddOK(d.Sub.Alloc, v[6], d.SubNaive) || v[7] > d.SubNaive) {
    return false;
  }
  d.SubExclusive = d.SubNaive - v[7];

  if (flags & kFlagHasLarge) {
    const std::uint64_t rows = c_.Varint();
    // Each row takes at least 6 bytes, which bounds what a corrupt count
    // can make us reserve.
    if (!c_.ok() || rows == 0 || rows > c_.remaining() / 6) return false;
    large.reserve(rows);
    for (std::uint64_t i = 0; i < rows; ++i) {
      LargeFile f;
      const std::uint64_t len = c_.Varint();
      Bytes n = c_.Take(len);
      f.Alloc = c_.Varint();
      f.Logical = c_.Varint();
      const std::uint64_t naive = c_.Varint();
      const std::uint64_t excl = c_.Varint();
      f.Flags = c_.Flags();
      if (!c_.ok() || !AddOK(f.Alloc, naive, f.Naive) || excl > f.Naive) {
        return false;
      }
      f.Exclusive = f.Naive - excl;
      f.Name = Bytes(origin_ + (n.data() - base_), n.size());
      large.push_back(f);
    }
  }
  d.Large = std::move(large);
  auto other = OtherFiles(v[8], d);
  if (!other) return false;
  d.OtherFiles = *other;
  return true;
}

}  // namespace brevane::bvx
