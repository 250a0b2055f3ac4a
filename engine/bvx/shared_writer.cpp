/*
 * Streams the shared-objects file front to back through a temporary file and fills in the header
 * last. Object records go straight to section 0; the first reference closes that section, and from
 * then on references gather in group_ until the directory changes and flushGroup encodes them.
 * Each reference must also reach the transposed lists, by way of a preallocated array, a spill
 * file that is sorted later, or a list the caller hands over. Close runs finish, which checks the
 * counts, writes the remaining sections, checksums them and publishes the result. Section offsets
 * come from pos_, which runs ahead of the disk by whatever is still buffered.
 */
#include "bvx/shared_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "bvx/format.h"
#include "crc32c/crc32c.h"
#include "files/own_file.h"
#include "spool/sort.h"

namespace brevane::bvx {
namespace {

constexpr std::size_t kBufferSize = 1048576;
// A multiple of the 8-byte record, so a full spill buffer holds 8192 whole records.
constexpr std::size_t kSpillBufferSize = 65536;
constexpr std::uint32_t kSharedMaxU32 = 0xFFFFFFFFu;

Error CorruptSharedWrite() { return Error("bvx: invalid or corrupt index"); }
Error Mismatch() { return Error("bvx: reference count mismatch"); }

// Reads fixed 8-byte records from the start of a file through a buffer.
class SpillReader {
 public:
  // Takes over the file. The buffer must hold at least 8 bytes, or Read could never assemble a
  // record and would report corruption.
  SpillReader(spool::File f, std::size_t buffer)
      : f_(std::move(f)), cap_(buffer) {}
  SpillReader(const SpillReader&) = delete;
  SpillReader& operator=(const SpillReader&) = delete;

  Status Read(std::uint8_t* rec) {
    // A read may end inside a record. The unread tail, say 5 bytes, moves to the front and the
    // next pread appends behind it.
    if (buf_.size() - at_ < 8) {
      buf_.erase(0, at_);
      at_ = 0;
      while (buf_.size() < 8) {
        std::size_t have = buf_.size();
        buf_.resize(cap_);
        ssize_t r;
        do {
          // Reads at its own offset, so the position that earlier writes left on the descriptor
          // does not matter.
          r = ::pread(f_.fd(), buf_.data() + have, cap_ - have,
                      static_cast<off_t>(off_));
        } while (r < 0 && errno == EINTR);
        if (r < 0) return FailErrno(errno, "read spill");
        buf_.resize(have + static_cast<std::size_t>(r));
        off_ += static_cast<std::uint64_t>(r);
        // Fewer records than the objects declared.
        if (r == 0) return Fail(CorruptSharedWrite());
      }
    }
    std::memcpy(rec, buf_.data() + at_, 8);
    at_ += 8;
    return {};
  }

 private:
  spool::File f_;
  std::size_t cap_;
  std::string buf_;
  std::size_t at_ = 0;
  std::uint64_t off_ = 0;
};

}  // namespace

Result<std::unique_ptr<SharedWriter>> NewSharedWriter(
    const std::string& index_path, std::uint32_t id,
    SharedWriterOptions options) {
  // Only the header is needed: the node count lies at offset 40.
  std::uint8_t header[256];
  auto opened = files::OpenOwnFile(index_path);
  // Failure to open, failure to read and a wrong magic all give the caller the same error.
  if (!opened) return Fail(CorruptSharedWrite());
  const int fd = *opened;
  Status read = files::ReadAt(fd, header, sizeof header, 0);
  ::close(fd);
  if (!read || std::memcmp(header, "BVX1", 4) != 0)
    return Fail(CorruptSharedWrite());
  std::uint32_t nodes = LoadU32(header + 40);
  std::string path = SharedPath(index_path);
  // Created in the target's directory, so the final rename stays within one file system.
  auto tmp = files::TempFile::Create(files::DirName(path), ".bvs-");
  if (!tmp) return std::unexpected(tmp.error());
  // Holds the place of the header, whose counts and checksums are known only in finish. The
  // constructor starts pos_ just behind these bytes to match.
  const char zeros[kSharedHeaderSize] = {};
  if (auto s = tmp->WriteAll(zeros, sizeof zeros); !s) {
    return std::unexpected(s.error());
  }
  return std::unique_ptr<SharedWriter>(
      new SharedWriter(std::move(path), std::move(*tmp), id, nodes, options));
}

SharedWriter::SharedWriter(std::string path, files::TempFile f,
                           std::uint32_t id, std::uint32_t nodes,
                           SharedWriterOptions options)
    : path_(std::move(path)),
      f_(std::move(f)),
      pos_(kSharedHeaderSize),
      id_(id),
      nodes_(nodes),
      options_(options) {
  buffered_.reserve(kBufferSize);
  // Section 0 starts here without beginSection; its length is set when the object phase ends.
  section_offset_[kSecObjects] = kSharedHeaderSize;
}

SharedWriter::~SharedWriter() { Abort(); }

// Keeps a copy of the error for the public methods to return again. The steps under finish return
// errors directly, since closed_ already blocks further calls by then.
Status SharedWriter::fail(Error e) {
  err_ = std::make_unique<Error>(e);
  return Fail(std::move(e));
}

Status SharedWriter::AddObject(std::uint64_t alloc, std::uint64_t logical,
                               NodeID owner, std::uint32_t refs,
                               std::uint32_t links, std::uint32_t flags) {
  if (closed_) return Fail("bvx: index closed");
  if (err_) return Fail(*err_);
  bool bad_flags = (flags & ~kObjectFlagsKnown) != 0 ||
                   ((flags & kObjectClone) && (flags & kObjectHardLink));
  // An object with no references could never satisfy the owner check in finish. The size limit
  // keeps object ids and the object count within 32 bits.
  if (bad_flags || refPhase_ || owner >= nodes_ || refs == 0 ||
      objects_.size() >= kSharedMaxU32) {
    return fail(CorruptSharedWrite());
  }
  // Taken before the record is added, so the entry is the offset of the record's first byte.
  if (objects_.size() % kObjectsPerIndexEntry == 0) {
    objectIndex_.push_back(objectBytes_);
  }
  scratch_.clear();
  PutVarint(scratch_, alloc);
  PutVarint(scratch_, logical);
  PutVarint(scratch_, owner);
  PutVarint(scratch_, refs);
  PutVarint(scratch_, links);
  scratch_.push_back(static_cast<char>(objectFlagByte(flags)));
  if (auto s = put(scratch_); !s) return fail(s.error());
  objectBytes_ += scratch_.size();
  objects_.push_back({owner, refs, 0, false});
  return {};
}

// Ends the object phase: section 0 is complete, section 1 begins, and the
// per-object lists get their home (memory or a spill file).
Status SharedWriter::beginRefs() {
  // The length is fixed before padding, so the zero gap belongs to no section and no checksum.
  endSection(kSecObjects);
  if (auto s = pad(); !s) return s;
  beginSection(kSecGroups);
  refPhase_ = true;
  std::uint64_t total = 0;
  for (const auto& o : objects_) total += o.RefCount;
  // No room is set up here: AddRef stores nothing for the lists and SetObjectRefs brings them.
  if (deferred_) return {};
  // A total equal to the threshold still stays in memory.
  if (total > options_.spill_threshold) {
    auto spill = spool::Temp(files::DirName(path_));
    if (!spill) return std::unexpected(spill.error());
    reverse_ = std::move(*spill);
    reverseBuf_.reserve(kSpillBufferSize);
    return {};
  }
  // Running sums give each object its range in revNodes_. Counts 3 and 2 give starts 0, 3, 5, so
  // object 1 owns slots 3 and 4.
  revStart_.resize(objects_.size() + 1);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    revStart_[i] = sum;
    sum += objects_[i].RefCount;
  }
  revStart_[objects_.size()] = sum;
  revNodes_.assign(sum, 0);
  haveLists_ = true;
  return {};
}

Status SharedWriter::AddRef(NodeID node, std::uint32_t object) {
  if (closed_) return Fail("bvx: index closed");
  if (err_) return Fail(*err_);
  if (node >= nodes_ || object >= objects_.size())
    return fail(CorruptSharedWrite());
  if (!refPhase_) {
    if (auto s = beginRefs(); !s) return fail(s.error());
  } else if (!group_.empty()) {
    // Comparing with the last entry is enough because the group is already ascending. An equal
    // pair passes, as one directory may hold two links to the same object.
    if (node < groupNode_ || (node == groupNode_ && object < group_.back())) {
      return fail(Error("bvx: unsorted references"));
    }
  }
  // Must come before refs_ is raised for the new reference: flushGroup copies refs_ into
  // refStart_, which has to count only the references of finished groups.
  if (!group_.empty() && node != groupNode_) {
    if (auto s = flushGroup(); !s) return fail(s.error());
  }
  objectState& o = objects_[object];
  if (groups_ == kSharedMaxU32 || o.Seen == kSharedMaxU32)
    return fail(CorruptSharedWrite());
  if (!deferred_) {
    if (haveLists_) {
      // Keeps the store inside the object's own range. The spill and deferred ways have no such
      // range, and an excess there is found by the count check in finish.
      if (o.Seen >= o.RefCount) return fail(Mismatch());
      // References arrive in ascending node order, so each object's slots fill up already sorted.
      revNodes_[revStart_[object] + o.Seen] = node;
    } else if (auto s = spillRecord(object, node); !s) {
      return fail(s.error());
    }
  }
  group_.push_back(object);
  groupNode_ = node;
  ++o.Seen;
  if (node == o.Owner) o.OwnerSeen = true;
  ++refs_;
  return {};
}

Status SharedWriter::spillRecord(std::uint32_t object, NodeID node) {
  // Big-endian, so that byte order is (object, node) order for the sort.
  char rec[8] = {
      static_cast<char>(object >> 24), static_cast<char>(object >> 16),
      static_cast<char>(object >> 8),  static_cast<char>(object),
      static_cast<char>(node >> 24),   static_cast<char>(node >> 16),
      static_cast<char>(node >> 8),    static_cast<char>(node)};
  reverseBuf_.append(rec, sizeof rec);
  // Whatever is left below a full buffer is written by writeListsFromSpill before the sort.
  if (reverseBuf_.size() >= kSpillBufferSize) {
    if (auto s = files::WriteFd(reverse_.fd(), reverseBuf_.data(),
                                reverseBuf_.size());
        !s) {
      return s;
    }
    reverseBuf_.clear();
  }
  return {};
}

// Encodes the collected group as deltas. Node 7 with objects 0, 0, 5 after a group for node 3
// becomes 4, 3, 0, 0, 5: node delta, count, then object deltas.
Status SharedWriter::flushGroup() {
  if (group_.empty()) return {};
  // The counters still describe the earlier groups here, so the entry points at the start of this
  // one.
  if (groups_ % kGroupsPerIndexEntry == 0) {
    PutU32(refIndex_, groupNode_);
    PutU64(refIndex_, refStart_);
    PutU64(refIndex_, refBytes_);
  }
  scratch_.clear();
  PutVarint(scratch_, groups_ == 0 ? groupNode_ : groupNode_ - last_);
  PutVarint(scratch_, group_.size());
  std::uint32_t prev = 0;
  for (std::uint32_t object : group_) {
    PutVarint(scratch_, object - prev);
    prev = object;
  }
  if (auto s = put(scratch_); !s) return s;
  refBytes_ += scratch_.size();
  ++groups_;
  last_ = groupNode_;
  refStart_ = refs_;
  group_.clear();
  return {};
}

// Checks only the total length, so counts 3 and 2 need exactly 5 nodes. Order and node range are
// checked when appendList encodes each list. All objects must have been added, because the ranges
// are built from objects_ as it stands.
Status SharedWriter::SetObjectRefs(std::vector<NodeID> list) {
  if (closed_) return Fail("bvx: index closed");
  if (err_) return Fail(*err_);
  if (!deferred_) return fail(Error("bvx: object references not deferred"));
  std::uint64_t total = 0;
  for (const auto& o : objects_) total += o.RefCount;
  if (list.size() != total) return fail(Mismatch());
  revStart_.resize(objects_.size() + 1);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    revStart_[i] = sum;
    sum += objects_[i].RefCount;
  }
  revStart_[objects_.size()] = sum;
  revNodes_ = std::move(list);
  haveLists_ = true;
  listsGiven_ = true;
  return {};
}

Status SharedWriter::Close() {
  if (closed_) return Fail("bvx: index closed");
  // Set before finish, so a failed Close is final too and a second call reports a closed index.
  closed_ = true;
  Status s = finish();
  closeFiles();
  f_.Discard();  // after a successful publish this does nothing
  return s;
}

void SharedWriter::Abort() {
  if (closed_) return;
  closed_ = true;
  closeFiles();
  f_.Discard();
}

void SharedWriter::closeFiles() {
  (void)reverse_.Close();
  revNodes_ = {};
  revStart_ = {};
}

Status SharedWriter::finish() {
  if (err_) return Fail(*err_);
  for (const auto& o : objects_) {
    // Matching counts are not enough: the owner must itself be among the directories that refer to
    // the object.
    if (o.Seen != o.RefCount || !o.OwnerSeen) return Fail(Mismatch());
  }
  // Only a writer without objects gets here in the object phase, since an object without
  // references fails the check above. The sections still get valid offsets with length 0.
  if (!refPhase_) {
    endSection(kSecObjects);
    if (auto s = pad(); !s) return s;
    beginSection(kSecGroups);
  }
  // No later reference pushes out the last group. This must happen before refIndex_ is written, as
  // the flush may add an entry to it.
  if (auto s = flushGroup(); !s) return s;
  endSection(kSecGroups);

  if (auto s = pad(); !s) return s;
  beginSection(kSecObjectIndex);
  for (std::uint64_t off : objectIndex_) {
    scratch_.clear();
    PutU64(scratch_, off);
    if (auto s = put(scratch_); !s) return s;
  }
  endSection(kSecObjectIndex);

  if (auto s = pad(); !s) return s;
  beginSection(kSecGroupIndex);
  if (auto s = put(refIndex_); !s) return s;
  endSection(kSecGroupIndex);

  if (auto s = pad(); !s) return s;
  beginSection(kSecObjectRefs);
  // Fills listIndex_ as it goes, so the list index can only be written afterwards.
  if (auto s = writeLists(); !s) return s;
  endSection(kSecObjectRefs);

  if (auto s = pad(); !s) return s;
  beginSection(kSecObjectRefsIndex);
  for (std::uint64_t off : listIndex_) {
    scratch_.clear();
    PutU64(scratch_, off);
    if (auto s = put(scratch_); !s) return s;
  }
  endSection(kSecObjectRefsIndex);
  // sectionCRC reads from the file, so the buffered tail has to be there first.
  if (auto s = flush(); !s) return s;

  std::uint8_t h[kSharedHeaderSize] = {};
  std::memcpy(h, kSharedMagic, 4);
  StoreU16(h + kSharedOffVersion, kSharedVersion);
  StoreU16(h + kSharedOffHeaderSize, kSharedHeaderSize);
  StoreU32(h + kSharedOffID, id_);
  StoreU32(h + kSharedOffNodes, nodes_);
  StoreU32(h + kSharedOffObjects, static_cast<std::uint32_t>(objects_.size()));
  StoreU64(h + kSharedOffRefs, refs_);
  StoreU32(h + kSharedOffGroups, groups_);
  for (int k = 0; k < kSharedSections; ++k) {
    std::uint8_t* e = h + kSharedOffSections + kSharedSectionEntry * k;
    auto crc = sectionCRC(k);
    if (!crc) return std::unexpected(crc.error());
    StoreU64(e, section_offset_[k]);
    StoreU64(e + 8, section_len_[k]);
    StoreU32(e + 16, *crc);
  }
  // The checksum is computed while its own field in h is still zero, then stored into that field.
  StoreU32(h + kSharedOffHeaderCRC, crc32c::Value(h, sizeof h));
  if (::pwrite(f_.fd(), h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) {
    return FailErrno(errno, "write " + f_.path());
  }
  // Syncing before the rename keeps the final name from appearing ahead of the data after a crash.
  if (auto s = f_.Sync(); !s) return s;
  return f_.Publish(path_);
}

Status SharedWriter::writeLists() {
  if (deferred_ && !listsGiven_) {
    return Fail(Error("bvx: object references not given"));
  }
  if (reverse_.is_open()) return writeListsFromSpill();
  return writeListsFromMemory();
}

// Writes one list as a count and deltas: nodes 7, 7, 9 become 3, 7, 0, 2. Must be called in object
// order, since a list's number is only its position.
Status SharedWriter::appendList(std::uint32_t object, const NodeID* nodes,
                                std::uint32_t n) {
  if (object % kListsPerIndexEntry == 0) {
    listIndex_.push_back(pos_ - section_offset_[kSecObjectRefs]);
  }
  scratch_.clear();
  PutVarint(scratch_, n);
  NodeID prev = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    // A descending node would make the unsigned delta wrap around, so it is refused before the
    // subtraction.
    if (nodes[i] < prev || nodes[i] >= nodes_)
      return Fail(CorruptSharedWrite());
    PutVarint(scratch_, nodes[i] - prev);
    prev = nodes[i];
  }
  return put(scratch_);
}

// With no reference ever added there are no lists, which is the same as
// empty in-memory lists.
Status SharedWriter::writeListsFromMemory() {
  for (std::size_t o = 0; o < objects_.size(); ++o) {
    std::uint32_t n = objects_[o].RefCount;
    const NodeID* nodes =
        haveLists_ ? revNodes_.data() + revStart_[o] : nullptr;
    // With n at 0 the null pointer is never read.
    if (!haveLists_) n = 0;
    if (auto s = appendList(static_cast<std::uint32_t>(o), nodes, n); !s) {
      return s;
    }
  }
  revNodes_ = {};
  revStart_ = {};
  return {};
}

Status SharedWriter::writeListsFromSpill() {
  if (!reverseBuf_.empty()) {
    if (auto s = files::WriteFd(reverse_.fd(), reverseBuf_.data(),
                                reverseBuf_.size());
        !s) {
      return s;
    }
    reverseBuf_.clear();
  }
  // Big-endian records make byte order (object, node) order.
  auto sorted = spool::SortContext(
      {}, reverse_.fd(), files::DirName(path_), 8,
      static_cast<std::int64_t>(options_.sort_budget), spool::CompareBytes(8));
  if (!sorted) return std::unexpected(sorted.error());
  (void)reverse_.Close();
  SpillReader in(std::move(*sorted), kSpillBufferSize);
  std::vector<NodeID> nodes;
  for (std::size_t o = 0; o < objects_.size(); ++o) {
    // finish has matched the record counts, so taking RefCount records per object uses up the
    // sorted file exactly.
    std::uint32_t n = objects_[o].RefCount;
    nodes.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint8_t rec[8];
      if (auto s = in.Read(rec); !s) return s;
      std::uint32_t object = (std::uint32_t{rec[0]} << 24) |
                             (std::uint32_t{rec[1]} << 16) |
                             (std::uint32_t{rec[2]} << 8) | rec[3];
      // Catches sorted output that does not line up with the declared counts.
      if (object != o) return Fail(CorruptSharedWrite());
      nodes[i] = (std::uint32_t{rec[4]} << 24) | (std::uint32_t{rec[5]} << 16) |
                 (std::uint32_t{rec[6]} << 8) | rec[7];
    }
    if (auto s = appendList(static_cast<std::uint32_t>(o), nodes.data(), n);
        !s) {
      return s;
    }
  }
  return {};
}

// pos_ moves on even while the bytes are only buffered. The buffer may pass its limit by one write
// before it is flushed.
Status SharedWriter::put(const void* data, std::size_t n) {
  buffered_.append(static_cast<const char*>(data), n);
  pos_ += n;
  if (buffered_.size() >= kBufferSize) return flush();
  return {};
}

Status SharedWriter::flush() {
  if (buffered_.empty()) return {};
  auto s = f_.WriteAll(buffered_);
  // Cleared on failure as well, so a failed write is not tried again.
  buffered_.clear();
  return s;
}

Status SharedWriter::pad() {
  static const char zeros[8] = {};
  // At position 269 this gives 3 and the next section starts at 272. The outer remainder turns 8
  // into 0 when the position is already aligned.
  std::size_t n = static_cast<std::size_t>((8 - pos_ % 8) % 8);
  return put(zeros, n);
}

// Reads the section back from the file, so the checksum covers what is on
// disk rather than what was meant to be written.
Result<std::uint32_t> SharedWriter::sectionCRC(int k) {
  std::string chunk;
  std::uint32_t crc = 0;
  std::uint64_t off = section_offset_[k];
  std::uint64_t left = section_len_[k];
  // An empty section skips the loop and has checksum 0.
  while (left > 0) {
    std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, kBufferSize));
    chunk.resize(n);
    if (auto s = files::ReadAt(f_.fd(), chunk.data(), n, off); !s) {
      return std::unexpected(s.error());
    }
    crc = crc32c::Extend(crc, chunk.data(), n);
    off += n;
    left -= n;
  }
  return crc;
}

}  // namespace brevane::bvx
