// Reading a shared-objects file (.bvs; layout in shared_writer.h).
//
// SharedObjects is one opened .bvs: a read-only mapping whose header and
// section table were checked at Open, and views of its six sections. Every
// decoder distrusts the bytes: a count is bounded by the bytes left before
// anything is allocated for it, and every failure is the corruption error.
// The section checksums are left to checkCRCs, the full cross-check to
// verify.
//
// Every read of the mapping runs under the fault trap (bvx/fault.h), so a
// file truncated or lost while mapped gives "bvx: mapped file became
// inaccessible: ..." rather than ending the process. The trapped parts
// are small: they own nothing (no locals with destructors) and write into
// storage owned by their caller; they may grow a caller's vector, since a
// fault can only come from a read of the mapping, never from inside the
// allocator. Errors are built after the trap returns.
//
// SharedSide is the .bvs half of an opened index: it opens the file lazily
// on first use, and runs the opening, the full check and the checksum check
// at most once each, whichever thread asks first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "bvx/format.h"
#include "bvx/shared.h"
#include "bvx/types.h"
#include "errors/error.h"

namespace brevane::bvx {

class SharedObjects;

// Decodes one object record; failures land in the cursor. Reads the
// mapping: run under the trap.
SharedObjectInfo decodeObject(Cursor& c);
// Decodes one per-object list into buf (from its start); failures land in
// the cursor. Nodes at or above `nodes` are corruption. Reads the mapping:
// run under the trap (or use nextObjectRefs).
void decodeObjectRefs(Cursor& c, std::vector<NodeID>& buf, std::uint32_t nodes);
// decodeObjectRefs under the trap; the fault or corruption as an error.
Status nextObjectRefs(Cursor& c, std::vector<NodeID>& buf, std::uint32_t nodes);

// A cursor over the reference groups (section 1), made by refsFrom.
class GroupCursor {
 public:
  // Reads the next group's object ids into buf (from its start); its node
  // becomes node(). False at the normal end, on corruption and on a fault
  // (status()).
  bool next(std::vector<std::uint32_t>& buf);
  // next without the trap, for callers already under it.
  bool advance(std::vector<std::uint32_t>& buf);
  NodeID node() const { return last_; }
  // No error at the normal end; the corruption or fault error otherwise.
  Status status() const;
  bool ended() const { return ended_; }
  // Bytes of section 1 read so far.
  std::uint64_t offset() const;

 private:
  friend class SharedObjects;

  bool corrupt();

  const SharedObjects* s_ = nullptr;
  Cursor c_;
  std::uint64_t refs_ = 0;    // references read so far
  std::uint32_t groups_ = 0;  // groups read so far
  NodeID last_ = 0;
  bool lastKnown_ = false;
  bool ended_ = false;
  bool corrupt_ = false;
  std::optional<Error> fault_;
};

class SharedObjects {
 public:
  // Maps and checks the file at path for the index with this id and node
  // count.
  static Result<std::unique_ptr<SharedObjects>> Open(const std::string& path,
                                                     std::uint32_t id,
                                                     std::uint32_t nodes);
  SharedObjects(const SharedObjects&) = delete;
  SharedObjects& operator=(const SharedObjects&) = delete;
  ~SharedObjects();
  // Unmaps; later calls do nothing.
  Status close();

  std::uint32_t count() const { return count_; }
  std::uint32_t groups() const { return groups_; }
  std::uint64_t refCount() const { return refCount_; }

  Result<SharedObjectInfo> object(std::uint32_t n) const;
  // The 128-group block where the groups of node start.
  std::uint32_t refBlock(NodeID node) const;
  // A cursor at the first group of a block; past the last group it is at
  // its normal end.
  GroupCursor refsFrom(std::uint32_t block) const;
  // Sets each entry of the map to its object's allocated bytes.
  Status fillAllocs(
      std::unordered_map<std::uint32_t, std::uint64_t>& set) const;
  // The referencing nodes of object n, in buf.
  Status objectRefsOf(std::uint32_t n, std::vector<NodeID>& buf,
                      std::uint32_t nodes) const;
  // A cursor over all per-object lists, for decodeObjectRefs in order.
  Cursor objectRefsCursor() const { return Cursor(sec_[kSecObjectRefs]); }
  Status checkCRCs() const;
  Status verify(std::uint32_t nodes) const;

  Bytes data() const { return {data_, size_}; }

 private:
  friend class GroupCursor;
  struct VerifyState;
  SharedObjects() = default;
  // The raw checks and decoders, run under the trap; false is corruption.
  bool check(std::uint32_t id, std::uint32_t nodes);
  bool objectRaw(std::uint32_t n, SharedObjectInfo& o) const;
  void refBlockRaw(NodeID node, std::uint32_t& lo, std::uint32_t& hi) const;
  bool verifyRaw(std::uint32_t nodes, VerifyState& st) const;
  std::uint32_t groupIndexEntries() const {
    return static_cast<std::uint32_t>(sec_[kSecGroupIndex].size() /
                                      kGroupIndexEntrySize);
  }

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  Bytes sec_[kSharedSections];
  std::uint32_t crcs_[kSharedSections] = {};
  std::uint32_t count_ = 0;
  std::uint32_t groups_ = 0;
  std::uint64_t refCount_ = 0;
};

// The .bvs side of an opened index.
class SharedSide {
 public:
  SharedSide(std::string path, std::uint32_t id, std::uint32_t nodes)
      : path_(std::move(path)), id_(id), nodes_(nodes) {}
  SharedSide(const SharedSide&) = delete;
  SharedSide& operator=(const SharedSide&) = delete;

  // Opens the .bvs once; every call returns the error of that attempt.
  Status loadShared();
  // loadShared, then one full check, kept for later calls.
  Status VerifyShared();
  // loadShared, then one check of the section checksums, kept.
  Status checkSharedCRCs();
  Result<SharedObjectInfo> SharedObject(std::uint32_t n);
  // Calls fn with every object's referencing nodes, in object order, after
  // VerifyShared. The list is reused: fn copies what it keeps.
  Status ForEachObjectRefs(
      const std::function<Status(std::uint32_t, std::span<const NodeID>)>& fn);
  // The object count; 0 and the error when the .bvs does not open.
  Result<std::uint32_t> SharedLen();
  // Closes the .bvs; later calls answer "bvx: index closed". Must not
  // overlap other calls.
  Status Close();

  bool closed() const { return closed_; }
  std::uint32_t nodes() const { return nodes_; }
  const std::string& path() const { return path_; }
  // The opened file; valid after loadShared succeeded.
  const SharedObjects* objects() const { return shared_.get(); }

 private:
  std::string path_;
  std::uint32_t id_;
  std::uint32_t nodes_;
  bool closed_ = false;

  std::unique_ptr<SharedObjects> shared_;
  std::once_flag sharedOnce_;
  std::optional<Error> sharedErr_;
  std::once_flag verifySharedOnce_;
  std::optional<Error> verifySharedErr_;
  std::once_flag sharedCRCOnce_;
  std::optional<Error> sharedCRCErr_;
};

}  // namespace brevane::bvx
