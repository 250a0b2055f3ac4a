/*
 * Turns a summary into one checksummed byte string and replaces the file at a path with it. Write
 * calls Encode before it touches the disk, so an encoding error leaves directories and files as
 * they were. The bytes go to a temporary file beside the target, which takes the final name only
 * after both the write and the close succeeded.
 */
#include "growth/summary_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/own_file.h"
#include "files/temp_file.h"
#include "store/dirs.h"

namespace brevane::growth {

namespace {

// The shift brings byte i to the bottom and the cast keeps just that byte, so 0x0102 is stored as
// 02 01 whatever the host's byte order.
void PutU16(std::string& out, std::uint16_t v) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

Result<std::string> Encode(const Summary& summary) {
  // The exact final size, so the appends below never regrow the buffer: root "/r" with one record
  // named "abc" gives 40 + 4 + 2 + 34 + 1 + 3 = 84 bytes.
  std::size_t size = kFileFixed + 4 + summary.Root.size();
  for (const Record& r : summary.Records) {
    if (r.Name.size() > kMaxName) return Fail("growth: name too long");
    size += kRecordFixedV1 + 1 + r.Name.size();
  }
  // Both numbers are stored as u32; the casts below would cut a larger one.
  if (summary.Root.size() > UINT32_MAX || summary.Records.size() > UINT32_MAX) {
    return Fail("growth: summary too large");
  }
  std::string out;
  out.reserve(size);
  out.append(kMagic, sizeof kMagic);
  PutU32(out, kVersion);
  PutU64(out, static_cast<std::uint64_t>(
                  summary.Created.time_since_epoch().count()));
  out.append(reinterpret_cast<const char*>(summary.Volume.data()),
             summary.Volume.size());
  PutU32(out, static_cast<std::uint32_t>(summary.Root.size()));
  out += summary.Root;
  PutU32(out, static_cast<std::uint32_t>(summary.Records.size()));
  for (const Record& r : summary.Records) {
    PutU64(out, r.FileID);
    PutU64(out, static_cast<std::uint64_t>(r.CrtimeSec));
    PutU64(out, r.Alloc);
    PutU64(out, r.Parent);
    PutU16(out, static_cast<std::uint16_t>(r.Name.size()));
    out += r.Name;
    out.push_back(r.Unsure ? 1 : 0);
  }
  // zlib takes lengths as uInt; crc32_z takes size_t.
  const auto crc = static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size()));
  PutU32(out, crc);
  return out;
}

Status Write(const std::string& path, const Summary& summary) {
  auto bytes = Encode(summary);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto s = store::MakeDirs(files::DirName(path)); !s) return s;

  const std::string tmp = path + ".tmp";
  auto opened = files::OpenOwnFile(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  // A leftover .tmp keeps its old mode through O_CREAT.
  Status written = {};
  if (::fchmod(fd, 0600) != 0) {
    written = FailErrno(errno, "chmod " + tmp);
  } else {
    written = files::WriteFd(fd, bytes->data(), bytes->size());
  }
  // close comes first in the condition, so the descriptor is released after a failed write too;
  // the earlier error then wins over the one from close.
  if (::close(fd) != 0 && written) written = FailErrno(errno, "close " + tmp);
  if (!written) {
    ::unlink(tmp.c_str());
    return written;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    // unlink may overwrite errno, so the rename's error is saved first.
    const int err = errno;
    ::unlink(tmp.c_str());
    return FailErrno(err, "rename " + tmp);
  }
  return {};
}

}  // namespace brevane::growth
