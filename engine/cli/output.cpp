/*
 * Writes and flushes together, so an error that buffering would delay is reported to the caller.
 */
#include "cli/output.h"

#include <cerrno>

namespace brevane::cli {

Status WriteText(std::FILE* out, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
      std::fflush(out) != 0) {
    return FailErrno(errno, "write output");
  }
  return {};
}

}  // namespace brevane::cli
