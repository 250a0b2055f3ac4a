// What the store needs to know of an index file: whether it opens, and the
// header facts of its listing. The file is opened as every reader opens it
// (header, sections and dictionary checked), its records' checksum is
// checked (once per file in a process), and it is closed again at once, so
// a damaged or half-written file is passed over.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "errors/error.h"

namespace brevane::store {

struct IndexFacts {
  std::string Root;                       // section 0: the scanned root
  std::array<std::uint8_t, 16> Volume{};  // volume UUID
  std::int64_t Created = 0;               // nanoseconds since the epoch
  std::uint32_t Nodes = 0;                // directory count
};

Result<IndexFacts> ProbeIndex(const std::string& path);

}  // namespace brevane::store
