// SharedWriter writes the shared-objects file (.bvs) of a finished index.
//
// Layout (all integers little-endian, varints unsigned LEB128):
//
//   header, 256 bytes
//     0   "BVS1"          4   u16 version 3      6   u16 header size 256
//     8   u32 index id (the header CRC of the .bvx this file belongs to)
//     12  u32 header CRC: CRC-32C of the 256 bytes with this field zero
//     16  u32 node count of the index    20  u32 object count
//     24  u64 reference count            32  u32 group count
//     36  4 zero bytes
//     40 + 24k (k = 0..5): u64 offset, u64 length, u32 CRC-32C, u32 zero
//     184 72 zero bytes
//   sections 0..5, each at the next multiple of 8 (zero gaps), nothing after
//     0 object records: varint alloc, logical, owner, refs, links; flag byte
//     1 reference groups in ascending directory order: varint node delta
//       (the node itself for group 0, never 0 later), varint n >= 1, n
//       varints of object id deltas (0 allowed: two links in one folder)
//     2 object index: u64 offset in section 0 of every 128th object
//     3 group index: for every 128th group, u32 node, u64 references in
//       earlier groups, u64 offset in section 1 (20 bytes, no padding)
//     4 per-object lists in object order: varint n (the object's reference
//       count), n varints of ascending directory node deltas
//     5 list index: u64 offset in section 4 of every 16th list
//
// Calling order: NewSharedWriter; AddObject for every object;
// DeferObjectRefs when the caller supplies the per-object lists itself;
// AddRef for every reference in ascending (node, object) order;
// SetObjectRefs when deferred; Close. Abort (or the destructor) drops an
// unfinished file. The first error is kept: every later AddObject, AddRef
// and Close returns it and nothing is published.
//
// The per-object lists are the references transposed. Up to a threshold
// they are kept in memory (4 bytes a reference); beyond it they spill to an
// unlinked scratch file beside the target and are sorted externally. Both
// ways produce the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bvx/shared.h"
#include "bvx/types.h"
#include "errors/error.h"
#include "files/temp_file.h"
#include "spool/file.h"

namespace brevane::bvx {

struct SharedWriterOptions {
  // References beyond this many spill to a scratch file.
  std::uint64_t spill_threshold = 33554432;
  // Memory budget of the external sort of spilled references.
  std::uint64_t sort_budget = 2097152;
};

class SharedWriter {
 public:
  SharedWriter(const SharedWriter&) = delete;
  SharedWriter& operator=(const SharedWriter&) = delete;
  ~SharedWriter();

  // Appends the next object; objects are numbered in the order added.
  Status AddObject(std::uint64_t alloc, std::uint64_t logical, NodeID owner,
                   std::uint32_t refs, std::uint32_t links,
                   std::uint32_t flags);
  // The caller will give the per-object lists with SetObjectRefs. Call
  // before the first AddRef.
  void DeferObjectRefs() { deferred_ = true; }
  // One reference of directory node to object.
  Status AddRef(NodeID node, std::uint32_t object);
  // The per-object lists, concatenated in object order, each ascending.
  Status SetObjectRefs(std::vector<NodeID> list);
  // Checks, writes the indexes and the header, syncs and renames into place.
  Status Close();
  // Drops the unfinished file; does nothing after Close.
  void Abort();

  const std::string& path() const { return path_; }

 private:
  friend Result<std::unique_ptr<SharedWriter>> NewSharedWriter(
      const std::string&, std::uint32_t, SharedWriterOptions);

  struct objectState {
    NodeID Owner = 0;
    std::uint32_t RefCount = 0;
    std::uint32_t Seen = 0;
    bool OwnerSeen = false;
  };

  SharedWriter(std::string path, files::TempFile f, std::uint32_t id,
               std::uint32_t nodes, SharedWriterOptions options);

  Status fail(Error e);
  Status beginRefs();
  Status flushGroup();
  Status writeLists();
  Status writeListsFromMemory();
  Status writeListsFromSpill();
  Status appendList(std::uint32_t object, const NodeID* nodes, std::uint32_t n);
  Status finish();

  // Buffered output to the temporary file.
  Status put(const void* data, std::size_t n);
  Status put(const std::string& s) { return put(s.data(), s.size()); }
  Status flush();
  Status pad();
  void beginSection(int k) { section_offset_[k] = pos_; }
  void endSection(int k) { section_len_[k] = pos_ - section_offset_[k]; }
  Result<std::uint32_t> sectionCRC(int k);
  Status spillRecord(std::uint32_t object, NodeID node);
  void closeFiles();

  std::string path_;
  files::TempFile f_;
  std::string buffered_;
  std::uint64_t pos_ = 0;  // bytes of the file so far, buffer included
  std::uint32_t id_;
  std::uint32_t nodes_;
  SharedWriterOptions options_;

  std::vector<objectState> objects_;
  std::vector<std::uint64_t> objectIndex_;
  std::uint64_t objectBytes_ = 0;
  std::string refIndex_;
  std::uint64_t refs_ = 0;
  std::uint64_t refBytes_ = 0;
  std::uint32_t groups_ = 0;
  std::vector<std::uint32_t> group_;
  NodeID groupNode_ = 0;
  NodeID last_ = 0;
  std::uint64_t refStart_ = 0;
  bool refPhase_ = false;
  bool closed_ = false;
  std::unique_ptr<Error> err_;
  std::string scratch_;

  spool::File reverse_;  // spill file of (object, node) pairs
  std::string reverseBuf_;
  std::vector<std::uint64_t> revStart_;
  std::vector<NodeID> revNodes_;
  bool haveLists_ = false;
  bool deferred_ = false;
  bool listsGiven_ = false;

  std::uint64_t section_offset_[kSharedSections] = {};
  std::uint64_t section_len_[kSharedSections] = {};
  std::vector<std::uint64_t> listIndex_;
};

// Starts the .bvs of the finished index at index_path, whose id is given.
Result<std::unique_ptr<SharedWriter>> NewSharedWriter(
    const std::string& index_path, std::uint32_t id,
    SharedWriterOptions options = {});

}  // namespace brevane::bvx
