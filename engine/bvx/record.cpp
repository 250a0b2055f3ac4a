#include "bvx/record.h"

namespace brevane::bvx {
namespace {

constexpr std::uint64_t kHasLarge = kFlagHasLarge;

std::unexpected<Error> CorruptRecord() {
  return Fail("bvx: invalid or corrupt index");
}

// Subtracts b from a, failing instead of wrapping below zero.
bool Sub(std::uint64_t& a, std::uint64_t b) {
  if (b > a) return false;
  a -= b;
  return true;
}

// The most bytes a record takes before its large files: nineteen varints
// and the flag form's escape byte. The fixed part is made on the stack and
// appended at once: appending it a byte at a time, each append checking
// the string's room, was a good share of encoding an index.
constexpr std::size_t kFixedRecordMax = 20 * kMaxVarint;

}  // namespace

void EncodeRecord(std::string& buf, std::uint64_t name_id,
                  std::uint64_t prev_file_id, std::int64_t prev_crtime,
                  const Dir& d) {
  char fixed[kFixedRecordMax];
  char* p = fixed;
  p = WriteVarint(p, d.ChildCount);
  p = WriteVarint(p, name_id);
  // Deltas wrap in 64 bits, so any pair of values round-trips.
  p = WriteVarint(
      p, ZigzagEncode(static_cast<std::int64_t>(d.FileID - prev_file_id)));
  p = WriteVarint(p, ZigzagEncode(static_cast<std::int64_t>(
                         static_cast<std::uint64_t>(d.CrtimeSec) -
                         static_cast<std::uint64_t>(prev_crtime))));
  p = WriteVarint(p, d.Sub.Alloc);
  p = WriteVarint(p, d.Sub.Logical);
  p = WriteVarint(p, d.Sub.Files);
  p = WriteVarint(p, d.Sub.Dirs);
  p = WriteFlags(p, d.Large.empty() ? d.Flags : (d.Flags | kHasLarge));

  const bool leaf = d.ChildCount == 0;
  std::uint64_t values[9];
  values[0] = d.DirectAlloc;
  values[1] = d.OwnAlloc;
  values[2] = d.DirectLogical;
  values[3] = d.DirectFiles;
  values[4] = d.ExclHere;
  values[5] = d.DirectExclusive;
  values[6] = d.SubNaive - d.Sub.Alloc;
  values[7] = d.SubNaive - d.SubExclusive;
  values[8] = d.OtherFiles.Naive - d.OtherFiles.Alloc;

  std::uint32_t mask = 0;
  if (d.DirectAlloc != (leaf ? d.Sub.Alloc : 0)) mask |= kMaskDirectAlloc;
  if (d.OwnAlloc != 0) mask |= kMaskOwnAlloc;
  if (d.DirectLogical != (leaf ? d.Sub.Logical : 0)) mask |= kMaskDirectLogical;
  if (d.DirectFiles != (leaf ? d.Sub.Files : 0)) mask |= kMaskDirectFiles;
  if (d.ExclHere != 0) mask |= kMaskExclHere;
  // A reader can only derive the default when OwnAlloc fits in DirectAlloc.
  if (d.OwnAlloc > d.DirectAlloc ||
      d.DirectExclusive != d.DirectAlloc - d.OwnAlloc) {
    mask |= kMaskDirectExclusive;
  }
  if (values[6] != 0) mask |= kMaskSubNaive;
  if (values[7] != 0) mask |= kMaskSubExclusive;
  if (values[8] != 0) mask |= kMaskOtherNaive;

  p = WriteVarint(p, mask);
  for (unsigned bit = 0; bit < 9; ++bit) {
    if (mask & (1u << bit)) p = WriteVarint(p, values[bit]);
  }
  buf.assign(fixed, static_cast<std::size_t>(p - fixed));

  if (d.Large.empty()) return;
  PutVarint(buf, d.Large.size());
  for (const LargeFile& f : d.Large) {
    PutVarint(buf, f.Name.size());
    buf.append(AsText(f.Name));
    PutVarint(buf, f.Alloc);
    PutVarint(buf, f.Logical);
    PutVarint(buf, f.Naive - f.Alloc);
    PutVarint(buf, f.Naive - f.Exclusive);
    PutFlags(buf, f.Flags);
  }
}

Result<FileTotals> OtherFiles(std::uint64_t stored_bit8, const Dir& d) {
  FileTotals t;
  t.Alloc = d.DirectAlloc;
  t.Logical = d.DirectLogical;
  t.Count = d.DirectFiles;
  t.Exclusive = d.DirectExclusive;
  if (!Sub(t.Alloc, d.OwnAlloc)) return CorruptRecord();
  for (const LargeFile& f : d.Large) {
    if (!Sub(t.Alloc, f.Alloc) || !Sub(t.Logical, f.Logical) ||
        !Sub(t.Count, 1) || !Sub(t.Exclusive, f.Exclusive)) {
      return CorruptRecord();
    }
  }
  t.Naive = t.Alloc + stored_bit8;
  if (t.Naive < t.Alloc) return CorruptRecord();
  return t;
}

}  // namespace brevane::bvx
