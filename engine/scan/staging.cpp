/*
 * Keeps one listing's entries until they are replayed, first packed in memory and, once that no
 * longer fits, encoded in a scratch file. add() covers each entry with the free allowance plus
 * loans from the shared budget, and an entry it can't cover makes spill() replay the memory
 * entries through write(). From then on records gather in w_ and reach the file in large writes,
 * so flush() must run after the last add() and before each(), which reads only the file once there
 * is one.
 */
#include "scan/staging.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bvx/format.h"
#include "files/temp_file.h"

namespace brevane::scan {

namespace {

// Must match what writeEntry() appends: a 20-byte name is charged 112 + 20 = 132 bytes.
std::int64_t charge(const bridge::Record& e) {
  return static_cast<std::int64_t>(e.Name.size() + kStagedHeader);
}

}  // namespace

const Error& ErrUnexpectedEOF() {
  static const Error e = Error::Sentinel("unexpected EOF");
  return e;
}

void writeEntry(std::string& out, const bridge::Record& e) {
  // Zeroed first because bytes 91 to 111 are never stored below, yet are written out with the
  // rest.
  std::uint8_t h[kStagedHeader] = {};
  bvx::StoreU64(h + 0, e.FileID);
  bvx::StoreU64(h + 8, static_cast<std::uint64_t>(e.Crtime));
  bvx::StoreU64(h + 16, static_cast<std::uint64_t>(e.Mtime));
  bvx::StoreU64(h + 24, e.Logical);
  bvx::StoreU64(h + 32, e.Alloc);
  bvx::StoreU64(h + 40, e.CloneID);
  bvx::StoreU64(h + 48, e.ExtFlags);
  bvx::StoreU64(h + 56, e.PrivateSize);
  bvx::StoreU32(h + 64, static_cast<std::uint32_t>(e.Name.size()));
  bvx::StoreU32(h + 68, e.Flags);
  bvx::StoreU32(h + 72, e.EntryCount);
  bvx::StoreU32(h + 76, e.LinkCount);
  bvx::StoreU32(h + 80, e.Valid);
  bvx::StoreU32(h + 84, static_cast<std::uint32_t>(e.Err));
  h[88] = e.Kind;
  h[89] = e.MountPoint ? 1 : 0;
  h[90] = e.OtherDevice ? 1 : 0;
  out.append(reinterpret_cast<const char*>(h), sizeof h);
  out.append(reinterpret_cast<const char*>(e.Name.data()), e.Name.size());
}

brevane::Result<std::size_t> readEntry(const std::uint8_t* h,
                                       bridge::Record& e) {
  std::size_t len = bvx::LoadU32(h + 64);
  // Checked before e is touched. The limit also keeps every name smaller than the read buffer in
  // each(), whose fill() could not satisfy a longer request than the buffer.
  if (len > kStagedMaxName) return Fail(ErrUnexpectedEOF());
  e = bridge::Record{};
  e.FileID = bvx::LoadU64(h + 0);
  e.Crtime = static_cast<std::int64_t>(bvx::LoadU64(h + 8));
  e.Mtime = static_cast<std::int64_t>(bvx::LoadU64(h + 16));
  e.Logical = bvx::LoadU64(h + 24);
  e.Alloc = bvx::LoadU64(h + 32);
  e.CloneID = bvx::LoadU64(h + 40);
  e.ExtFlags = bvx::LoadU64(h + 48);
  e.PrivateSize = bvx::LoadU64(h + 56);
  e.Flags = bvx::LoadU32(h + 68);
  e.EntryCount = bvx::LoadU32(h + 72);
  e.LinkCount = bvx::LoadU32(h + 76);
  e.Valid = bvx::LoadU32(h + 80);
  e.Err = static_cast<std::int32_t>(bvx::LoadU32(h + 84));
  e.Kind = h[88];
  e.MountPoint = h[89] != 0;
  e.OtherDevice = h[90] != 0;
  return len;
}

stagedListing::stagedListing(std::shared_ptr<stagingBudget> budget)
    : budget_(std::move(budget)) {}

Status stagedListing::add(std::int64_t allowance, const std::string& spillDir,
                          const bridge::Record& e) {
  ++n_;
  if (e.Kind == bridge::kKindDir) ++dirs_;
  if (!onDisk()) {
    std::int64_t need = bytes_ + charge(e);
    if (need <= allowance) {
      mem_.append(e);
      bytes_ = need;
      return {};
    }
    if (budget_) {
      // With allowance 1000, 950 bytes held and a 132-byte entry, need is 1082 and the shortfall
      // 82, so a whole 65,536-byte loan is asked for. Later entries then use up that loan without
      // touching the shared counter. A refused loan leaves reserved_ unchanged, and the entry
      // spills.
      std::int64_t shortfall = need - allowance - reserved_;
      if (shortfall > 0) {
        std::int64_t loan = std::max(shortfall, kStagingLoanStep);
        if (budget_->take(loan)) reserved_ += loan;
      }
      if (need <= allowance + reserved_) {
        mem_.append(e);
        bytes_ = need;
        return {};
      }
    }
    if (Status s = spill(spillDir); !s) return s;
  }
  return write(e);
}

Status stagedListing::spill(const std::string& spillDir) {
  release();
  brevane::Result<int> fd = files::TempFile::Anonymous(spillDir);
  if (!fd) return Fail(fd.error());
  // Set before the replay, since flush() writes nothing while fd_ is negative.
  fd_ = *fd;
  // write() flushes once w_ reaches kStagingIOBuffer, so it can overshoot by at most one record;
  // this room spares regrowth for names within kStagedMaxName.
  w_.reserve(kStagingIOBuffer + kStagedHeader + kStagedMaxName);
  if (Status s =
          mem_.each([this](const bridge::Record& e) { return write(e); });
      !s) {
    return s;
  }
  mem_.clear();
  bytes_ = 0;
  return {};
}

Status stagedListing::write(const bridge::Record& e) {
  writeEntry(w_, e);
  if (w_.size() >= kStagingIOBuffer) return flush();
  return {};
}

Status stagedListing::flush() {
  if (fd_ < 0 || w_.empty()) return {};
  Status s = files::WriteFd(fd_, w_.data(), w_.size());
  w_.clear();
  return s;
}

Status stagedListing::each(
    const std::function<Status(const bridge::Record&)>& fn) const {
  if (fd_ < 0) return mem_.each(fn);
  // From disk: a buffered positioned reader from offset 0.
  std::vector<std::uint8_t> buf(kStagingIOBuffer);
  std::size_t have = 0, pos = 0;
  std::uint64_t off = 0;
  bool eof = false;
  // Makes at least n bytes available at buf[pos]; false at the end.
  auto fill = [&](std::size_t n) -> brevane::Result<bool> {
    // Slides the unread bytes to the front and reads behind them. n is at most 1,024 here, so
    // there is always free space and a read of 0 bytes can only mean the end of the file. pread
    // takes its own offset and leaves the descriptor's position alone.
    while (have - pos < n && !eof) {
      std::memmove(buf.data(), buf.data() + pos, have - pos);
      have -= pos;
      pos = 0;
      ssize_t got = pread(fd_, buf.data() + have, buf.size() - have,
                          static_cast<off_t>(off));
      if (got < 0) {
        if (errno == EINTR) continue;
        return Fail(Error::FromErrno(errno, "read staged listing"));
      }
      if (got == 0) eof = true;
      have += static_cast<std::size_t>(got);
      off += static_cast<std::uint64_t>(got);
    }
    return have - pos >= n;
  };
  std::string name;
  for (;;) {
    // Asking for one byte first tells a clean end from a header cut short, which the next call
    // reports as an error.
    brevane::Result<bool> ok = fill(1);
    if (!ok) return Fail(ok.error());
    if (!*ok) return {};  // the end, at a record boundary
    ok = fill(kStagedHeader);
    if (!ok) return Fail(ok.error());
    if (!*ok) return Fail(ErrUnexpectedEOF());
    bridge::Record e;
    brevane::Result<std::size_t> len = readEntry(buf.data() + pos, e);
    if (!len) return Fail(len.error());
    // The header is already decoded into e, so the next fill() may overwrite it while bringing in
    // the name.
    pos += kStagedHeader;
    ok = fill(*len);
    if (!ok) return Fail(ok.error());
    if (!*ok) return Fail(ErrUnexpectedEOF());
    name.assign(reinterpret_cast<const char*>(buf.data() + pos), *len);
    pos += *len;
    e.Name = {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()};
    if (Status s = fn(e); !s) return s;
  }
}

void stagedListing::release() {
  // Zeroing reserved_ afterwards makes a second call give nothing back, so spill(), close() and
  // the destructor can all come through here.
  if (reserved_ > 0 && budget_) budget_->give(reserved_);
  reserved_ = 0;
}

void stagedListing::close() {
  release();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  w_.clear();
}

}  // namespace brevane::scan
