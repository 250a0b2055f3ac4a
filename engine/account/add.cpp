// Adding references: finding the object, choosing its owner, following
// the common ancestor and keeping the largest sizes.
#include <algorithm>
#include <cstring>
#include <limits>

#include "account/table.h"

namespace brevane::account {
namespace {

using bridge::Record;
using tree::NodeID;

constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// Byte-wise order of two names.
int CompareNames(std::span<const std::uint8_t> a, std::string_view b) {
  // memcmp may not be given a null pointer even for zero bytes, and an empty span can hold one.
  std::size_t n = std::min(a.size(), b.size());
  int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  if (a.size() == b.size()) return 0;
  // On a common prefix the shorter name sorts first: "ab" comes before "abc".
  return a.size() < b.size() ? -1 : 1;
}

void Put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// The row keeps only an offset and a length; the bytes go to the end of names_. The offset must be
// taken before the append, which moves the end. A replaced owner's name stays in the file
// unreferenced: after a first name of 5 bytes at offset 0, the new owner's name starts at 5.
Status Table::setOwner(diskRow& r, NodeID dir, std::uint64_t fileID,
                       std::span<const std::uint8_t> name) {
  if (name.size() > kMax32) return Fail("account: owner name too long");
  r.Owner = dir;
  r.OwnerFileID = fileID;
  r.NameOff = names_.Size();
  r.NameLen = static_cast<std::uint32_t>(name.size());
  return names_.Append(name.data(), name.size());
}

// Common path of all the ways to add a reference. It finds or creates the object's row in the
// cache, then merges the record into it by maximum, count or flag. extra holds flag bits to set on
// the row as well. A set err_ makes the call fail at once.
Status Table::add(const Record& rec, NodeID dir, std::uint32_t extra) {
  if (err_) return Fail(*err_);
  if (resolved_) return stick(Error("account: already resolved"));
  if (tr_ == nullptr) return stick(Error("account: missing tree"));
  std::uint8_t kind = SharedKind(rec);
  if (kind == kNotShared) return stick(Error("account: not shared"));
  Key key = SharedKey(rec);
  std::uint64_t fileID = tr_->FileID(dir);

  auto found = find(key, kind);
  if (!found) return stick(found.error());
  std::uint32_t id;
  cacheRow* slot;
  // find gives the object id plus 1, so 0 can mean that no such object exists yet.
  bool fresh = *found == 0;
  if (!fresh) {
    id = *found - 1;
    auto s = row(id);
    if (!s) return stick(s.error());
    slot = *s;
    diskRow& r = slot->row;
    // The owner is the reference with the smallest folder file id, then the smallest name, so the
    // choice does not depend on the order of arrival. Folders 40 and then 12 leave 12 as the
    // owner; within folder 12, "a" replaces "b". An empty name wins such a tie against any other
    // name.
    bool owner = fileID < r.OwnerFileID;
    if (fileID == r.OwnerFileID) {
      auto stored = ownerName(r);
      if (!stored) return stick(stored.error());
      owner = CompareNames(rec.Name, *stored) < 0;
    }
    if (owner) {
      if (auto st = setOwner(r, dir, fileID, rec.Name); !st) {
        return stick(st.error());
      }
    }
    r.LCA = tr_->LCA(r.LCA, dir);
  } else {
    if (count_ == kMax32) return stick(Error("account: object limit"));
    id = count_;
    slot = &slotFor(id);
    // The slot may still hold another object's unsaved row, which must be stored before it is
    // overwritten. count_ grows only once that has worked.
    if (auto st = flushSlot(*slot); !st) return stick(st.error());
    ++count_;
    std::uint64_t h = hashKey(key, kind);
    const std::uint32_t* head = heads_.Find(h);
    slot->row = diskRow{};
    slot->row.Key = key;
    slot->row.LCA = dir;
    // The new row becomes the head of its hash chain and points to the former head, so the head
    // has to be read before heads_ is updated. Ids in the chain are 1-based; 0 ends it.
    slot->row.Next = head ? *head : 0;
    slot->row.Flags = kind;
    slot->id = id + 1;
    heads_.Set(h, id + 1);
    if (!external_) {
      std::uint8_t krec[kKeyRecordBytes];
      keyRecord(key, kind, id, krec);
      if (auto st = keys_.Append(krec, sizeof krec); !st) {
        return stick(st.error());
      }
      if (keyWritten_.size() <= id) keyWritten_.resize(id + 1);
      keyWritten_[id] = true;
    }
    if (auto st = setOwner(slot->row, dir, fileID, rec.Name); !st) {
      return stick(st.error());
    }
  }

  diskRow& r = slot->row;
  // Without this mark the changes would be lost when another row takes the slot.
  slot->dirty = true;
  r.Alloc = std::max(r.Alloc, rec.Alloc);
  r.Logical = std::max(r.Logical, rec.Logical);
  if (r.Refs == kMax32) return stick(Error("account: reference limit"));
  ++r.Refs;

  // A clone counts with its full allocation, since the group as a whole holds the blocks. Only a
  // hard link can bring in an estimate here.
  ExclusiveSize excl =
      kind == kClone ? ExclusiveSize{rec.Alloc, false} : ExclusiveBytes(rec);
  r.Private = std::max(r.Private, excl.Bytes);
  if (excl.Approx) {
    r.Flags |= kFlagApprox;
    if (kind == kHardLink) r.Flags |= kFlagPartial;
  }

  // Resolution compares the references seen with the link count, which is impossible when the
  // count is unknown or 0.
  bool linksValid = (rec.Valid & bridge::kValidLinkCount) != 0;
  if (!linksValid || rec.LinkCount == 0) r.Flags |= kFlagIneligible;
  // References to one inode must agree on the link count. Counts of 3 and then 2 rule the object
  // out, although the maximum kept below stays 3. A fresh row is exempt because its count is still
  // 0.
  if (kind == kHardLink && !fresh && r.LinkCount != rec.LinkCount) {
    r.Flags |= kFlagIneligible;
  }
  r.LinkCount = std::max(r.LinkCount, rec.LinkCount);

  lastID_ = id;
  r.Flags |= extra;
  if (!external_) {
    std::uint8_t ref[8];
    Put32(ref, dir);
    Put32(ref + 4, id);
    if (auto st = refs_.Append(ref, sizeof ref); !st) return stick(st.error());
  }
  if (kind == kClone && rec.LinkCount > 1) {
    // Checked at resolve: a clone counts only if every link of each of its
    // hard-linked files was seen.
    std::uint8_t inode[24];
    // cloneEligibility sorts these records and groups them by their first 20 bytes: file, creation
    // time and object. The link count comes last so that differing counts of one file still end up
    // in the same group.
    Put64(inode, rec.FileID);
    Put64(inode + 8, static_cast<std::uint64_t>(rec.Crtime));
    Put32(inode + 16, id);
    Put32(inode + 20, rec.LinkCount);
    if (auto st = inodes_.Append(inode, sizeof inode); !st) {
      return stick(st.error());
    }
  }
  return {};
}

Status Table::AddEntry(const Record& r, NodeID dir) { return add(r, dir, 0); }

// The flags are set on a row that already exists too, so one such reference makes the whole object
// approximate.
Status Table::AddEntryApprox(const Record& r, NodeID dir) {
  return add(r, dir, kFlagApprox | kFlagIncrementalNew);
}

// Rebuilds a listing record from the stored facts, such that SharedKind gives k.Kind again and add
// can treat it like a scanned entry. A hard link therefore needs a LinkCount above 1 and a clone a
// nonzero A; otherwise add fails with "not shared".
Status Table::addKnown(const Known& k, NodeID dir) {
  if (err_) return Fail(*err_);
  if (k.Kind != kHardLink && k.Kind != kClone) {
    return stick(Error("account: unknown kind " + std::to_string(k.Kind)));
  }
  Record rec;
  rec.Kind = bridge::kKindFile;
  rec.Valid = bridge::kValidLinkCount | bridge::kValidExtFlags |
              bridge::kValidPrivateSize;
  rec.Alloc = k.Alloc;
  rec.Logical = k.Logical;
  rec.LinkCount = k.LinkCount;
  std::uint32_t extra = 0;
  if (k.Kind == kHardLink) {
    rec.FileID = k.A;
    rec.Crtime = k.B;
    // These bits make ExclusiveBytes return the stored private size as an estimate: with Alloc 100
    // and Private 30 it gives 30, approximate. Without them it would give an exact 100.
    if (k.Approx || k.Partial) {
      rec.ExtFlags = bridge::kExtMayShareBlocks;
      rec.PrivateSize = k.Private;
    }
  } else {
    rec.CloneID = k.A;
    rec.Valid |= bridge::kValidCloneID;
    rec.ExtFlags = bridge::kExtSharesAllBlocks;
    // A count of 1 keeps add from writing an inode record, for which no file id is set here, while
    // 0 would make the clone ineligible. The earlier verdict is carried over by the flag below
    // instead.
    rec.LinkCount = 1;
    rec.PrivateSize = k.Private;
    if (k.Ineligible) extra |= kFlagIneligible;
    if (k.Approx) extra |= kFlagApprox;
    if (k.IncrementalNew) extra |= kFlagApprox | kFlagIncrementalNew;
  }
  return add(rec, dir, extra);
}

Status Table::AddKnown(const Known& k, NodeID dir) { return addKnown(k, dir); }

// While external_ is set, add writes neither a key record nor a folder reference, and only the
// object's row is updated. The flag is cleared on failure too, so it covers just this call.
Status Table::AddKnownExternal(const Known& k, NodeID dir) {
  external_ = true;
  Status st = addKnown(k, dir);
  external_ = false;
  return st;
}

}  // namespace brevane::account
