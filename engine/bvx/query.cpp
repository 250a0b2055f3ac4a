// Navigation of an opened index: records by id, child runs, parents,
// ancestors and paths. Every read of the mapping is a short trapped copy;
// records are decoded from the copies.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "bvx/decode.h"
#include "bvx/fault.h"
#include "bvx/reader.h"

namespace brevane::bvx {
namespace {

std::unexpected<Error> Corrupt() {
  return Fail("bvx: invalid or corrupt index");
}

}  // namespace

Status Index::CopyBlock(std::uint32_t b, BlockBytes& block) const {
  const std::uint32_t n = blocks();
  if (b >= n) return Corrupt();
  const std::uint8_t* entry = block_index_ + 12 * std::uint64_t{b};
  const bool last = b + 1 == n;
  const std::uint64_t records = records_len_;
  std::uint64_t off = 0;
  std::uint64_t next = 0;
  std::uint32_t sum = 0;
  auto st = Read([&] {
    off = LoadU64(entry);
    sum = LoadU32(entry + 8);
    next = last ? records : LoadU64(entry + 12);
  });
  if (!st) return st;
  // Checked at Open, but the file may have been rewritten in place since.
  if (off >= next || next > records) return Corrupt();
  const auto len = static_cast<std::size_t>(next - off);
  if (block.buf.size() < len) block.buf.resize(len);
  block.len = len;
  block.origin = records_ + off;
  block.first = b * kNodesPerBlock;
  block.end = last ? count_ : block.first + kNodesPerBlock;
  block.child_sum = sum;
  std::uint8_t* dst = block.buf.data();
  const std::uint8_t* src = block.origin;
  return Read([&] { std::memcpy(dst, src, len); });
}

Status Index::ResolveName(std::uint32_t name_id, Dir& d) const {
  if (name_id >= dict_count_) return Corrupt();
  const std::uint8_t* p = dict_offsets_ + 4 * std::uint64_t{name_id};
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
  auto st = Read([&] {
    lo = LoadU32(p);
    hi = LoadU32(p + 4);
  });
  if (!st) return st;
  if (lo > hi || hi > dict_names_len_) return Corrupt();
  d.Name = Bytes(dict_names_ + lo, hi - lo);
  return {};
}

Status Index::DecodeNode(NodeID id, Dir& dir,
                         std::uint64_t& first_child) const {
  if (closed()) return Fail("bvx: index closed");
  if (id >= count_) return Fail("bvx: node out of range");
  BlockBytes block;
  if (auto s = CopyBlock(id / kNodesPerBlock, block); !s) return s;
  RecordCursor cur(block, count_, dict_count_);
  std::uint64_t sum = block.child_sum;
  std::uint32_t name_id = 0;
  for (std::uint32_t k = block.first;; ++k) {
    if (!cur.Next(dir, name_id)) return Corrupt();
    if (sum + dir.ChildCount >= count_) return Corrupt();
    if (k == id) break;
    sum += dir.ChildCount;
  }
  first_child = sum + 1;
  return ResolveName(name_id, dir);
}

Status Index::DecodeBlock(std::uint32_t b, std::vector<Dir>& records,
                          std::uint64_t& first_child) const {
  if (closed()) {
    records.clear();
    return Fail("bvx: index closed");
  }
  BlockBytes block;
  if (auto s = CopyBlock(b, block); !s) {
    records.clear();
    return s;
  }
  RecordCursor cur(block, count_, dict_count_);
  // The records of the last call are decoded over (Next assigns every
  // field, the names are set below) rather than destroyed and built again:
  // a rescan's copy decodes thousands of blocks into the same vector.
  records.resize(block.end - block.first);
  first_child = block.child_sum + 1;
  std::uint64_t sum = block.child_sum;
  // The error is made only for a record that fails: a rescan's copy
  // decodes every record of the base, and making (and dropping) an error
  // apiece cost an allocation per record.
  std::array<std::uint32_t, kNodesPerBlock> name_ids;
  std::size_t decoded = 0;
  while (decoded < records.size() &&
         cur.Next(records[decoded], name_ids[decoded]) &&
         sum + records[decoded].ChildCount < count_) {
    sum += records[decoded].ChildCount;
    ++decoded;
  }
  std::size_t named = 0;
  Status st = ResolveNames(std::span<Dir>(records.data(), decoded),
                           name_ids.data(), named);
  if (named < records.size()) {
    records.resize(named);
    return st ? Corrupt() : st;
  }
  return {};
}

Status Index::ResolveNames(std::span<Dir> records,
                           const std::uint32_t* name_ids,
                           std::size_t& named) const {
  named = 0;
  // The dictionary's offsets of every name in one trapped read: a read
  // apiece cost a signal-safe jump point per record.
  std::array<std::uint32_t, 2 * kNodesPerBlock> bounds;
  const std::size_t n = std::min<std::size_t>(records.size(), kNodesPerBlock);
  std::size_t in_range = 0;
  while (in_range < n && name_ids[in_range] < dict_count_) ++in_range;
  auto st = Read([&] {
    for (std::size_t i = 0; i < in_range; ++i) {
      const std::uint8_t* p = dict_offsets_ + 4 * std::uint64_t{name_ids[i]};
      bounds[2 * i] = LoadU32(p);
      bounds[2 * i + 1] = LoadU32(p + 4);
    }
  });
  if (!st) return st;
  for (; named < in_range; ++named) {
    const std::uint32_t lo = bounds[2 * named];
    const std::uint32_t hi = bounds[2 * named + 1];
    if (lo > hi || hi > dict_names_len_) return Corrupt();
    records[named].Name = Bytes(dict_names_ + lo, hi - lo);
  }
  return in_range < records.size() ? Corrupt() : Status{};
}

Result<Dir> Index::Node(NodeID id) const {
  Dir d;
  std::uint64_t first_child = 0;
  if (auto s = DecodeNode(id, d, first_child); !s) {
    return std::unexpected(s.error());
  }
  return d;
}

Status Index::VisitRange(std::uint64_t first, std::uint64_t end,
                         const VisitFn& fn) const {
  if (closed()) return Fail("bvx: index closed");
  if (end < first || end > count_) return Corrupt();
  if (first == end) return {};
  BlockBytes block;
  Dir d;
  std::uint32_t name_id = 0;
  const auto last_block =
      static_cast<std::uint32_t>((end - 1) / kNodesPerBlock);
  for (auto b = static_cast<std::uint32_t>(first / kNodesPerBlock);
       b <= last_block; ++b) {
    if (auto s = CopyBlock(b, block); !s) return s;
    RecordCursor cur(block, count_, dict_count_);
    const std::uint64_t stop = std::min<std::uint64_t>(end, block.end);
    for (std::uint64_t k = block.first; k < stop; ++k) {
      if (!cur.Next(d, name_id)) return Corrupt();
      if (k < first) continue;
      if (auto s = ResolveName(name_id, d); !s) return s;
      if (!fn(static_cast<NodeID>(k), d)) return {};
    }
  }
  return {};
}

Status Index::Walk(const VisitFn& fn) const {
  return VisitRange(0, count_, fn);
}

Status Index::VisitChildren(NodeID id, const VisitFn& fn) const {
  Dir d;
  std::uint64_t first = 0;
  if (auto s = DecodeNode(id, d, first); !s) return s;
  return VisitRange(first, first + d.ChildCount, fn);
}

Result<ChildList> Index::Children(NodeID id, std::uint64_t min_alloc,
                                  std::int64_t limit) const {
  if (limit < 0) return Fail("bvx: negative limit");
  Dir d;
  std::uint64_t first = 0;
  if (auto s = DecodeNode(id, d, first); !s) return std::unexpected(s.error());
  ChildList out;
  auto s =
      VisitRange(first, first + d.ChildCount, [&](NodeID child, const Dir& c) {
        if (static_cast<std::int64_t>(out.Listed.size()) < limit &&
            c.Sub.Alloc >= min_alloc) {
          out.Listed.push_back(child);
        } else {
          out.Rest.Alloc += c.Sub.Alloc;
          out.Rest.Logical += c.Sub.Logical;
          out.Rest.Dirs += c.Sub.Dirs + 1;
          out.Rest.Files += c.Sub.Files;
          out.Rest.Naive += c.SubNaive;
          out.Rest.Exclusive += c.SubExclusive;
        }
        return true;
      });
  if (!s) return std::unexpected(s.error());
  return out;
}

std::optional<NodeID> Index::Parent(NodeID n) const {
  if (closed() || n == 0 || n >= count_) return std::nullopt;
  // The parent p of n is the record whose child run holds n: the child
  // counts of the records before p sum to less than n, those up to and
  // including p to at least n. Find the block that holds p: the one before
  // the first block whose starting sum reaches n, or the last block when
  // none does.
  const std::uint32_t nblocks = blocks();
  const std::uint8_t* index = block_index_;
  std::uint32_t lo = 0;
  std::uint32_t hi = nblocks;  // first entry with sum >= n lies in [lo, hi]
  auto st = Read([&] {
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      if (LoadU32(index + 12 * std::uint64_t{mid} + 8) >= n) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
  });
  if (!st || lo == 0) return std::nullopt;
  BlockBytes block;
  if (!CopyBlock(lo - 1, block)) return std::nullopt;
  RecordCursor cur(block, count_, dict_count_);
  std::uint64_t c = block.child_sum;
  Dir d;
  std::uint32_t name_id = 0;
  for (std::uint32_t i = block.first; i < block.end && i < n; ++i) {
    if (!cur.Next(d, name_id)) return std::nullopt;
    if (c + d.ChildCount >= count_) return std::nullopt;
    if (c < n && n <= c + d.ChildCount) return i;
    c += d.ChildCount;
  }
  return std::nullopt;
}

std::vector<NodeID> Index::Ancestors(NodeID n) const {
  if (closed() || n >= count_) return {};
  std::vector<NodeID> chain{n};
  while (chain.back() != 0) {
    auto p = Parent(chain.back());
    // A parent always has a smaller id, so the chain ends at the root.
    if (!p || *p >= chain.back()) return {};
    chain.push_back(*p);
  }
  std::ranges::reverse(chain);
  return chain;
}

std::optional<NodeID> Index::Resolve(std::span<const Bytes> components) const {
  if (closed()) return std::nullopt;
  NodeID at = 0;
  Dir d;
  std::uint64_t first = 0;
  if (!DecodeNode(0, d, first)) return std::nullopt;
  std::uint64_t end = first + d.ChildCount;
  // Each step reads the child run once, from its block's start: the sum
  // of the child counts on the way gives the found child's own run, so
  // no record is looked up alone (which decodes its block from the start
  // again).
  BlockBytes block;
  std::uint32_t name_id = 0;
  for (Bytes want : components) {
    std::optional<NodeID> found;
    std::uint64_t found_first = 0;
    std::uint64_t found_count = 0;
    for (auto b = static_cast<std::uint32_t>(first / kNodesPerBlock);
         !found && first < end && b <= (end - 1) / kNodesPerBlock; ++b) {
      if (!CopyBlock(b, block)) return std::nullopt;
      RecordCursor cur(block, count_, dict_count_);
      std::uint64_t sum = block.child_sum;
      const std::uint64_t stop = std::min<std::uint64_t>(end, block.end);
      for (std::uint64_t k = block.first; k < stop; ++k) {
        if (!cur.Next(d, name_id) || sum + d.ChildCount >= count_) {
          return std::nullopt;
        }
        if (k >= first) {
          if (!ResolveName(name_id, d)) return std::nullopt;
          bool same = d.Name.size() == want.size();
          if (same && !want.empty()) {
            auto t = Read([&] {
              same = std::memcmp(d.Name.data(), want.data(), want.size()) == 0;
            });
            if (!t) return std::nullopt;
          }
          if (same) {
            found = static_cast<NodeID>(k);
            found_first = sum + 1;
            found_count = d.ChildCount;
            break;
          }
        }
        sum += d.ChildCount;
      }
    }
    if (!found) return std::nullopt;
    at = *found;
    first = found_first;
    end = found_first + found_count;
  }
  return at;
}

}  // namespace brevane::bvx
