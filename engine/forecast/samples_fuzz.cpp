// Fuzzes the history reader with a whole file: a clean error or records,
// never more records than whole 40-byte slots, never an impossible one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "forecast/samples.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace brevane::forecast;
  static const std::string dir = [] {
    char pattern[] = "/tmp/samples-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    return std::string(pattern);
  }();
  {
    std::ofstream out(dir + "/samples.bin", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data),
              static_cast<std::streamsize>(size));
  }
  auto s = ReadSamples(dir, 0);
  if (s) {
    if (size < kHeaderSize) std::abort();
    if (s->size() > (size - kHeaderSize) / kRecordSize) std::abort();
    for (const Sample& x : *s) {
      if (!PlausibleSample(ToRecord(x))) std::abort();
    }
  }
  return 0;
}
