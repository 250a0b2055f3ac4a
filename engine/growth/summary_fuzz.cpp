// Fuzzes the summary reader. Random bytes rarely carry a valid CRC, so when
// the input's first byte is odd the harness replaces the last 4 bytes with
// the CRC of the rest, which lets the fuzzer reach the length checks and
// the record decoder. Errors are the expected outcome; a crash, hang or
// sanitizer report is a bug, and so is a summary holding more name bytes
// than the file.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "growth/summary_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size >= 5 && (data[0] & 1) != 0) {
    bytes.erase(0, 1);
    const std::size_t body = bytes.size() - 4;
    const auto crc = static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), body));
    for (int i = 0; i < 4; ++i)
      bytes[body + i] = static_cast<char>(crc >> (8 * i));
  }
  auto s = brevane::growth::Decode(bytes);
  if (s) {
    std::size_t names = s->Root.size();
    for (const auto& r : s->Records) names += r.Name.size();
    if (names > bytes.size()) std::abort();
  }
  return 0;
}
