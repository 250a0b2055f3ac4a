/*
 * Serves positioned reads from one buffered window and refills it at the requested offset on a
 * miss. Reads as large as the window bypass it and leave its content in place.
 */
#include "large/window_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/temp_file.h"

namespace brevane::large {

Status WindowReader::read(void* dst, std::size_t n, std::uint64_t offset) {
  if (n == 0) return {};
  // Compares by subtraction, because offset + n could wrap.
  if (offset >= start_ && offset - start_ <= len_ &&
      n <= len_ - (offset - start_)) {
    std::memcpy(dst, buf_.data() + (offset - start_), n);
    return {};
  }
  if (n >= buf_.size()) return files::ReadAt(fd_, dst, n, offset);
  len_ = 0;
  start_ = offset;
  // pread may return less than asked, so the loop runs until n bytes are there; anything beyond
  // them is kept for later reads.
  while (len_ < n) {
    ssize_t r = ::pread(fd_, buf_.data() + len_, buf_.size() - len_,
                        static_cast<off_t>(offset + len_));
    if (r < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      len_ = 0;
      return FailErrno(err, "read");
    }
    if (r == 0) {
      // Drops the partial fill, so a later read can't be served from it.
      len_ = 0;
      return Fail("read: unexpected end of file");
    }
    len_ += static_cast<std::size_t>(r);
  }
  std::memcpy(dst, buf_.data(), n);
  return {};
}

}  // namespace brevane::large
