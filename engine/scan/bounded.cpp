#include "scan/bounded.h"

#include "cli/duration.h"
#include "threads/start.h"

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
  return threads::Detach("task", std::move(task));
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
