// The request side of the line transport: lines of at most a fixed size
// read from a byte stream. A line over the limit costs no memory beyond the
// limit: its bytes are dropped as they arrive, up to its newline.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace brevane::serve {

// The request bytes a line may hold, its newline not counted.
inline constexpr std::size_t kMaxLine = 1048576;
// Reads are made in pieces of this size.
inline constexpr std::size_t kReadBuffer = 65536;

// Reads up to size bytes into buf: the count, 0 at the end of the input,
// or -1 with errno set. Interrupted reads are retried by the reader.
using ReadFn = std::function<ssize_t(char* buf, std::size_t size)>;

class LineReader {
 public:
  enum class Got {
    kLine,     // line holds one line, without its newline
    kTooLong,  // a line over the limit was skipped up to its newline
    kEnd,      // the input ended (a last line without newline came before)
    kError,    // a read failed; error() holds its errno
  };

  explicit LineReader(ReadFn read, std::size_t limit = kMaxLine,
                      std::size_t buffer = kReadBuffer);

  Got Next(std::string& line);
  int error() const { return error_; }

 private:
  // Refills buf_ when it is used up; false at the end or on an error.
  bool Fill();

  ReadFn read_;
  std::size_t limit_;
  std::string buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool ended_ = false;
  int error_ = 0;
};

}  // namespace brevane::serve
