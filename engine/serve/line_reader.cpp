/*
 * Cuts a byte stream into lines through one fixed buffer. Next takes bytes up to a newline and
 * calls Fill, which reads again only when the buffer is used up. Once the input has ended or
 * failed, no further read is made.
 */
#include "serve/line_reader.h"

#include <cerrno>
#include <cstring>

namespace brevane::serve {

LineReader::LineReader(ReadFn read, std::size_t limit, std::size_t buffer)
    : read_(std::move(read)), limit_(limit), buf_(buffer, '\0') {}

bool LineReader::Fill() {
  if (pos_ < len_) return true;
  if (ended_) return false;
  for (;;) {
    const ssize_t n = read_(buf_.data(), buf_.size());
    if (n > 0) {
      pos_ = 0;
      len_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    ended_ = true;
    // A failed read that left errno at 0 becomes EIO, since Next takes 0 for a clean end.
    error_ = n < 0 ? (errno != 0 ? errno : EIO) : 0;
    return false;
  }
}

LineReader::Got LineReader::Next(std::string& line) {
  line.clear();
  bool over = false;
  for (;;) {
    if (!Fill()) {
      if (error_ != 0) return Got::kError;
      // The input ended inside a line: an over-long one is dropped without
      // a word, a short one is still a line.
      if (over || line.empty()) return Got::kEnd;
      return Got::kLine;
    }
    const char* start = buf_.data() + pos_;
    const std::size_t avail = len_ - pos_;
    const void* nl = std::memchr(start, '\n', avail);
    const std::size_t take =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start)
           : avail;
    pos_ += take + (nl ? 1 : 0);
    if (!over) {
      // Checked before appending, so line never exceeds the limit: with a limit of 8 and 5 bytes
      // held, 3 more fit and 4 do not.
      if (line.size() + take > limit_) {
        over = true;
        line.clear();
        line.shrink_to_fit();
      } else {
        line.append(start, take);
      }
    }
    if (nl) return over ? Got::kTooLong : Got::kLine;
  }
}

}  // namespace brevane::serve
