// The full check of an index's record section: its checksum, every record
// decoding, the block index agreeing with the child counts, and the node
// order (breadth-first runs, each sorted by size then name).
//
// Large sections are checked in slices of whole blocks on several threads:
// each slice checksums its bytes a chunk ahead of decoding them (so every
// byte comes from memory once and is decoded while still in cache), and
// records its child counts and, for each record, whether it sorts after
// the record before it. The checksums are then joined in order, and one
// pass over the child counts checks the tree. The result is the one a
// single front-to-back pass gives: a memory fault while checksumming comes
// first, then a wrong checksum, then the first failure in record order.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "bvx/decode.h"
#include "bvx/fault.h"
#include "bvx/reader.h"
#include "crc32c/crc32c.h"

namespace brevane::bvx {

namespace {

std::unexpected<Error> CorruptVerified() {
  return Fail("bvx: invalid or corrupt index");
}

// Checksummed and decoded a chunk at a time: small enough to stay in
// cache between the two.
constexpr std::size_t kVerifyChunk = 128 * 1024;
// Fewer blocks than this per thread are not worth a thread: 64 blocks are
// 8,192 records, a millisecond or two of decoding against the tenth of a
// millisecond a thread takes to start and join.
constexpr std::uint32_t kMinBlocksPerSlice = 64;
std::atomic<std::uint32_t> g_min_blocks_per_slice{kMinBlocksPerSlice};
constexpr unsigned kMaxSlices = 8;

constexpr std::uint64_t kSumUnread = ~std::uint64_t{0};

}  // namespace

void SetVerifySliceBlocks(std::uint32_t blocks) {
  g_min_blocks_per_slice.store(blocks == 0 ? kMinBlocksPerSlice : blocks);
}

// What Verify's slices share and what each found.
struct Index::VerifyState {
  struct Slice {
    std::uint32_t first_block = 0;
    std::uint32_t end_block = 0;
    std::uint64_t begin = 0;  // byte range in the record section
    std::uint64_t end = 0;
    std::uint32_t crc = 0;  // of [begin, end) when crc_fault is empty
    std::optional<Error> crc_fault;
    // The first failure in record order, at record fail_at; the records
    // before it decoded and their entries below are filled.
    std::optional<Error> failure;
    std::uint64_t fail_at = 0;
    // Sub.Alloc and name id of the slice's first record.
    std::uint64_t first_alloc = 0;
    std::uint32_t first_name = 0;
    // ... and of its last decoded record.
    std::uint64_t last_alloc = 0;
    std::uint32_t last_name = 0;
  };
  std::vector<Slice> slices;
  std::vector<std::uint32_t> counts;      // child count of every record
  std::vector<std::uint64_t> block_sums;  // as the block index says
  // Bit k: record k sorts before record k - 1 (within one slice).
  std::vector<std::uint64_t> out_of_order;
};

Status Index::VerifyRecords() const {
  VerifyState state;
  const std::uint32_t nblocks = blocks();
  state.counts.resize(count_);
  state.block_sums.assign(nblocks, kSumUnread);
  state.out_of_order.assign((std::uint64_t{count_} + 63) / 64, 0);

  // Slices of whole blocks; a block index that no longer tiles the section
  // (the file was rewritten in place) gets one slice.
  unsigned want =
      std::clamp(std::thread::hardware_concurrency(), 1u, kMaxSlices);
  want = std::min<std::uint32_t>(
      want,
      std::max<std::uint32_t>(1, nblocks / g_min_blocks_per_slice.load()));
  std::vector<std::uint64_t> starts(want + 1, 0);
  bool tiled = true;
  for (unsigned i = 1; i < want; ++i) {
    const std::uint8_t* e =
        block_index_ + 12 * (std::uint64_t{nblocks} * i / want);
    if (auto s = Read([&] { starts[i] = LoadU64(e); }); !s) return s;
    tiled = tiled && starts[i] > starts[i - 1] && starts[i] < records_len_;
  }
  if (!tiled) want = 1;
  starts[want] = records_len_;
  for (unsigned i = 0; i < want; ++i) {
    VerifyState::Slice& s = state.slices.emplace_back();
    s.first_block =
        static_cast<std::uint32_t>(std::uint64_t{nblocks} * i / want);
    s.end_block =
        static_cast<std::uint32_t>(std::uint64_t{nblocks} * (i + 1) / want);
    s.begin = starts[i];
    s.end = starts[i + 1];
  }

  // The caller's thread takes the first slice; a thread that cannot be
  // started leaves its slice to the caller too.
  std::vector<std::thread> threads;
  std::vector<std::size_t> here{0};
  for (std::size_t i = 1; i < state.slices.size(); ++i) {
    try {
      threads.emplace_back([this, &state, i] { VerifySlice(state, i); });
    } catch (const std::system_error&) {
      here.push_back(i);
    }
  }
  for (std::size_t i : here) VerifySlice(state, i);
  for (std::thread& t : threads) t.join();

  std::uint32_t crc = 0;
  for (const VerifyState::Slice& s : state.slices) {
    if (s.crc_fault) return std::unexpected(*s.crc_fault);
    crc = crc32c::Combine(crc, s.crc, s.end - s.begin);
  }
  if (crc != sections_[3].crc) return Fail("bvx: data checksum");
  return VerifyTree(state);
}

void Index::VerifySlice(VerifyState& state, std::size_t i) const {
  VerifyState::Slice& slice = state.slices[i];
  std::uint32_t crc = 0;
  std::uint64_t checked = slice.begin;  // bytes before it are in crc
  auto check_upto = [&](std::uint64_t upto) -> bool {
    upto = std::clamp(upto, checked, slice.end);
    while (checked < upto) {
      const std::uint8_t* p = records_ + checked;
      const auto n = static_cast<std::size_t>(
          std::min<std::uint64_t>(kVerifyChunk, slice.end - checked));
      if (auto s = Read([&] { crc = crc32c::Extend(crc, p, n); }); !s) {
        slice.crc_fault = s.error();
        return false;
      }
      checked += n;
    }
    return true;
  };
  auto fail = [&](std::uint64_t at, Status s) {
    slice.failure = s.error();
    slice.fail_at = at;
  };

  BlockBytes block;
  Dir d;
  std::uint32_t name_id = 0;
  std::uint64_t prev_alloc = 0;
  std::uint32_t prev_name = 0;
  const std::uint64_t first_id =
      std::uint64_t{slice.first_block} * kNodesPerBlock;
  for (std::uint32_t b = slice.first_block;
       b < slice.end_block && !slice.failure; ++b) {
    const std::uint64_t block_first = std::uint64_t{b} * kNodesPerBlock;
    // The block's bytes are checksummed before they are decoded.
    std::uint64_t block_end = slice.end;
    if (b + 1 < slice.end_block) {
      const std::uint8_t* next = block_index_ + 12 * (std::uint64_t{b} + 1);
      if (auto s = Read([&] { block_end = LoadU64(next); }); !s) {
        fail(block_first, s);
        break;
      }
    }
    if (!check_upto(block_end)) return;
    if (auto s = CopyBlock(b, block); !s) {
      fail(block_first, s);
      break;
    }
    state.block_sums[b] = block.child_sum;
    RecordCursor cur(block, count_, dict_count_);
    for (std::uint64_t k = block.first; k < block.end; ++k) {
      if (!cur.Next(d, name_id)) {
        fail(k, CorruptVerified());
        break;
      }
      state.counts[k] = d.ChildCount;
      if (k == first_id) {
        slice.first_alloc = d.Sub.Alloc;
        slice.first_name = name_id;
      } else if (prev_alloc < d.Sub.Alloc) {
        state.out_of_order[k / 64] |= std::uint64_t{1} << (k % 64);
      } else if (prev_alloc == d.Sub.Alloc && prev_name != name_id) {
        auto below = NameBelow(name_id, prev_name);
        if (!below) {
          fail(k, std::unexpected(below.error()));
          break;
        }
        if (*below) state.out_of_order[k / 64] |= std::uint64_t{1} << (k % 64);
      }
      prev_alloc = d.Sub.Alloc;
      prev_name = name_id;
      slice.last_alloc = prev_alloc;
      slice.last_name = prev_name;
    }
    if (!slice.failure && cur.remaining() != 0)
      fail(block.end, CorruptVerified());
  }
  // A decoding failure ends the decoding, not the checksum, which decides
  // first.
  if (!check_upto(slice.end)) return;
  slice.crc = crc;
}

Result<bool> Index::NameBelow(std::uint32_t a, std::uint32_t b) const {
  // Both names found and compared in one trapped read: the check compares
  // every pair of like-sized neighbours, most of a tree of equal folders.
  if (a >= dict_count_ || b >= dict_count_) return CorruptVerified();
  const std::uint8_t* pa = dict_offsets_ + 4 * std::uint64_t{a};
  const std::uint8_t* pb = dict_offsets_ + 4 * std::uint64_t{b};
  const std::uint64_t names_len = dict_names_len_;
  const std::uint8_t* names = dict_names_;
  bool valid = false;
  bool below = false;
  auto t = Read([&] {
    const std::uint32_t a_lo = LoadU32(pa);
    const std::uint32_t a_hi = LoadU32(pa + 4);
    const std::uint32_t b_lo = LoadU32(pb);
    const std::uint32_t b_hi = LoadU32(pb + 4);
    valid =
        a_lo <= a_hi && a_hi <= names_len && b_lo <= b_hi && b_hi <= names_len;
    if (!valid) return;
    below = std::lexicographical_compare(names + a_lo, names + a_hi,
                                         names + b_lo, names + b_hi);
  });
  if (!t) return std::unexpected(t.error());
  if (!valid) return CorruptVerified();
  return below;
}

Status Index::VerifyTree(const VerifyState& state) const {
  // Records up to the first failure are checked as one pass in order
  // would; the failure itself is reported where that pass would meet it.
  std::uint64_t limit = count_;
  const VerifyState::Slice* failed = nullptr;
  for (const VerifyState::Slice& s : state.slices) {
    if (s.failure) {
      limit = s.fail_at;
      failed = &s;
      break;
    }
  }
  const std::vector<std::uint32_t>& counts = state.counts;
  std::uint64_t sum = 0;      // child counts of the records so far
  std::uint64_t parent = 0;   // the record whose run is being filled
  std::uint64_t run_end = 0;  // one past that run
  std::size_t slice = 0;
  for (std::uint64_t k = 0; k <= limit && k < count_; ++k) {
    if (k % kNodesPerBlock == 0) {
      const std::uint64_t want = state.block_sums[k / kNodesPerBlock];
      if (want != kSumUnread && want != sum) return CorruptVerified();
    }
    if (k == limit) break;
    while (state.slices[slice].end_block * std::uint64_t{kNodesPerBlock} <= k) {
      ++slice;
    }
    if (k == 0) {
      run_end = std::uint64_t{counts[0]} + 1;
    } else {
      if (sum < k) return CorruptVerified();  // no child count announced it
      bool starts_run = false;
      while (k >= run_end) {
        if (++parent >= k) return CorruptVerified();
        run_end += counts[parent];
        starts_run = true;
      }
      if (!starts_run && k != 1) {
        const VerifyState::Slice& s = state.slices[slice];
        if (k == std::uint64_t{s.first_block} * kNodesPerBlock) {
          // The pair across two slices, which neither slice compared.
          const VerifyState::Slice& before = state.slices[slice - 1];
          if (before.last_alloc < s.first_alloc) return CorruptVerified();
          if (before.last_alloc == s.first_alloc &&
              before.last_name != s.first_name) {
            auto below = NameBelow(s.first_name, before.last_name);
            if (!below) return std::unexpected(below.error());
            if (*below) return CorruptVerified();
          }
        } else if ((state.out_of_order[k / 64] >> (k % 64)) & 1) {
          return CorruptVerified();
        }
      }
    }
    sum += counts[k];
    if (sum >= count_) return CorruptVerified();
  }
  if (failed) return std::unexpected(*failed->failure);
  if (std::uint64_t{count_} != sum + 1) return CorruptVerified();
  return {};
}

}  // namespace brevane::bvx
