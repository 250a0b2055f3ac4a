// A write buffer in front of a file descriptor the caller owns: appends
// are gathered and written in large pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "errors/error.h"

namespace brevane::large {

class BufferedWriter {
 public:
  BufferedWriter(int fd, std::size_t capacity) : fd_(fd) {
    buf_.reserve(capacity);
  }

  Status write(const void* data, std::size_t n);
  // Writes out what is buffered.
  Status flush();

 private:
  int fd_;
  std::vector<std::uint8_t> buf_;
};

}  // namespace brevane::large
