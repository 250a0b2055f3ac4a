/*
 * Packs records tightly into a list of growing chunks and unpacks them again in order. append()
 * asks room() for worst-case space, lets pack() write there and then advances the chunk's used
 * count by the bytes really written; each() walks every chunk up to that count. The packed bytes
 * carry no field tags, so pack() and unpack() must handle the same fields in the same order with
 * the same bit numbers.
 */
#include "scan/staging_chunks.h"

#include <algorithm>
#include <cstring>

namespace brevane::scan {

namespace {

// Most fields of most entries are zero (no clone id, no error, no entry
// count...), so each costs one mask bit instead of its bytes.
class packer {
 public:
  explicit packer(std::uint8_t* at) : q_(at) {}
  template <class T>
  void put(T v, int bit) {
    if (v == 0) return;
    std::memcpy(q_, &v, sizeof v);
    q_ += sizeof v;
    mask_ |= static_cast<std::uint16_t>(1u << bit);
  }
  std::uint8_t* end() const { return q_; }
  std::uint16_t mask() const { return mask_; }

 private:
  std::uint8_t* q_;
  std::uint16_t mask_ = 0;
};

class unpacker {
 public:
  unpacker(const std::uint8_t* at, std::uint16_t mask) : q_(at), mask_(mask) {}
  template <class T>
  void get(T& v, int bit) {
    if ((mask_ & (1u << bit)) == 0) {
      // Needed because each() reuses one record, which would otherwise keep the previous entry's
      // value.
      v = 0;
      return;
    }
    std::memcpy(&v, q_, sizeof v);
    q_ += sizeof v;
  }
  const std::uint8_t* end() const { return q_; }

 private:
  const std::uint8_t* q_;
  std::uint16_t mask_;
};

// Name length 4, mask 2, Kind 1 and flag bits 1.
constexpr std::size_t kHead = 8;

// With only FileID and LinkCount set and a 5-byte name, the mask has bits 0 and 10 (0x0401) and
// the record takes 8 + 8 + 4 + 5 = 25 bytes.
std::uint8_t* pack(std::uint8_t* p, const bridge::Record& e) {
  packer w(p + kHead);
  w.put(e.FileID, 0);
  w.put(e.Crtime, 1);
  w.put(e.Mtime, 2);
  w.put(e.Logical, 3);
  w.put(e.Alloc, 4);
  w.put(e.CloneID, 5);
  w.put(e.ExtFlags, 6);
  w.put(e.PrivateSize, 7);
  w.put(e.Flags, 8);
  w.put(e.EntryCount, 9);
  w.put(e.LinkCount, 10);
  w.put(e.Valid, 11);
  w.put(e.Err, 12);
  auto len = static_cast<std::uint32_t>(e.Name.size());
  // Complete only after the last put(), which is why the head is filled in after the fields behind
  // it.
  std::uint16_t mask = w.mask();
  std::memcpy(p, &len, 4);
  std::memcpy(p + 4, &mask, 2);
  p[6] = e.Kind;
  p[7] = static_cast<std::uint8_t>((e.MountPoint ? 1 : 0) |
                                   (e.OtherDevice ? 2 : 0));
  std::uint8_t* name = w.end();
  // An empty name may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (len != 0) std::memcpy(name, e.Name.data(), len);
  return name + len;
}

const std::uint8_t* unpack(const std::uint8_t* p, bridge::Record& e) {
  std::uint32_t len;
  std::uint16_t mask;
  std::memcpy(&len, p, 4);
  std::memcpy(&mask, p + 4, 2);
  e.Kind = p[6];
  e.MountPoint = (p[7] & 1) != 0;
  e.OtherDevice = (p[7] & 2) != 0;
  unpacker r(p + kHead, mask);
  r.get(e.FileID, 0);
  r.get(e.Crtime, 1);
  r.get(e.Mtime, 2);
  r.get(e.Logical, 3);
  r.get(e.Alloc, 4);
  r.get(e.CloneID, 5);
  r.get(e.ExtFlags, 6);
  r.get(e.PrivateSize, 7);
  r.get(e.Flags, 8);
  r.get(e.EntryCount, 9);
  r.get(e.LinkCount, 10);
  r.get(e.Valid, 11);
  r.get(e.Err, 12);
  e.Name = {r.end(), len};
  return r.end() + len;
}

}  // namespace

// Returns space for need bytes without claiming it. Chunk sizes run 4, 8, 16, 32 and then 64 KiB,
// unless a single record needs more. What is left at the end of the previous chunk stays unused.
std::uint8_t* stagedChunks::room(std::size_t need) {
  if (!chunks_.empty()) {
    chunk& last = chunks_.back();
    if (last.size - last.used >= need) return last.data.get() + last.used;
  }
  std::size_t size = chunks_.empty()
                         ? kStagingChunkFirst
                         : std::min(chunks_.back().size * 2, kStagingChunkMax);
  size = std::max(size, need);
  chunks_.push_back(
      chunk{std::make_unique_for_overwrite<std::uint8_t[]>(size), 0, size});
  return chunks_.back().data.get();
}

void stagedChunks::append(const bridge::Record& e) {
  // Reserves 92 bytes plus the name, since the packed size is unknown until pack() has run.
  std::uint8_t* at = room(kPackedMaxHead + e.Name.size());
  std::uint8_t* end = pack(at, e);
  chunks_.back().used += static_cast<std::size_t>(end - at);
  ++n_;
}

Status stagedChunks::each(
    const std::function<Status(const bridge::Record&)>& fn) const {
  bridge::Record e;
  for (const chunk& c : chunks_) {
    const std::uint8_t* p = c.data.get();
    const std::uint8_t* end = p + c.used;
    while (p < end) {
      p = unpack(p, e);
      if (Status s = fn(e); !s) return s;
    }
  }
  return {};
}

void stagedChunks::clear() {
  // Swapping with an empty vector also frees the chunk list's own storage. Names handed out by
  // each() dangle from here on.
  std::vector<chunk>().swap(chunks_);
  n_ = 0;
}

}  // namespace brevane::scan
