/*
 * Creates the table with its scratch files, looks objects up by key, builds full objects from
 * stored rows and closes the files. A lookup hashes key and kind to the head of a chain, then
 * loads each row through the row cache and compares it in full, since different keys may share a
 * hash. Owner names are kept apart from the rows and are read from the names file when an object
 * is built.
 */
#include "account/table.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <random>

namespace brevane::account {
namespace {

using tree::NodeID;

// Each step can be undone (a shifted xor, or a product with an odd number), so two different
// inputs never give the same output.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

std::uint64_t RandomSeed() {
  std::random_device rd;
  std::uint64_t seed = 0;
  while (seed == 0) {
    seed = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  }
  return seed;
}

}  // namespace

HeapReading ReadHeap() {
  static std::atomic<std::uint64_t> readings{0};
  struct mallinfo2 info = mallinfo2();
  // Blocks that malloc maps directly are counted in hblkhd and not in uordblks, so live bytes need
  // both.
  return {info.uordblks + info.hblkhd, ++readings};
}

Table::Table(tree::Tree* tr, std::string dir, bool cloneApprox,
             TableOptions opt)
    : tr_(tr),
      dir_(std::move(dir)),
      cloneApprox_(cloneApprox),
      opt_(std::move(opt)),
      seed_(RandomSeed()) {}

Table::~Table() = default;

Result<std::unique_ptr<Table>> NewTableStore(const std::string& dir,
                                             tree::Tree* tr, bool cloneApprox,
                                             TableOptions opt) {
  // Taken before opt is moved into the table; afterwards its MakeTemp could no longer be relied
  // on.
  auto make = opt.MakeTemp ? opt.MakeTemp : spool::Temp;
  // The constructor is private, so std::make_unique could not call it; this function is a friend.
  std::unique_ptr<Table> t(new Table(tr, dir, cloneApprox, std::move(opt)));
  // Files made before a failure close when t goes away.
  auto data = make(dir);
  if (!data) return std::unexpected(data.error());
  t->data_ = std::move(*data);
  for (AppendFile* f : {&t->names_, &t->refs_, &t->keys_, &t->inodes_}) {
    auto file = make(dir);
    if (!file) return std::unexpected(file.error());
    *f = AppendFile(std::move(*file));
  }
  return t;
}

Status Table::stick(Error e) {
  if (!err_) err_ = std::make_unique<Error>(e);
  return Fail(*err_);
}

std::uint64_t Table::hashKey(const Key& key, std::uint8_t kind) const {
  std::uint64_t h = Mix(seed_ ^ key.A);
  h = Mix(h ^ static_cast<std::uint64_t>(key.B) ^ 0x9E3779B97F4A7C15ull);
  h = Mix(h ^ kind ^ seed_);
  // 0 marks a free slot of the head map; sharing a chain is harmless.
  return h == 0 ? 1 : h;
}

Result<std::uint32_t> Table::find(const Key& key, std::uint8_t kind) {
  const std::uint32_t* head = heads_.Find(hashKey(key, kind));
  // Heads and links hold id + 1, so object 0 is stored as 1 and 0 is free to end the chain.
  for (std::uint32_t next = head ? *head : 0; next != 0;) {
    auto slot = row(next - 1);
    if (!slot) return std::unexpected(slot.error());
    const diskRow& r = (*slot)->row;
    if (r.Key == key && (r.Flags & kFlagKindMask) == kind) return next;
    // Read before the next row() call, which may reuse the cache slot that r refers to.
    next = r.Next;
  }
  return 0;
}

void Table::SetExternal(RefSource refs, KeySource keys, std::uint64_t count) {
  extRefs_ = std::move(refs);
  extKeys_ = std::move(keys);
  extCount_ = count;
}

Result<std::uint32_t> Table::RefCount(std::uint64_t a, std::int64_t b,
                                      std::uint8_t kind) {
  if (resolved_) return 0;
  auto found = find(Key{a, b}, kind);
  if (!found) return std::unexpected(found.error());
  if (*found == 0) return 0;
  auto slot = row(*found - 1);
  if (!slot) return std::unexpected(slot.error());
  return (*slot)->row.Refs;
}

Result<std::string> Table::ownerName(const diskRow& r) const {
  std::string name(r.NameLen, '\0');
  if (r.NameLen == 0) return name;
  if (auto st = names_.Read(r.NameOff, name.data(), name.size()); !st) {
    return std::unexpected(st.error());
  }
  return name;
}

Result<account::Object> Table::toObject(std::uint32_t id,
                                        const diskRow& r) const {
  account::Object o;
  o.ID = id;
  o.Key = r.Key;
  o.Kind = static_cast<std::uint8_t>(r.Flags & kFlagKindMask);
  o.Alloc = r.Alloc;
  o.Logical = r.Logical;
  o.Private = r.Private;
  o.Owner.Dir = r.Owner;
  auto name = ownerName(r);
  if (!name) return std::unexpected(name.error());
  o.Owner.Name = std::move(*name);
  o.LCA = r.LCA;
  o.Refs = r.Refs;
  o.LinkCount = r.LinkCount;
  o.Flags = r.Flags;
  return o;
}

Result<account::Object> Table::Object(std::uint32_t id) {
  if (id >= count_) return Fail("account: object out of range");
  auto slot = row(id);
  if (!slot) return std::unexpected(slot.error());
  diskRow r = (*slot)->row;
  return toObject(id, r);
}

Status Table::Close() {
  if (closed_) return {};
  // Set before closing, so a second call returns success even if the first one failed.
  closed_ = true;
  Status first;
  // Records a failure only while first is still a success; the remaining files are closed either
  // way.
  auto keep = [&first](Status st) {
    if (!st && first) first = std::move(st);
  };
  keep(data_.Close());
  keep(names_.Close());
  keep(refs_.Close());
  keep(keys_.Close());
  keep(inodes_.Close());
  mem_.clear();
  return first;
}

}  // namespace brevane::account
