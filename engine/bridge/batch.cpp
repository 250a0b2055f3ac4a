/*
 * Reads a folder's entries in batches, into buffers reused from one read to the next. A read fills
 * names_ and slots_ and sets count_; StatEntries then completes the slots in place, and
 * AppendRecords turns them into records. ReadBulk takes these steps for a descriptor, ReadDir for
 * an open stream. The next read overwrites the batch, so a caller of ReadNames must be done with
 * its entries first.
 */
#include "bridge/batch.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cerrno>

namespace brevane::bridge {
namespace {

constexpr std::size_t kMinBatchSize = 4096;

}  // namespace

// A size below 4096 counts as 4096, which makes 4096 / 64 + 1 = 65 slots.
Batch::Batch(std::size_t size)
    : dirents_(std::max(size, kMinBatchSize)),
      slots_(std::max(size, kMinBatchSize) / 64 + 1),
      names_(std::max(size, kMinBatchSize)) {}

int Batch::FolderFactsOf(int fd, std::optional<std::uint64_t> known_dev,
                         FolderFacts* facts) {
  if (!known_dev) {
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    known_dev = static_cast<std::uint64_t>(st.st_dev);
  }
  const std::uint64_t dev = *known_dev;
  // One fstatfs per device is enough: later folders on it get the stored facts. A failed call
  // stores nothing, so the next folder tries again.
  for (const FolderFacts& known : sharing_by_dev_) {
    if (known.dev == dev) {
      *facts = known;
      return 0;
    }
  }
  struct statfs sf;
  if (fstatfs(fd, &sf) != 0) return errno;
  *facts = FactsOfFileSystem(dev, sf);
  sharing_by_dev_.push_back(*facts);
  return 0;
}

Result<bool> Batch::Finish(int err, bool eof, const char* what) {
  if (err != 0) {
    // Entries read before an error are dropped with it.
    count_ = 0;
    return FailErrno(err, what);
  }
  return eof;
}

Result<bool> Batch::ReadNames(int fd, std::optional<std::uint64_t> dev) {
  count_ = 0;
  // The facts must be in place before the entries are completed, because StatEntries hands folder_
  // on with each of them.
  int err = FolderFactsOf(fd, dev, &folder_);
  if (err != 0) return Finish(err, false, "read directory");
  bv_batch_result r;
  bv_read_names(fd, dirents_.data(), dirents_.size(), slots_.data(),
                slots_.size(), names_.data(), names_.size(), &r);
  count_ = r.count;
  return Finish(r.err, r.eof != 0, "read directory");
}

void Batch::StatEntries(int fd, std::size_t first, std::size_t last) {
  last = std::min(last, pending());
  for (std::size_t i = first; i < last; ++i) {
    bv_stat_entry(fd, names_.data(), folder_, &slots_[i]);
  }
}

void Batch::AppendRecords(std::vector<Record>& records) const {
  for (std::size_t i = 0; i < pending(); ++i) records.push_back(RecordAt(i));
}

Record Batch::RecordAt(std::size_t i) const {
  const auto* names = reinterpret_cast<const std::uint8_t*>(names_.data());
  const bv_entry& e = slots_[i];
  Record r;
  r.Name = {names + e.name_off, e.name_len};
  r.Kind = e.kind;
  r.FileID = e.fileid;
  r.Crtime = e.crtime_ns;
  r.Mtime = e.mtime_ns;
  r.Flags = e.flags;
  r.EntryCount = e.entrycount;
  r.LinkCount = e.linkcount;
  r.Valid = e.valid;
  r.Err = e.err;
  r.MountPoint = e.mountpoint != 0;
  r.OtherDevice = e.otherdev != 0;
  r.Logical = e.logical;
  r.Alloc = e.alloc;
  r.CloneID = e.cloneid;
  r.ExtFlags = e.extflags;
  r.PrivateSize = e.private_size;
  return r;
}

Result<bool> Batch::ReadBulk(int fd, std::vector<Record>& records) {
  auto eof = ReadNames(fd);
  // At the end or on an error nothing is appended; the false returned below means that more may
  // follow.
  if (!eof || *eof) return eof;
  StatEntries(fd, 0, pending());
  AppendRecords(records);
  return false;
}

Result<bool> Batch::ReadDir(DirStream& stream, std::vector<Record>& records) {
  count_ = 0;
  if (stream.h_ == nullptr) return FailErrno(EBADF, "read directory");
  bv_batch_result r;
  bv_readdir_names(stream.h_, slots_.data(), slots_.size(), names_.data(),
                   names_.size(), &r);
  count_ = r.count;
  auto eof = Finish(r.err, r.eof != 0, "read directory");
  if (!eof || *eof) return eof;
  // The stream carries its folder's facts, so no lookup by device is needed here.
  folder_ = stream.h_->folder;
  StatEntries(stream.fd(), 0, pending());
  AppendRecords(records);
  return false;
}

DirStream& DirStream::operator=(DirStream&& other) noexcept {
  if (this != &other) {
    // The stream's own handle is closed before it is replaced, and the other stream gives its
    // handle up, so the two never own the same one.
    Close();
    h_ = other.h_;
    other.h_ = nullptr;
  }
  return *this;
}

int DirStream::fd() const { return h_ != nullptr ? bv_readdir_fd(h_) : -1; }

void DirStream::Close() {
  bv_readdir_close(h_);
  h_ = nullptr;
}

Result<DirStream> OpenDirStream(int fd) {
  bv_readdir_handle* h = bv_readdir_open(fd);
  if (h == nullptr) {
    return FailErrno(errno, "open directory stream");
  }
  DirStream s;
  s.h_ = h;
  return s;
}

}  // namespace brevane::bridge
