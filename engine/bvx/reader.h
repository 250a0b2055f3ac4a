// Index is an opened bvx index file (layout in bvx/writer.h). Open maps the
// file read-only and checks everything but the record section; queries
// decode records on demand, each lookup at most the 128 records of one
// block; Verify checks the record section once per Index.
//
// Names and statistics handed out (Dir.Name, LargeFile.Name, Root(),
// Stats()) are views into the mapping, valid until Close. Every read of
// the mapping inside Index runs under the fault trap (bvx/fault.h): a file
// truncated or lost while mapped gives "bvx: mapped file became
// inaccessible: ..." instead of ending the process. Callers that read the
// views themselves after such a loss are not protected; copy what you keep.
//
// Queries may run on several threads at once; Close must not overlap any
// other call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bvx/fault.h"
#include "bvx/shared_with.h"
#include "bvx/types.h"
#include "errors/error.h"

namespace brevane::bvx {

struct BlockBytes;

// Called for each visited node with its id and record (views valid until
// Close); returns false to stop the visit.
using VisitFn = std::function<bool(NodeID, const Dir&)>;

// The sums of the children that Children does not list.
struct Remainder {
  std::uint64_t Alloc = 0;
  std::uint64_t Logical = 0;
  std::uint64_t Dirs = 0;  // each child counts itself too
  std::uint64_t Files = 0;
  std::uint64_t Naive = 0;
  std::uint64_t Exclusive = 0;
  bool operator==(const Remainder&) const = default;
};

struct ChildList {
  std::vector<NodeID> Listed;
  Remainder Rest;
};

// For tests: the fewest blocks per thread that Verify splits a record
// section into; 0 restores the default.
void SetVerifySliceBlocks(std::uint32_t blocks);

class Index {
 public:
  static Result<Index> Open(const std::string& path);

  Index(Index&& other) noexcept;
  Index& operator=(Index&& other) noexcept;
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;
  ~Index();

  // Unmaps the file; a second call does nothing.
  Status Close();

  std::uint32_t ID() const { return id_; }
  std::uint32_t Len() const { return count_; }
  const std::string& path() const { return path_; }

  // The header facts with Root and Stats copied out of the mapping.
  Result<bvx::Meta> Meta() const;
  // The header facts alone (Root and Stats empty): never touches the map.
  const bvx::Meta& HeaderMeta() const { return meta_; }
  // Views of the root path and the statistics document.
  Bytes Root() const { return root_; }
  Bytes Stats() const { return stats_; }

  Result<Dir> Node(NodeID id) const;
  // The children at or above min_alloc, at most limit of them (the largest,
  // as runs are sorted), and the sums of the others.
  Result<ChildList> Children(NodeID id, std::uint64_t min_alloc,
                             std::int64_t limit) const;
  Status VisitChildren(NodeID id, const VisitFn& fn) const;
  Status Walk(const VisitFn& fn) const;

  // The parent of id; none for the root, an id out of range, a closed
  // index or anything that fails to decode.
  std::optional<NodeID> Parent(NodeID id) const;
  // Root first, id last; empty when any step fails.
  std::vector<NodeID> Ancestors(NodeID id) const;
  // The node reached from the root through children with these names,
  // byte for byte; no components is the root.
  std::optional<NodeID> Resolve(std::span<const Bytes> components) const;

  // The full check of the record section, run once; later calls (from any
  // thread) return the first result.
  Status Verify() const;

  // The record section's checksum alone, which Open leaves to Verify. The
  // result is kept for the file (its device, inode, size and times) for
  // the rest of the process, so a report that opens the same file again,
  // or a server that keeps it open, pays one lookup. A mapping that fails
  // while it is read is not kept: it says nothing of the file.
  Status CheckRecords() const;

  // The "wumps" member of the statistics document.
  Result<bvx::Wumps> Wumps() const;

  // The shared-objects file (.bvs) beside the index, opened on first use.
  // Its opening, its full check and its checksum check run once each.
  Status VerifyShared() const;
  Result<SharedObjectInfo> SharedObject(std::uint32_t n) const;
  Status ForEachObjectRefs(
      const std::function<Status(std::uint32_t, std::span<const NodeID>)>& fn)
      const;
  Result<std::uint32_t> SharedLen() const;
  // Where the clones and hard links referenced inside dir are referenced
  // elsewhere: up to five places, bounded by ctx.
  Result<SharedWithResult> SharedWith(const Context& ctx, NodeID dir) const;

  // Rows of the sidecar (.bvi) whose flags share a bit with mask.
  Result<std::vector<std::uint32_t>> IncFlagged(std::uint8_t mask) const;

  // Decodes the records of block b (ids b * kNodesPerBlock on) into
  // records, names resolved, up to the first that fails its checks: an
  // error then, with records holding the sound ones before it. first_child
  // is the id of the first child of the block's first record. What a cache
  // of decoded blocks (bvx/block_cache.h) keeps.
  Status DecodeBlock(std::uint32_t b, std::vector<Dir>& records,
                     std::uint64_t& first_child) const;

 private:
  struct Section {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
  };
  struct Once;  // the once-guarded checks and their results

  Index() = default;
  Status Map(const std::string& path);
  Status CheckHeader();
  Status CheckSections();
  Status CheckDictionary();
  Status CheckBlockIndex();
  void Unmap();

  bool closed() const { return data_ == nullptr; }
  std::uint32_t blocks() const {
    return static_cast<std::uint32_t>(
        (std::uint64_t{count_} + kNodesPerBlock - 1) / kNodesPerBlock);
  }

  // Runs f under the fault trap; a mapping whose pages were lost earlier
  // (and now read as zeros) fails too.
  template <class F>
  Status Read(F&& f) const {
    if (auto s = Trapped(std::forward<F>(f)); !s) return s;
    if (Fault fault; MappingLost(data_, &fault)) {
      return std::unexpected(FaultError(fault));
    }
    return {};
  }

  // Copies block b out of the mapping.
  Status CopyBlock(std::uint32_t b, BlockBytes& block) const;
  // Points d.Name at the dictionary name name_id.
  Status ResolveName(std::uint32_t name_id, Dir& d) const;
  // Points the names of records (at most a block's) at the dictionary
  // names name_ids, in order; named counts those done before the first
  // that fails (none when the mapping faults).
  Status ResolveNames(std::span<Dir> records, const std::uint32_t* name_ids,
                      std::size_t& named) const;
  // The record of id (with its name) and its first child id.
  Status DecodeNode(NodeID id, Dir& dir, std::uint64_t& first_child) const;
  // Calls fn for the ids in [first, end), each block decoded once.
  Status VisitRange(std::uint64_t first, std::uint64_t end,
                    const VisitFn& fn) const;
  // Verify's parts (bvx/verify.cpp).
  struct VerifyState;
  Status VerifyRecords() const;
  void VerifySlice(VerifyState& state, std::size_t i) const;
  Status VerifyTree(const VerifyState& state) const;
  // Whether dictionary name a sorts before name b.
  Result<bool> NameBelow(std::uint32_t a, std::uint32_t b) const;

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  Section sections_[5];
  std::uint32_t count_ = 0;
  std::uint32_t dict_count_ = 0;
  const std::uint8_t* dict_offsets_ = nullptr;
  const std::uint8_t* dict_names_ = nullptr;
  std::uint64_t dict_names_len_ = 0;
  const std::uint8_t* block_index_ = nullptr;
  const std::uint8_t* records_ = nullptr;
  std::uint64_t records_len_ = 0;
  bvx::Meta meta_;
  Bytes root_;
  Bytes stats_;
  std::uint32_t id_ = 0;
  // Which file was mapped, as fstat saw it then, with its header's
  // checksum (id_, filled in by CheckRecords): CheckRecords's key. The
  // header tells apart two files that got the same inode in turn.
  struct FileIdentity {
    std::uint64_t dev = 0, ino = 0, size = 0;
    std::int64_t mtime_ns = 0, ctime_ns = 0;
    std::uint32_t id = 0;
    auto operator<=>(const FileIdentity&) const = default;
  };
  FileIdentity file_;
  std::string path_;
  // The .bvs beside the index: the index path without ".bvx", plus ".bvs".
  // The shared-objects reader keeps its state in once_.
  std::string shared_path_;
  std::unique_ptr<Once> once_;
};

}  // namespace brevane::bvx
