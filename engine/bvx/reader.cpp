/*
 * Opens an index in fixed steps: map the file, then check the header, the section table, the
 * dictionary and the block index. Each check sets the fields the next one reads, so their order
 * can't change: the header gives the counts and section bounds, and the sections give the records
 * length that the block index is held against. Closing clears the pointers first and unmaps after,
 * and a null data_ is what every later call takes as closed. The shared-object queries at the end
 * test for that and then pass the call on to the object kept in once_.
 */
#include "bvx/reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>

#include "bvx/fault.h"
#include "bvx/inc.h"
#include "bvx/unmap.h"
#include "cli/json_parse.h"
#include "crc32c/crc32c.h"
#include "files/own_file.h"

namespace brevane::bvx {

// Checks that run at most once per Index, with their results. The .bvs
// reader adds its once-guards here.
struct Index::Once {
  // A once_flag can be neither moved nor copied; keeping it on the heap behind once_ is what lets
  // an Index be moved.
  std::once_flag verify;
  std::optional<Error> verify_err;
  // The .bvs side, with its own once-guards (open, verify, checksums).
  std::unique_ptr<SharedSide> shared;
};

namespace {

constexpr std::size_t kHeaderSize = 256;

std::unexpected<Error> CorruptIndex() {
  return Fail("bvx: invalid or corrupt index");
}

// Rounds up to a multiple of 8: 301 gives 304, and 304 stays 304.
std::uint64_t AlignUp8(std::uint64_t v) { return (v + 7) & ~std::uint64_t{7}; }

bool AllZero(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

}  // namespace

// The member initializers leave data_ null here, so the Close inside the assignment returns at
// once.
Index::Index(Index&& other) noexcept { *this = std::move(other); }

Index& Index::operator=(Index&& other) noexcept {
  if (this == &other) return *this;
  (void)Close();
  // The mapping keeps its address when it changes owner, so its registration stays valid and isn't
  // repeated. A field added to the class must be added to this list too.
  data_ = std::exchange(other.data_, nullptr);
  size_ = std::exchange(other.size_, 0);
  std::memcpy(sections_, other.sections_, sizeof sections_);
  count_ = other.count_;
  dict_count_ = other.dict_count_;
  dict_offsets_ = other.dict_offsets_;
  dict_names_ = other.dict_names_;
  dict_names_len_ = other.dict_names_len_;
  block_index_ = other.block_index_;
  records_ = other.records_;
  records_len_ = other.records_len_;
  meta_ = std::move(other.meta_);
  root_ = other.root_;
  stats_ = other.stats_;
  id_ = other.id_;
  file_ = other.file_;
  path_ = std::move(other.path_);
  shared_path_ = std::move(other.shared_path_);
  once_ = std::move(other.once_);
  // Drops the views other still holds; it unmaps nothing. With data_ already null, other's
  // destructor leaves the region to its new owner.
  other.Unmap();
  return *this;
}

// An error from Close is lost here; a caller that wants it must call Close itself.
Index::~Index() { (void)Close(); }

Status Index::Map(const std::string& path) {
  struct stat st {};
  auto opened = files::OpenOwnFile(path, &st);
  if (!opened) {
    // Anything but a regular file (a folder, a FIFO) is not an index.
    const int err = opened.error().sys_errno();
    if (err == 0 || err == EISDIR) return CorruptIndex();
    return std::unexpected(opened.error());
  }
  const int fd = *opened;
  if (static_cast<std::uint64_t>(st.st_size) < kHeaderSize) {
    ::close(fd);
    return CorruptIndex();
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  auto ns = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  file_ = {static_cast<std::uint64_t>(st.st_dev),
           static_cast<std::uint64_t>(st.st_ino),
           static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim),
           ns(st.st_ctim)};
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  // Saved before close, which may overwrite errno. The mapping outlives the descriptor, so closing
  // it here is fine even on success.
  int err = errno;
  ::close(fd);
  if (p == MAP_FAILED) return FailErrno(err, "mmap " + path);
  data_ = static_cast<const std::uint8_t*>(p);
  size_ = size;
  RegisterMapping(data_, size_);
  return {};
}

// Only forgets the pointers and views; the munmap is in Close. count_, id_ and path_ keep their
// values, so Len, ID and path still answer afterwards.
void Index::Unmap() {
  data_ = nullptr;
  size_ = 0;
  dict_offsets_ = dict_names_ = block_index_ = records_ = nullptr;
  dict_names_len_ = records_len_ = 0;
  root_ = stats_ = {};
  meta_ = bvx::Meta{};
}

Status Index::Close() {
  if (data_ == nullptr) return {};
  // Kept aside because Unmap zeroes both fields before they are needed below.
  const void* p = data_;
  const std::size_t n = size_;
  Unmap();
  // Goes before the unmapping: once the range is free, another mmap may get the same address, and
  // the old entry would then describe the wrong mapping.
  UnregisterMapping(p);
  // Closed whether or not the unmapping below works; if both fail, the munmap error is the one
  // returned.
  Status shared = once_ && once_->shared ? once_->shared->Close() : Status{};
  if (UnmapFile(p, n) != 0) {
    return FailErrno(errno, "munmap " + path_);
  }
  return shared;
}

Result<Index> Index::Open(const std::string& path) {
  Index x;
  x.path_ = path;
  std::string base = path;
  // "a.bvx" becomes "a.bvs"; a path without the suffix just gets ".bvs" added.
  if (base.ends_with(".bvx")) base.resize(base.size() - 4);
  x.shared_path_ = base + ".bvs";
  x.once_ = std::make_unique<Once>();
  if (auto s = x.Map(path); !s) return std::unexpected(s.error());
  // From here a failure unmaps through x's destructor.
  if (auto s = x.CheckHeader(); !s) return std::unexpected(s.error());
  if (auto s = x.CheckSections(); !s) return std::unexpected(s.error());
  if (auto s = x.CheckDictionary(); !s) return std::unexpected(s.error());
  if (auto s = x.CheckBlockIndex(); !s) return std::unexpected(s.error());
  x.once_->shared =
      std::make_unique<SharedSide>(x.shared_path_, x.id_, x.count_);
  return x;
}

Status Index::CheckHeader() {
  // All header checks and the values kept from it use this one copy, so a file rewritten meanwhile
  // can't change between check and use.
  std::uint8_t h[kHeaderSize];
  if (auto s = Read([&] { std::memcpy(h, data_, kHeaderSize); }); !s) {
    return s;
  }
  if (std::memcmp(h, "BVX1", 4) != 0 || LoadU16(h + 4) != 1 ||
      LoadU16(h + 6) != kHeaderSize || LoadU32(h + 8) != 0 ||
      LoadU16(h + 44) != kNodesPerBlock || h[47] != 1) {
    return CorruptIndex();
  }
  const std::uint32_t stored = LoadU32(h + 12);
  // The checksum is computed with its own field set to zero, so the stored value is taken out
  // first. It also becomes id_.
  StoreU32(h + 12, 0);
  if (crc32c::Value(h, kHeaderSize) != stored) return CorruptIndex();
  // Five section entries of 24 bytes from offset 64 end at 184; the rest of the header must be
  // zero.
  if (!AllZero(h + 60, 4) || !AllZero(h + 184, kHeaderSize - 184)) {
    return CorruptIndex();
  }
  // At least one node is required, so blocks() is never 0 and the first block index entry exists.
  const std::uint32_t n = LoadU32(h + 40);
  if (n == 0 || n == 0xFFFFFFFFu || h[46] < 1 || h[46] > 100 ||
      LoadU32(h + 48) == 0) {
    return CorruptIndex();
  }
  id_ = stored;
  count_ = n;
  std::memcpy(meta_.VolumeUUID.data(), h + 16, 16);
  meta_.Created = static_cast<std::int64_t>(LoadU64(h + 32));
  meta_.FileCoveragePct = h[46];
  meta_.LargeDivisor = LoadU32(h + 48);
  meta_.LargeFileFloor = LoadU64(h + 52);
  for (int i = 0; i < 5; ++i) {
    const std::uint8_t* d = h + 64 + 24 * i;
    if (LoadU32(d + 20) != 0) return CorruptIndex();
    sections_[i] = {LoadU64(d), LoadU64(d + 8), LoadU32(d + 16)};
  }
  return {};
}

// Sections must follow one another without overlap, each starting at the next multiple of 8, with
// zero bytes between. If one ends at 301, the next starts at 304 and three bytes are tested.
Status Index::CheckSections() {
  std::uint64_t end = kHeaderSize;
  for (int i = 0; i < 5; ++i) {
    const Section& s = sections_[i];
    // The offset is compared first so that size_ - s.offset can't wrap; adding offset and length
    // instead could overflow.
    if (s.offset != AlignUp8(end) || s.offset > size_ ||
        s.length > size_ - s.offset) {
      return CorruptIndex();
    }
    bool padding_zero = false;
    std::uint32_t crc = 0;
    const std::uint8_t* gap = data_ + end;
    const std::size_t gap_len = s.offset - end;
    const std::uint8_t* body = data_ + s.offset;
    const bool check_crc = i != 3;  // Verify checks the records
    auto st = Read([&] {
      padding_zero = AllZero(gap, gap_len);
      if (check_crc) crc = crc32c::Value(body, s.length);
    });
    if (!st) return st;
    if (!padding_zero) return CorruptIndex();
    if (check_crc && crc != s.crc) {
      return Fail("bvx: section " + std::to_string(i) + " checksum");
    }
    end = s.offset + s.length;
  }
  // No bytes may follow the last section.
  if (end != size_) return CorruptIndex();
  root_ = Bytes(data_ + sections_[0].offset, sections_[0].length);
  stats_ = Bytes(data_ + sections_[4].offset, sections_[4].length);
  records_ = data_ + sections_[3].offset;
  records_len_ = sections_[3].length;
  return {};
}

// The section holds a count d, d + 1 offsets and then the name bytes. With d = 2 and a length of
// 20, the offsets take 12 bytes and the names 4; offsets 0, 1, 4 give names of one and three
// bytes. Equal neighbours are an empty name.
Status Index::CheckDictionary() {
  const Section& s = sections_[1];
  if (s.length < 8) return CorruptIndex();
  const std::uint8_t* p = data_ + s.offset;
  std::uint32_t d = 0;
  if (auto st = Read([&] { d = LoadU32(p); }); !st) return st;
  // Dividing the length keeps the comparison free of overflow, and passing it means the
  // subtraction for area can't wrap.
  if (d == 0 || (s.length - 4) / 4 < std::uint64_t{d} + 1)
    return CorruptIndex();
  const std::uint64_t area = s.length - 4 - 4 * (std::uint64_t{d} + 1);
  const std::uint8_t* offsets = p + 4;
  bool ok = false;
  auto st = Read([&] {
    std::uint64_t prev = 0;
    ok = LoadU32(offsets) == 0;
    for (std::uint64_t i = 1; ok && i <= d; ++i) {
      const std::uint64_t o = LoadU32(offsets + 4 * i);
      ok = o >= prev && o <= area;
      prev = o;
    }
    // The extra last offset closes the last name, which is why lookups can read entry name_id + 1
    // without a special case.
    ok = ok && prev == area;
  });
  if (!st) return st;
  if (!ok) return CorruptIndex();
  dict_count_ = d;
  dict_offsets_ = offsets;
  dict_names_ = offsets + 4 * (std::uint64_t{d} + 1);
  dict_names_len_ = area;
  return {};
}

Status Index::CheckBlockIndex() {
  const Section& s = sections_[2];
  // With 128 nodes per block, 300 nodes need 3 blocks and so exactly 36 bytes.
  if (s.length != std::uint64_t{blocks()} * 12) return CorruptIndex();
  const std::uint8_t* p = data_ + s.offset;
  const std::uint32_t n = blocks();
  const std::uint64_t records = records_len_;
  const std::uint32_t count = count_;
  bool ok = false;
  auto st = Read([&] {
    ok = LoadU64(p) == 0 && LoadU32(p + 8) == 0 && records > 0;
    for (std::uint32_t b = 1; ok && b < n; ++b) {
      const std::uint8_t* e = p + 12 * std::uint64_t{b};
      // Each entry is an 8-byte record offset and a 4-byte sum of the child counts before the
      // block; e - 12 and e - 4 are the previous entry's. Offsets must grow, since no block is
      // empty, but sums may repeat after a block of childless nodes. Parent's binary search relies
      // on the sums never falling.
      ok = LoadU64(e) > LoadU64(e - 12) && LoadU64(e) < records &&
           LoadU32(e + 8) >= LoadU32(e - 4) && LoadU32(e + 8) < count;
    }
  });
  if (!st) return st;
  if (!ok) return CorruptIndex();
  block_index_ = p;
  return {};
}

Status Index::Verify() const {
  if (closed() || !once_) return Fail("bvx: index closed");
  // Threads arriving during the check wait for it, so verify_err can be read without a lock
  // afterwards. A failure is kept as well, even one caused by a lost mapping.
  std::call_once(once_->verify, [&] {
    if (auto s = VerifyRecords(); !s) once_->verify_err = s.error();
  });
  if (once_->verify_err) return std::unexpected(*once_->verify_err);
  return {};
}

Result<bvx::Meta> Index::Meta() const {
  if (closed()) return Fail("bvx: index closed");
  bvx::Meta m = meta_;
  m.Root.resize(root_.size());
  m.Stats.resize(stats_.size());
  // The buffers are sized beforehand, so only plain copies run under the trap.
  auto st = Read([&] {
    std::memcpy(m.Root.data(), root_.data(), root_.size());
    std::memcpy(m.Stats.data(), stats_.data(), stats_.size());
  });
  if (!st) return std::unexpected(st.error());
  return m;
}

Result<bvx::Wumps> Index::Wumps() const {
  if (closed()) return Fail("bvx: index closed");
  bvx::Wumps out;
  if (stats_.empty()) return out;
  std::string doc(stats_.size(), '\0');
  // The parser works on this copy, so a lost page shows up here as an error and not in the middle
  // of parsing.
  auto st = Read([&] { std::memcpy(doc.data(), stats_.data(), doc.size()); });
  if (!st) return std::unexpected(st.error());
  auto parsed = cli::ParseJSON(doc);
  if (!parsed) return Fail(parsed.error().Wrap("bvx: statistics document"));
  try {
    const nlohmann::json& j = *parsed;
    if (!j.is_object())
      return Fail("bvx: statistics document is not an object");
    auto it = j.find("wumps");
    // A missing or null member gives an empty result, not an error; missing counters below
    // likewise become 0.
    if (it == j.end() || it->is_null()) return out;
    for (const auto& [pattern, v] : it->items()) {
      WumpSummary w;
      w.Count = v.value("count", std::uint64_t{0});
      w.Attributed = v.value("attributed", std::uint64_t{0});
      w.Naive = v.value("naive", std::uint64_t{0});
      w.Exclusive = v.value("exclusive", std::uint64_t{0});
      if (auto top = v.find("top"); top != v.end() && !top->is_null()) {
        w.Top = top->get<std::vector<NodeID>>();
      }
      out.emplace(pattern, std::move(w));
    }
  } catch (const std::exception& e) {
    // Values of the wrong type make the JSON library throw; this turns that into an ordinary
    // error.
    return Fail(std::string("bvx: statistics document: ") + e.what());
  }
  return out;
}

Result<std::vector<std::uint32_t>> Index::IncFlagged(std::uint8_t mask) const {
  return bvx::IncFlagged(path_, id_, mask);
}

}  // namespace brevane::bvx

namespace brevane::bvx {

// The closed test also guards once_: an Index that was moved from has null data_, and Open fills
// in once_->shared before it hands an Index out.
Status Index::VerifyShared() const {
  if (closed()) return Fail("bvx: index closed");
  return once_->shared->VerifyShared();
}

Result<SharedObjectInfo> Index::SharedObject(std::uint32_t n) const {
  if (closed()) return Fail("bvx: index closed");
  return once_->shared->SharedObject(n);
}

Status Index::ForEachObjectRefs(
    const std::function<Status(std::uint32_t, std::span<const NodeID>)>& fn)
    const {
  if (closed()) return Fail("bvx: index closed");
  return once_->shared->ForEachObjectRefs(fn);
}

Result<std::uint32_t> Index::SharedLen() const {
  if (closed()) return Fail("bvx: index closed");
  return once_->shared->SharedLen();
}

Result<SharedWithResult> Index::SharedWith(const Context& ctx,
                                           NodeID dir) const {
  // The tree as the rollup reads it: first child and child count come from
  // the same decoding as Node.
  class Nodes final : public NodeSource {
   public:
    explicit Nodes(const Index& x) : x_(x) {}
    std::uint32_t Len() const override { return x_.count_; }
    Result<Links> node(NodeID id) const override {
      Dir d;
      std::uint64_t first = 0;
      if (auto s = x_.DecodeNode(id, d, first); !s) {
        return std::unexpected(s.error());
      }
      // The cast loses nothing: DecodeNode makes sure the child sum stays below count_, so first
      // is at most count_. For a node without children, first is only where a run would start.
      return Links{static_cast<NodeID>(first), d.ChildCount};
    }
    std::vector<NodeID> Ancestors(NodeID id) const override {
      return x_.Ancestors(id);
    }

   private:
    const Index& x_;
  } nodes(*this);
  // Building nodes above only stores a reference, so nothing has been read before this test.
  if (closed()) return Fail("bvx: index closed");
  return bvx::SharedWith(ctx, nodes, *once_->shared, dir);
}

}  // namespace brevane::bvx
