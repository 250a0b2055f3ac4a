#include "scan/bounded.h"

#include <system_error>
#include <thread>

#include "cli/duration.h"

namespace brevane::scan {

const Error& ErrNoAnswer() {
  static const Error err = Error::Sentinel("no answer");
  return err;
}

Error NoAnswer(std::string_view what, std::chrono::nanoseconds deadline) {
  return ErrNoAnswer().Retext(std::string(what) + ": no answer for " +
                              cli::FormatDuration(deadline));
}

namespace bounded_internal {

Status Detach(std::function<void()> task) {
  try {
    std::thread(std::move(task)).detach();
  } catch (const std::system_error& e) {
    return FailErrno(e.code().value(), "start task");
  }
  return {};
}

}  // namespace bounded_internal

Status Bounded(std::chrono::nanoseconds deadline, std::string_view what,
               std::function<Status()> fn) {
  Result<std::monostate> r = BoundedValue<std::monostate>(
      deadline, what, [fn = std::move(fn)]() -> Result<std::monostate> {
        if (Status s = fn(); !s) return std::unexpected(s.error());
        return std::monostate{};
      });
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace brevane::scan
