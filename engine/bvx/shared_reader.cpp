/*
 * Maps a .bvs file and decodes its varint records behind bounds checks, turning bad bytes and read
 * faults into errors. Open maps the file, and check validates the header and sets the section
 * views. Lookups then go through an index section to the start of a block and decode forward to
 * the wanted entry, while GroupCursor walks the groups and compares the index entries it passes.
 * verify ties objects, groups and per-object lists together. SharedSide holds the opened file and
 * the kept result of each one-time step, so its reading methods go through loadShared before
 * touching shared_.
 */
#include "bvx/shared_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "bvx/fault.h"
#include "bvx/unmap.h"
#include "crc32c/crc32c.h"
#include "files/own_file.h"

namespace brevane::bvx {
namespace {

constexpr std::uint64_t kMaxU32 = 0xFFFFFFFFu;

Error CorruptShared() { return Error("bvx: invalid or corrupt index"); }
Error Closed() { return Error("bvx: index closed"); }

// Rounds up, so a partly filled last block still gets an index entry: 129 objects at 128 an entry
// give 2, and 0 objects give 0.
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) {
  return (a + b - 1) / b;
}

bool SharedAllZero(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

}  // namespace

SharedObjectInfo decodeObject(Cursor& c) {
  SharedObjectInfo o;
  o.Alloc = c.Varint();
  o.Logical = c.Varint();
  std::uint64_t owner = c.Varint();
  std::uint64_t refs = c.Varint();
  std::uint64_t links = c.Varint();
  Bytes flag = c.Take(1);
  // The flag byte may be looked at only after this check, because a failed Take need not have
  // returned a byte. The range tests make the narrowing casts below lossless.
  if (!c.ok() || owner > kMaxU32 || refs > kMaxU32 || links > kMaxU32) {
    c.Fail();
    return {};
  }
  std::uint8_t b = flag[0];
  // Only the low four bits may be set, and 0x02 and 0x04 exclude each other: 0x14 fails on its
  // high bit, 0x06 on the pair.
  if ((b & 0xF0) != 0 || ((b & 0x02) && (b & 0x04))) {
    c.Fail();
    return {};
  }
  o.Owner = static_cast<NodeID>(owner);
  o.Refs = static_cast<std::uint32_t>(refs);
  o.Links = static_cast<std::uint32_t>(links);
  o.Flags = objectFlags(b);
  return o;
}

// Nodes are stored as a count and then differences from the previous node, starting at 0. A zero
// difference repeats a node, so {5, 5} is stored as 2, 5, 0. On failure buf is left empty.
void decodeObjectRefs(Cursor& c, std::vector<NodeID>& buf,
                      std::uint32_t nodes) {
  buf.clear();
  std::uint64_t n = c.Varint();
  // Every node takes at least one byte, which bounds the allocation.
  if (!c.ok() || n == 0 || n > c.remaining()) {
    c.Fail();
    return;
  }
  buf.reserve(static_cast<std::size_t>(n));
  std::uint64_t sum = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t d = c.Varint();
    // With 40 nodes, differences 9 and 30 give 9 and 39, while 9 and 31 would reach 40 and fail.
    // Testing d alone first keeps the 64-bit sum from wrapping.
    if (!c.ok() || d >= nodes || sum + d >= nodes) {
      c.Fail();
      buf.clear();
      return;
    }
    sum += d;
    buf.push_back(static_cast<NodeID>(sum));
  }
}

Status nextObjectRefs(Cursor& c, std::vector<NodeID>& buf,
                      std::uint32_t nodes) {
  if (auto t = Trapped([&] { decodeObjectRefs(c, buf, nodes); }); !t) {
    return t;
  }
  if (!c.ok()) return Fail(CorruptShared());
  return {};
}

// ---- GroupCursor ----

bool GroupCursor::corrupt() {
  // Failure is final: the flag makes every later advance return false. The false result lets
  // callers write "return corrupt()".
  corrupt_ = true;
  c_.Fail();
  return false;
}

Status GroupCursor::status() const {
  // A fault sets corrupt_ as well, so it must be tested first or its own message would be lost.
  if (fault_) return Fail(*fault_);
  if (corrupt_) return Fail(CorruptShared());
  return {};
}

bool GroupCursor::next(std::vector<std::uint32_t>& buf) {
  bool ok = false;
  if (auto t = Trapped([&] { ok = advance(buf); }); !t) {
    fault_ = t.error();
    corrupt();
    return false;
  }
  return ok;
}

// Measured from the start of the section, even for a cursor that began at a later block, so it
// compares directly with the offsets in the group index.
std::uint64_t GroupCursor::offset() const {
  return static_cast<std::uint64_t>(c_.position() -
                                    s_->sec_[kSecGroups].data());
}

bool GroupCursor::advance(std::vector<std::uint32_t>& buf) {
  if (ended_ || corrupt_) return false;
  // groups_ counts from the start of the section, not from where this cursor began, so the end
  // test holds for any starting block.
  if (groups_ >= s_->groups_) {
    ended_ = true;
    return false;
  }
  const bool blockStart = groups_ % kGroupsPerIndexEntry == 0;
  NodeID d = 0;
  if (blockStart) {
    std::uint32_t e = groups_ / kGroupsPerIndexEntry;
    if (e >= s_->groupIndexEntries()) return corrupt();
    const std::uint8_t* p =
        s_->sec_[kSecGroupIndex].data() + e * kGroupIndexEntrySize;
    d = LoadU32(p);
    // An entry holds the block's first node, the references before the block and its byte offset.
    // A cursor arriving from the previous block checks the entry against what it has really read;
    // one that starts here took both values from this entry.
    if (LoadU64(p + 4) != refs_ || LoadU64(p + 12) != offset()) {
      return corrupt();
    }
  }
  std::uint64_t delta = c_.Varint();
  std::uint64_t n = c_.Varint();
  if (!c_.ok()) return corrupt();
  std::uint64_t node;
  if (groups_ == 0) {
    node = delta;
  } else if (delta == 0) {
    return corrupt();
  } else if (blockStart && !lastKnown_) {
    node = d;
  } else {
    if (delta >= kMaxU32) return corrupt();
    node = std::uint64_t{last_} + delta;
  }
  // When the previous node is known, or in the first group, this compares the decoded node with
  // the index entry.
  if ((blockStart && node != d) || node >= kMaxU32) return corrupt();
  // The header's reference count is only as trustworthy as its checksum;
  // the bytes left in the section bound n for real (one byte an id), so a
  // damaged count cannot make the buffer grow without limit.
  if (n == 0 || n > s_->refCount_ - refs_ || n > c_.remaining()) {
    return corrupt();
  }
  buf.resize(static_cast<std::size_t>(n));
  std::uint64_t id = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t delta_id = c_.Varint();
    // Ids are running sums like the nodes of a per-object list, so they never decrease and may
    // repeat. Each is below count_, which lets verifyRaw use them as array positions unchecked.
    if (!c_.ok() || delta_id >= s_->count_ || id + delta_id >= s_->count_) {
      return corrupt();
    }
    id += delta_id;
    buf[i] = static_cast<std::uint32_t>(id);
  }
  // The position moves only after the whole group has decoded, so node() still names the last good
  // group after a failure.
  last_ = static_cast<NodeID>(node);
  lastKnown_ = true;
  refs_ += n;
  ++groups_;
  return true;
}

// ---- SharedObjects ----

Result<std::unique_ptr<SharedObjects>> SharedObjects::Open(
    const std::string& path, std::uint32_t id, std::uint32_t nodes) {
  struct stat st {};
  auto opened = files::OpenOwnFile(path, &st);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  // check reads the whole fixed header without looking at the size, so shorter files must stop
  // here.
  if (st.st_size < kSharedHeaderSize) {
    ::close(fd);
    return Fail(CorruptShared());
  }
  std::size_t size = static_cast<std::size_t>(st.st_size);
  void* m = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  // Saved at once because close may overwrite errno. The mapping outlives the descriptor.
  int err = errno;
  ::close(fd);
  if (m == MAP_FAILED) return FailErrno(err, "mmap " + path);
  // From here the destructor unmaps on every early return.
  std::unique_ptr<SharedObjects> s(new SharedObjects());
  s->data_ = static_cast<const std::uint8_t*>(m);
  s->size_ = size;
  RegisterMapping(s->data_, s->size_);
  bool ok = false;
  SharedObjects* raw = s.get();
  if (auto t = Trapped([&] { ok = raw->check(id, nodes); }); !t) {
    return std::unexpected(t.error());
  }
  if (!ok) return Fail(CorruptShared());
  return s;
}

SharedObjects::~SharedObjects() { (void)close(); }

Status SharedObjects::close() {
  // Makes a second close harmless, including the one from the destructor.
  if (data_ == nullptr) return {};
  UnregisterMapping(data_);
  int rc = UnmapFile(data_, size_);
  data_ = nullptr;
  size_ = 0;
  // The views point into the mapping and must not outlive it.
  for (auto& s : sec_) s = {};
  if (rc != 0) return FailErrno(errno, "munmap");
  return {};
}

bool SharedObjects::check(std::uint32_t id, std::uint32_t nodes) {
  const std::uint8_t* h = data_;
  if (std::memcmp(h, kSharedMagic, 4) != 0 ||
      LoadU16(h + kSharedOffVersion) != kSharedVersion ||
      LoadU16(h + kSharedOffHeaderSize) != kSharedHeaderSize ||
      LoadU32(h + kSharedOffID) != id ||
      LoadU32(h + kSharedOffNodes) != nodes || !SharedAllZero(h + 36, 4) ||
      !SharedAllZero(h + kSharedOffTail, kSharedHeaderSize - kSharedOffTail)) {
    return false;
  }
  // The checksum is computed with its own field set to zero, and the mapping is read-only, so the
  // header is copied first.
  std::uint8_t copy[kSharedHeaderSize];
  std::memcpy(copy, h, sizeof copy);
  StoreU32(copy + kSharedOffHeaderCRC, 0);
  if (crc32c::Value(copy, sizeof copy) != LoadU32(h + kSharedOffHeaderCRC)) {
    return false;
  }
  count_ = LoadU32(h + kSharedOffObjects);
  refCount_ = LoadU64(h + kSharedOffRefs);
  groups_ = LoadU32(h + kSharedOffGroups);

  std::uint64_t end = kSharedHeaderSize;
  for (int k = 0; k < kSharedSections; ++k) {
    const std::uint8_t* e = h + kSharedOffSections + kSharedSectionEntry * k;
    std::uint64_t off = LoadU64(e);
    std::uint64_t len = LoadU64(e + 8);
    // Each section starts at the next multiple of 8 after the previous one, with zero bytes
    // between: one ending at 281 is followed by one at 288. This rules out overlaps and stray
    // bytes. off is compared with size_ before the subtraction, which could otherwise wrap, and
    // before the gap is read.
    if (LoadU32(e + 20) != 0 || off != (end + 7) / 8 * 8 || off > size_ ||
        len > size_ - off || !SharedAllZero(data_ + end, off - end)) {
      return false;
    }
    crcs_[k] = LoadU32(e + 16);
    sec_[k] = Bytes(data_ + off, static_cast<std::size_t>(len));
    end = off + len;
  }
  const std::uint64_t objects = count_;
  // The smallest object record is 6 bytes, the smallest group 3 and the smallest list 2, which
  // ties the header counts to the file size. Index sections must match exactly, so entry lookups
  // for n below count_ stay inside them: 300 objects need 3 object entries and 19 list entries.
  if (end != size_ || sec_[kSecObjects].size() < 6 * objects ||
      sec_[kSecGroups].size() < 3 * std::uint64_t{groups_} ||
      sec_[kSecObjectIndex].size() != CeilDiv(objects, 128) * 8 ||
      sec_[kSecGroupIndex].size() !=
          CeilDiv(groups_, 128) * kGroupIndexEntrySize ||
      groups_ > refCount_ || sec_[kSecObjectRefs].size() < 2 * objects ||
      sec_[kSecObjectRefsIndex].size() != CeilDiv(objects, 16) * 8) {
    return false;
  }
  return true;
}

Result<SharedObjectInfo> SharedObjects::object(std::uint32_t n) const {
  SharedObjectInfo o;
  bool ok = false;
  if (auto t = Trapped([&] { ok = objectRaw(n, o); }); !t) {
    return std::unexpected(t.error());
  }
  if (!ok) return Fail(CorruptShared());
  return o;
}

// Records vary in length, so the index gives the block's offset and the loop decodes up to n. With
// 128 objects an entry, object 300 uses entry 2 and decodes 45 records, keeping the last.
bool SharedObjects::objectRaw(std::uint32_t n, SharedObjectInfo& o) const {
  if (n >= count_) return false;
  std::uint64_t off =
      LoadU64(sec_[kSecObjectIndex].data() + (n / kObjectsPerIndexEntry) * 8);
  Bytes objs = sec_[kSecObjects];
  if (off >= objs.size()) return false;
  Cursor c(objs.subspan(static_cast<std::size_t>(off)));
  for (std::uint32_t i = 0; i <= n % kObjectsPerIndexEntry; ++i) {
    o = decodeObject(c);
  }
  return c.ok();
}

std::uint32_t SharedObjects::refBlock(NodeID node) const {
  std::uint32_t lo = 0, hi = groupIndexEntries();
  // A fault here leaves the search where it was: the block it gives is
  // still a valid start, and the cursor's own reads report the fault.
  (void)Trapped([&] { refBlockRaw(node, lo, hi); });
  // lo is the first block starting after node, so the one before it is where node would be. For
  // blocks starting at nodes 0, 500 and 900, node 600 ends with lo 2 and gives block 1.
  return lo == 0 ? 0 : lo - 1;
}

void SharedObjects::refBlockRaw(NodeID node, std::uint32_t& lo,
                                std::uint32_t& hi) const {
  const std::uint8_t* base = sec_[kSecGroupIndex].data();
  // Entries below lo start at or before node, and entries from hi on start after it. lo and hi
  // belong to the caller, so they keep this meaning if a read faults midway.
  while (lo < hi) {
    std::uint32_t mid = lo + (hi - lo) / 2;
    if (LoadU32(base + mid * kGroupIndexEntrySize) > node) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
}

GroupCursor SharedObjects::refsFrom(std::uint32_t block) const {
  GroupCursor g;
  g.s_ = this;
  Bytes sec = sec_[kSecGroups];
  // An empty view at the section's end gives the early returns below a cursor whose offset() still
  // works.
  g.c_ = Cursor(sec.subspan(sec.size()));
  // Widened to 64 bits so that a large block number cannot wrap into range.
  if (std::uint64_t{block} * kGroupsPerIndexEntry >= groups_) {
    g.groups_ = groups_;
    g.ended_ = true;
    return g;
  }
  const std::uint8_t* p =
      sec_[kSecGroupIndex].data() + block * kGroupIndexEntrySize;
  std::uint64_t off = 0, refs = 0;
  if (auto t = Trapped([&] {
        off = LoadU64(p + 12);
        refs = LoadU64(p + 4);
      });
      !t) {
    g.fault_ = t.error();
    g.corrupt();
    return g;
  }
  // Set as if all earlier groups had been read, which the end test and the reference bound in
  // advance rely on. lastKnown_ stays false because the previous node was not decoded.
  g.groups_ = block * kGroupsPerIndexEntry;
  g.refs_ = refs;
  if (off > sec.size()) {
    g.corrupt();
    return g;
  }
  g.c_ = Cursor(sec.subspan(static_cast<std::size_t>(off)));
  return g;
}

Status SharedObjects::fillAllocs(
    std::unordered_map<std::uint32_t, std::uint64_t>& set) const {
  // A lookup decodes about 64 records on average, half a block, so this picks the cheaper way. For
  // 10000 objects, 100 entries cost about 6400 records and are looked up singly; 200 would cost
  // 12800, so one scan of all records is used.
  if (64 * std::uint64_t{set.size()} < count_) {
    for (auto& [n, alloc] : set) {
      auto o = object(n);
      if (!o) return std::unexpected(o.error());
      alloc = o->Alloc;
    }
    return {};
  }
  bool ok = true;
  auto t = Trapped([&] {
    Cursor c(sec_[kSecObjects]);
    for (std::uint32_t n = 0; n < count_; ++n) {
      SharedObjectInfo o = decodeObject(c);
      if (!c.ok()) {
        ok = false;
        return;
      }
      if (auto it = set.find(n); it != set.end()) it->second = o.Alloc;
    }
  });
  if (!t) return t;
  if (!ok) return Fail(CorruptShared());
  return {};
}

Status SharedObjects::objectRefsOf(std::uint32_t n, std::vector<NodeID>& buf,
                                   std::uint32_t nodes) const {
  buf.clear();
  if (n >= count_) return Fail(CorruptShared());
  bool ok = false;
  auto t = Trapped([&] {
    std::uint64_t off = LoadU64(sec_[kSecObjectRefsIndex].data() +
                                (n / kListsPerIndexEntry) * 8);
    Bytes lists = sec_[kSecObjectRefs];
    if (off >= lists.size()) return;
    Cursor c(lists.subspan(static_cast<std::size_t>(off)));
    // decodeObjectRefs clears buf each time, so only the last list remains. At 16 lists an entry,
    // object 20 starts from entry 1 and decodes 5 lists.
    for (std::uint32_t i = 0; i <= n % kListsPerIndexEntry; ++i) {
      decodeObjectRefs(c, buf, nodes);
    }
    ok = c.ok();
  });
  // After a fault buf may hold an earlier or partial list, so its contents count only on success.
  if (!t) return t;
  if (!ok) {
    buf.clear();
    return Fail(CorruptShared());
  }
  return {};
}

Status SharedObjects::checkCRCs() const {
  bool ok = true;
  auto t = Trapped([&] {
    for (int k = 0; k < kSharedSections; ++k) {
      // The padding between sections is outside these sums; check has already required it to be
      // zero.
      if (crc32c::Value(sec_[k]) != crcs_[k]) ok = false;
    }
  });
  if (!t) return t;
  if (!ok) return Fail(CorruptShared());
  return {};
}

// What verify keeps per object, allocated before the trapped walk.
struct SharedObjects::VerifyState {
  explicit VerifyState(std::uint32_t n)
      : owner(n), declared(n), counted(n), nodeSum(n), ownerSeen(n) {}
  // owner and declared come from the object records; counted, nodeSum and ownerSeen are gathered
  // from the groups and compared with them.
  std::vector<NodeID> owner;
  std::vector<std::uint32_t> declared;
  std::vector<std::uint64_t> counted;
  std::vector<std::uint64_t> nodeSum;
  std::vector<std::uint8_t> ownerSeen;
  std::vector<std::uint32_t> ids;
  std::vector<NodeID> buf;
};

Status SharedObjects::verify(std::uint32_t nodes) const {
  // Checksums come first, so the structural walk runs only on sections that match their stored
  // sums.
  if (auto s = checkCRCs(); !s) return s;
  // count_ is bounded by the length of section 0, so this is file-sized.
  VerifyState st(count_);
  bool ok = false;
  if (auto t = Trapped([&] { ok = verifyRaw(nodes, st); }); !t) return t;
  if (!ok) return Fail(CorruptShared());
  return {};
}

bool SharedObjects::verifyRaw(std::uint32_t nodes, VerifyState& st) const {
  Bytes objs = sec_[kSecObjects];
  Cursor c(objs);
  for (std::uint32_t n = 0; n < count_; ++n) {
    // Each index entry must equal the bytes consumed when its block begins, or lookups through it
    // would land inside a record.
    if (n % kObjectsPerIndexEntry == 0 &&
        LoadU64(sec_[kSecObjectIndex].data() +
                (n / kObjectsPerIndexEntry) * 8) !=
            objs.size() - c.remaining()) {
      return false;
    }
    SharedObjectInfo o = decodeObject(c);
    if (!c.ok() || o.Owner >= nodes || o.Refs == 0) return false;
    st.owner[n] = o.Owner;
    st.declared[n] = o.Refs;
  }
  if (c.remaining() != 0) return false;

  std::uint64_t refs = 0;
  // Starting at block 0 and crossing every later block makes advance check the whole group index
  // on the way.
  GroupCursor g = refsFrom(0);
  while (g.advance(st.ids)) {
    if (g.node() >= nodes) return false;
    for (std::size_t i = 0; i < st.ids.size(); ++i) {
      if (i > 0 && st.ids[i] < st.ids[i - 1]) return false;
      std::uint32_t o = st.ids[i];
      ++st.counted[o];
      st.nodeSum[o] += g.node();
      if (g.node() == st.owner[o]) st.ownerSeen[o] = 1;
    }
    refs += st.ids.size();
  }
  // advance returns false at the end and on corruption alike, so the flags tell them apart. The
  // offset test refuses bytes left after the last group.
  if (g.corrupt_ || !g.ended_ || refs != refCount_ ||
      g.offset() != sec_[kSecGroups].size()) {
    return false;
  }
  for (std::uint32_t n = 0; n < count_; ++n) {
    // An object's owner must be among the nodes that reference it.
    if (st.counted[n] != st.declared[n] || !st.ownerSeen[n]) return false;
  }

  Bytes lists = sec_[kSecObjectRefs];
  Cursor l(lists);
  for (std::uint32_t n = 0; n < count_; ++n) {
    if (n % kListsPerIndexEntry == 0 &&
        LoadU64(sec_[kSecObjectRefsIndex].data() +
                (n / kListsPerIndexEntry) * 8) !=
            lists.size() - l.remaining()) {
      return false;
    }
    decodeObjectRefs(l, st.buf, nodes);
    // Lists are compared with the groups by length and node sum, which keeps the state per object
    // small. For {5, 5} the groups give count 2 and sum 10; a list decoding to {6, 6} sums to 12
    // and fails.
    if (!l.ok() || st.buf.size() != st.declared[n]) return false;
    std::uint64_t sum = 0;
    for (NodeID x : st.buf) sum += x;
    if (sum != st.nodeSum[n]) return false;
  }
  return l.remaining() == 0;
}

// ---- SharedSide ----

Status SharedSide::loadShared() {
  if (closed_) return Fail(Closed());
  // A failed attempt counts as the one run, so its error is stored and a file that appears later
  // is not picked up by this object.
  std::call_once(sharedOnce_, [this] {
    auto s = SharedObjects::Open(path_, id_, nodes_);
    if (s) {
      shared_ = std::move(*s);
    } else {
      sharedErr_ = s.error();
    }
  });
  if (sharedErr_) return Fail(*sharedErr_);
  return {};
}

Status SharedSide::VerifyShared() {
  if (auto s = loadShared(); !s) return s;
  std::call_once(verifySharedOnce_, [this] {
    if (auto r = shared_->verify(nodes_); !r) verifySharedErr_ = r.error();
  });
  if (verifySharedErr_) return Fail(*verifySharedErr_);
  return {};
}

Status SharedSide::checkSharedCRCs() {
  if (auto s = loadShared(); !s) return s;
  std::call_once(sharedCRCOnce_, [this] {
    if (auto r = shared_->checkCRCs(); !r) sharedCRCErr_ = r.error();
  });
  if (sharedCRCErr_) return Fail(*sharedCRCErr_);
  return {};
}

Result<SharedObjectInfo> SharedSide::SharedObject(std::uint32_t n) {
  if (auto s = loadShared(); !s) return std::unexpected(s.error());
  auto o = shared_->object(n);
  // The decoder does not know the node count, so the owner is checked here for callers that have
  // not run VerifyShared.
  if (o && (o->Owner >= nodes_ || o->Refs == 0)) return Fail(CorruptShared());
  return o;
}

Status SharedSide::ForEachObjectRefs(
    const std::function<Status(std::uint32_t, std::span<const NodeID>)>& fn) {
  if (auto s = VerifyShared(); !s) return s;
  if (closed_) return Fail(Closed());
  // Lists are read in sequence from the section's start, without the index.
  Cursor c = shared_->objectRefsCursor();
  std::vector<NodeID> buf;
  for (std::uint32_t n = 0; n < shared_->count(); ++n) {
    if (auto s = nextObjectRefs(c, buf, nodes_); !s) return s;
    // An error from fn ends the walk and is returned unchanged.
    if (auto s = fn(n, buf); !s) return s;
  }
  return {};
}

Result<std::uint32_t> SharedSide::SharedLen() {
  if (auto s = loadShared(); !s) return std::unexpected(s.error());
  return shared_->count();
}

Status SharedSide::Close() {
  if (closed_) return {};
  // Set before shared_ is released, so later calls stop in loadShared instead of using the null
  // pointer. Pointers taken from objects() end here too.
  closed_ = true;
  if (!shared_) return {};
  auto s = shared_->close();
  shared_.reset();
  return s;
}

}  // namespace brevane::bvx
