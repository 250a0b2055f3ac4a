// Fuzzes the event journal's readers (header, records from the front,
// last record from the end). Random bytes rarely carry valid checksums, so
// when the input's first byte is odd the rest is taken as a recipe
// instead: records built from it with valid checksums, then one byte
// changed and the file cut at places the input picks. Errors are the
// expected outcome; a crash, hang or sanitizer report is a bug, and so is
// a reader that returns more path bytes than the file holds or ids out of
// order.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge/event_journal.h"

namespace {

using namespace brevane::bridge::journal;

std::string FromRecipe(const std::uint8_t* data, std::size_t size) {
  std::string out =
      EncodeHeader({7, 1, "01234567-89AB-4CDE-8F01-23456789ABCD"});
  std::uint64_t id = 1;
  std::size_t at = 0;
  while (at + 3 <= size - 2) {
    id += data[at];
    const std::size_t n = data[at + 2] % 32;
    std::string path(reinterpret_cast<const char*>(data + at + 3),
                     std::min(n, size - 2 - (at + 3)));
    AppendRecord(out, id, data[at + 1], path);
    at += 3 + path.size();
  }
  // The last two bytes: one to damage, and where to cut the file.
  if (!out.empty()) out[data[size - 2] * 7 % out.size()] ^= 0x20;
  out.resize(out.size() -
             std::min<std::size_t>(data[size - 1] % 8, out.size()));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string bytes =
      size >= 3 && (data[0] & 1) != 0
          ? FromRecipe(data + 1, size - 1)
          : std::string(reinterpret_cast<const char*>(data), size);
  int fd = memfd_create("journal", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, bytes.data(), bytes.size()) !=
      static_cast<ssize_t>(bytes.size())) {
    close(fd);
    return 0;
  }
  (void)ReadTail(fd, bytes.size());
  auto header = DecodeHeader(bytes);
  if (header) {
    RecordReader reader(fd, bytes.size(), header->FirstID);
    Record rec;
    std::uint64_t last = 0;
    std::size_t path_bytes = 0;
    for (;;) {
      auto more = reader.Next(&rec);
      if (!more || !*more) break;
      if (rec.ID < header->FirstID || (last != 0 && rec.ID <= last))
        std::abort();
      last = rec.ID;
      path_bytes += rec.Path.size();
      if (path_bytes > bytes.size()) std::abort();
    }
  }
  close(fd);
  return 0;
}
