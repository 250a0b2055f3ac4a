/*
 * Gathers small writes in buf_ and passes them to fd_ in larger pieces; data that would outgrow
 * the capacity flushes the buffer first, which keeps the bytes in call order.
 */
#include "large/buffered_writer.h"

#include "files/temp_file.h"

namespace brevane::large {

Status BufferedWriter::write(const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (buf_.size() + n > buf_.capacity()) {
    if (auto s = flush(); !s) return s;
    if (n >= buf_.capacity()) return files::WriteFd(fd_, p, n);
  }
  buf_.insert(buf_.end(), p, p + n);
  return {};
}

Status BufferedWriter::flush() {
  if (buf_.empty()) return {};
  auto s = files::WriteFd(fd_, buf_.data(), buf_.size());
  // Emptied even when the write failed, so a later flush does not send these bytes again.
  buf_.clear();
  return s;
}

}  // namespace brevane::large
