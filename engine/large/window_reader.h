// Positioned reads through one cached window of a file that no longer
// changes. Reading folder after folder mostly touches neighbouring bytes,
// so most reads are served from the window without a system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "errors/error.h"

namespace brevane::large {

class WindowReader {
 public:
  WindowReader(int fd, std::size_t window) : fd_(fd), buf_(window) {}

  // Reads exactly n bytes at offset; fewer bytes in the file is an error.
  Status read(void* dst, std::size_t n, std::uint64_t offset);

 private:
  int fd_;
  std::vector<std::uint8_t> buf_;
  std::uint64_t start_ = 0;
  std::size_t len_ = 0;
};

}  // namespace brevane::large
