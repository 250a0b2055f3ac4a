/*
 * Reads who signed an executable straight from its Mach-O file. The path is opened and checked
 * once, the first slice is chosen if the file is universal, and the load commands of that slice
 * are walked until one points to the signature blob, which ParseSignature then decodes. Offsets
 * and sizes found in the file are checked against the slice, and large ones against a limit,
 * before memory is allocated for them. A file without a signature gives ErrNotSigned, distinct
 * from the errors for malformed ones.
 */
#include "codesig/signer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "files/temp_file.h"

namespace brevane::codesig {
namespace {

constexpr std::uint32_t kFatMagic = 0xCAFEBABE;
constexpr std::uint32_t kMachMagic32 = 0xFEEDFACE;
constexpr std::uint32_t kMachMagic64 = 0xFEEDFACF;
constexpr std::uint32_t kCodeSignatureCommand = 29;
constexpr std::size_t kFatArchBytes = 20;

// Closes the descriptor on every return.
class File {
 public:
  explicit File(int fd) : fd_(fd) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time, perhaps after it had been reused for
  // another file.
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A stretch of the file: the whole file or one slice of a universal file.
struct Region {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Reads n bytes at offset within the region; the caller has checked that
// they lie inside it.
Result<std::vector<std::uint8_t>> ReadIn(int fd, const Region& region,
                                         std::uint64_t offset,
                                         std::uint64_t n) {
  // Allocates n bytes before reading, so a size taken from the file has to be bounded by the
  // caller first.
  std::vector<std::uint8_t> out(n);
  if (Status s = files::ReadAt(fd, out.data(), n, region.offset + offset); !s) {
    return std::unexpected(s.error());
  }
  return out;
}

std::uint32_t LoadLE32(Bytes b, std::size_t offset) {
  return std::uint32_t{b[offset]} | std::uint32_t{b[offset + 1]} << 8 |
         std::uint32_t{b[offset + 2]} << 16 |
         std::uint32_t{b[offset + 3]} << 24;
}

bool Fits(const Region& region, std::uint64_t offset, std::uint64_t n) {
  // Subtracts instead of adding, so huge values cannot wrap around; the first test keeps the
  // subtraction from going below zero. With size 100 and offset 90, n may be at most 10.
  return offset <= region.size && n <= region.size - offset;
}

// The region of the first slice of a universal file, the whole file when it
// is not one.
Result<Region> FirstSlice(int fd, std::uint64_t file_size) {
  const Region whole{0, file_size};
  // Too short for a universal header; ReadSlice decides what the file is.
  if (file_size < 8) return whole;
  auto head = ReadIn(fd, whole, 0, 8);
  if (!head) return std::unexpected(head.error());
  if (LoadBE32(*head, 0) != kFatMagic) return whole;
  if (LoadBE32(*head, 4) == 0) return Fail("universal binary without slices");
  if (!Fits(whole, 8, kFatArchBytes)) {
    return Fail("universal header beyond the end of the file");
  }
  auto arch = ReadIn(fd, whole, 8, kFatArchBytes);
  if (!arch) return std::unexpected(arch.error());
  // The universal header is big-endian whatever the slices are, and its offsets count from the
  // start of the file. Later slices are not looked at.
  const Region slice{LoadBE32(*arch, 8), LoadBE32(*arch, 12)};
  if (!Fits(whole, slice.offset, slice.size)) {
    return Fail("universal slice beyond the end of the file");
  }
  return slice;
}

Result<Signer> ReadSlice(int fd, const Region& slice) {
  if (slice.size < 4) return Fail("not a Mach-O file");
  auto magic_bytes = ReadIn(fd, slice, 0, 4);
  if (!magic_bytes) return std::unexpected(magic_bytes.error());
  const Bytes magic_view(*magic_bytes);
  // An ELF program is a valid executable that has no Mach-O signature, so it counts as not signed
  // rather than as malformed.
  if (magic_view[0] == 0x7F && magic_view[1] == 'E' && magic_view[2] == 'L' &&
      magic_view[3] == 'F') {
    return Fail(ErrNotSigned());
  }
  bool big_endian;
  bool is64;
  // The magic reveals the byte order: the bytes CF FA ED FE read as little-endian give 0xFEEDFACF,
  // a 64-bit little-endian file. All later fields go through load, which keeps to that order.
  if (LoadLE32(magic_view, 0) == kMachMagic32 ||
      LoadLE32(magic_view, 0) == kMachMagic64) {
    big_endian = false;
    is64 = LoadLE32(magic_view, 0) == kMachMagic64;
  } else if (LoadBE32(magic_view, 0) == kMachMagic32 ||
             LoadBE32(magic_view, 0) == kMachMagic64) {
    big_endian = true;
    is64 = LoadBE32(magic_view, 0) == kMachMagic64;
  } else {
    return Fail("not a Mach-O file");
  }
  auto load = [big_endian](Bytes b, std::size_t offset) {
    return big_endian ? LoadBE32(b, offset) : LoadLE32(b, offset);
  };

  // The 64-bit header only adds four bytes at the end, so the command count at 16 and the table
  // size at 20 hold for both.
  const std::uint64_t header_size = is64 ? 32 : 28;
  if (!Fits(slice, 0, header_size)) return Fail("truncated Mach-O header");
  auto header = ReadIn(fd, slice, 0, header_size);
  if (!header) return std::unexpected(header.error());
  const std::uint32_t ncmds = load(*header, 16);
  const std::uint64_t sizeofcmds = load(*header, 20);
  if (sizeofcmds > kMaxLoadCommandBytes) {
    return Fail("Mach-O load commands too large");
  }
  if (!Fits(slice, header_size, sizeofcmds)) {
    return Fail("Mach-O load commands beyond the end of the file");
  }
  auto cmds_data = ReadIn(fd, slice, header_size, sizeofcmds);
  if (!cmds_data) return std::unexpected(cmds_data.error());
  const Bytes cmds(*cmds_data);

  // Every command takes at least 8 bytes of the table, so the walk ends
  // within sizeofcmds / 8 rounds whatever ncmds says.
  std::uint64_t at = 0;
  for (std::uint32_t i = 0; i < ncmds; ++i) {
    // at never passes cmds.size(), because each cmdsize was checked against the rest of the table;
    // the subtraction therefore cannot wrap.
    if (cmds.size() - at < 8) {
      return Fail("Mach-O load command " + std::to_string(i) + " truncated");
    }
    const std::uint32_t cmd = load(cmds, at);
    const std::uint64_t cmdsize = load(cmds, at + 4);
    // A size below 8 would not even cover the command's own two fields, and 0 would leave the walk
    // standing still.
    if (cmdsize < 8 || cmdsize > cmds.size() - at) {
      return Fail("Mach-O load command " + std::to_string(i) +
                  " has a bad size (" + std::to_string(cmdsize) + ")");
    }
    // The offset and size fields end at byte 16 of the command, so a shorter one is stepped over
    // without reading them.
    if (cmdsize >= 16 && cmd == kCodeSignatureCommand) {
      const std::uint64_t dataoff = load(cmds, at + 8);
      const std::uint64_t datasize = load(cmds, at + 12);
      if (datasize > kMaxSignatureBytes) {
        return Fail("code signature too large");
      }
      // dataoff counts from the start of the slice, not of the file; ReadIn adds the slice's own
      // offset.
      if (!Fits(slice, dataoff, datasize)) {
        return Fail("code signature beyond the end of the file");
      }
      auto blob = ReadIn(fd, slice, dataoff, datasize);
      if (!blob) return std::unexpected(blob.error());
      return ParseSignature(*blob);
    }
    at += cmdsize;
  }
  return Fail(ErrNotSigned());
}

}  // namespace

const Error& ErrNotSigned() {
  // Created on the first call and shared afterwards, so callers can tell this error from the
  // others.
  static const Error kNotSigned = Error::Sentinel("not signed");
  return kNotSigned;
}

Result<Signer> ReadSigner(const std::string& path) {
  // O_NONBLOCK: opening a FIFO someone put in the executable's place must
  // not hang; it is refused below as not a regular file.
  File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.fd() < 0) return FailErrno(errno, "open " + path);
  struct stat st {};
  // Asks about the open descriptor rather than the path, so the type and size belong to the very
  // file that is read, even if the path is replaced meanwhile.
  if (::fstat(file.fd(), &st) != 0) return FailErrno(errno, "stat " + path);
  if (!S_ISREG(st.st_mode)) return Fail(path + ": not a regular file");
  auto slice = FirstSlice(file.fd(), static_cast<std::uint64_t>(st.st_size));
  if (!slice) return std::unexpected(slice.error());
  return ReadSlice(file.fd(), *slice);
}

}  // namespace brevane::codesig
