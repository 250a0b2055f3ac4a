// Writer of bvx index files: one scan of one root, every directory as one
// compact record, decodable after at most 127 others.
//
// File layout (all integers little-endian):
//
//   header, 256 bytes
//     0   4   magic "BVX1"
//     4   u16 version, 1
//     6   u16 header size, 256
//     8   u32 reserved, 0
//     12  u32 header CRC-32C, computed with these 4 bytes as zero; the
//             index id that the .bvs and .bvi files beside it carry
//     16  16  volume UUID
//     32  s64 creation time, ns since the Unix epoch
//     40  u32 node count N, 1 .. 0xFFFFFFFE
//     44  u16 nodes per block, 128
//     46  u8  file coverage percent, 1 .. 100
//     47  u8  1
//     48  u32 large-file divisor, >= 1
//     52  u64 large-file floor (unaligned)
//     60  4   reserved, 0
//     64  5 x 24 section descriptors: u64 offset, u64 length,
//             u32 CRC-32C of the section, u32 reserved 0
//     184 72  reserved, 0
//   sections 0..4, each starting at the next multiple of 8 after the end
//   of the one before (zero padding); nothing follows section 4.
//     0  root path, raw bytes
//     1  name dictionary: u32 D (>= 1), D + 1 u32 offsets into the name
//        area (first 0, non-decreasing, last = area size), the names back
//        to back; most used names first, ties in order of first use
//     2  block index: ceil(N / 128) entries of u64 offset of the block's
//        first record within section 3 and u32 sum of the child counts of
//        all records before the block; entry 0 is {0, 0}
//     3  the N records back to back (encoding in bvx/record.h); block b
//        holds records 128b .. 128b + 127
//     4  statistics document, JSON
//
// Node order: node 0 is the root; breadth-first, the children of each node
// one consecutive run, runs in the order of their parents, so the first
// child of node p is 1 + the child counts of nodes 0 .. p - 1. A run is
// sorted by Sub.Alloc descending, then by name bytes ascending.
//
// Records are spooled as they come: in memory up to 16 MiB, past that to a
// scratch file beside the target. Close renumbers the dictionary by
// frequency, assembles the file under a temporary name, syncs it and
// renames it onto the target. Memory holds at most 16 MiB of rows, the
// dictionary (at most 64 MiB of name bytes, the rest is read back from a
// second scratch file) and 4 bytes per record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bvx/types.h"
#include "errors/error.h"
#include "files/temp_file.h"

namespace brevane::bvx {

class Writer {
 public:
  // Applies the defaults of meta (divisor 1000, coverage 90), checks it and
  // creates the scratch files ".bvx-rows-*" and ".bvx-names-*" in the
  // target's folder.
  static Result<Writer> Create(const std::string& path, const Meta& meta);

  Writer(Writer&&) noexcept = default;
  Writer& operator=(Writer&&) noexcept = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  // Aborts a writer that was not closed.
  ~Writer();

  // Adds the next directory in node order. The first error sticks: every
  // later Add and Close return it.
  Status Add(const Dir& d);
  // Add for a caller that numbers names itself: name_key is the same for
  // equal names and differs for different ones, so a name met before is
  // found by its key instead of by hashing and comparing its bytes. The
  // file is the same as Add's.
  Status Add(const Dir& d, std::uint32_t name_key);
  // Replaces the statistics document; call after the last Add.
  void SetStats(std::string_view json);
  // The size in bytes of the row spool, in memory or in its file.
  Result<std::int64_t> SpoolBytes();
  // Assembles, syncs and publishes the file at the target path. The scratch
  // files are gone afterwards whatever the outcome.
  Status Close();
  // Closes the writer without publishing; nothing when already closed.
  void Abort();
  // Makes Close publish without syncing: for a caller that syncs the file
  // itself before anyone can see it (an index's writer overlaps that sync
  // with writing the .bvs).
  void LeaveSyncToCaller() { sync_ = false; }

  // Lowers the number of name bytes kept in memory (64 MiB by default), so
  // tests can reach the names read back from the scratch file.
  void SetDictBudgetForTesting(std::int64_t bytes) { dict_budget_ = bytes; }
  // Lowers the number of row bytes kept in memory (16 MiB by default), so
  // tests can reach the spool file.
  void SetRowBudgetForTesting(std::size_t bytes) { row_budget_ = bytes; }
  // Gives every name the same hash, so tests can reach the collisions.
  void CollideHashesForTesting() { collide_ = true; }

 private:
  struct NameEntry {
    std::int64_t off;  // in the name scratch file
    std::uint32_t length;
    std::uint32_t freq;    // records that use the name
    std::uint32_t cached;  // offset in cache_, or kNotCached
    std::uint64_t hash;
  };
  static constexpr std::uint32_t kNotCached = 0xFFFFFFFFu;

  Writer(files::TempFile rows, files::TempFile names)
      : spool_(std::move(rows)), names_(std::move(names)) {}

  Status AddChecked(const Dir& d, std::uint32_t name_key);
  Status CheckPlace(const Dir& d, std::uint64_t n);
  Result<std::uint32_t> Intern(Bytes name);
  void GrowHashes();
  // The previous record's name.
  std::string_view LastName() const;
  // The bytes of name id into out (a view into the cache or into scratch).
  Result<std::string_view> Name(std::uint32_t id, std::string& scratch);
  Status FlushRows();
  Status FlushNames();
  Status Assemble();
  void Cleanup();

  std::string path_;
  Meta meta_;
  files::TempFile spool_;
  files::TempFile names_;
  std::string buffered_;  // row bytes not yet in spool_
  std::size_t row_budget_ = std::size_t{16} << 20;
  bool spilled_ = false;  // rows went to spool_ past the budget
  std::int64_t spool_size_ = 0;
  std::string names_buffered_;  // name bytes not yet in names_
  std::int64_t names_size_ = 0;
  std::string record_;
  std::uint64_t prev_fid_ = 0;
  std::int64_t prev_ct_ = 0;
  std::vector<NameEntry> dict_;
  // Names by hash: open addressing over id + 1 (0 is an empty slot), so
  // names with equal hashes sit in neighbouring slots.
  std::vector<std::uint32_t> hashes_;
  std::uint64_t seed_ = 0;
  std::int64_t dict_budget_ = 64 << 20;
  std::string cache_;  // cached name bytes back to back
  std::vector<std::uint32_t> counts_;
  std::uint64_t child_sum_ = 0;
  std::uint64_t parent_ = 0;
  std::uint64_t group_end_ = 0;
  std::uint64_t last_alloc_ = 0;
  std::uint32_t last_name_ = 0;  // the previous record's name id
  std::string last_uncached_;    // its bytes, when not in cache_
  // By the caller's name key: the name id + 1, or 0 for a key not met.
  std::vector<std::uint32_t> by_key_;
  std::optional<Error> err_;
  bool closed_ = false;
  bool sync_ = true;
  bool collide_ = false;
};

// The size of the writer's row spool for the same records in the same
// order (what SpoolBytes returns after the last Add), counted without
// files, for a scan that reports an index's figures but keeps no index.
// Records are encoded as the writer encodes them but not checked.
class SpoolMeter {
 public:
  void Add(const Dir& d);
  std::int64_t Bytes() const { return bytes_; }

 private:
  // Names by first use: the ids the spooled records carry.
  std::unordered_map<std::string, std::uint32_t> ids_;
  std::string record_;
  std::uint64_t count_ = 0;
  std::uint64_t prev_fid_ = 0;
  std::int64_t prev_ct_ = 0;
  std::int64_t bytes_ = 0;
};

}  // namespace brevane::bvx
