// Errors are values. An Error carries its message, the errno of the system
// call behind it (0 when none), the process exit status a command attached
// to it (0 when none) and the identities of the well-known errors it wraps,
// so callers can test for them after context has been added.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace brevane {

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  // A well-known error that callers recognise by identity (Is), however
  // much context is wrapped around it later.
  static Error Sentinel(std::string message);
  // "context: strerror(err)" in lower case ("open x: permission denied"),
  // carrying err.
  static Error FromErrno(int err, std::string_view context);
  // The error with an exit status attached. An outer status replaces an
  // inner one, as the first exit status found from the outside wins.
  static Error Exit(int code, Error inner);

  const std::string& message() const { return message_; }
  // The exit status attached anywhere in the chain, or 0.
  int exit_code() const { return exit_code_; }
  int sys_errno() const { return errno_; }

  // "context: message", keeping status, errno and identities.
  Error Wrap(std::string_view context) const;
  // Another text for the same error, keeping status, errno and identities.
  Error Retext(std::string message) const;
  // True when this error is, or wraps, the given sentinel.
  bool Is(const Error& sentinel) const;
  // The same error, also recognised (Is) as other and whatever other is.
  Error Also(const Error& other) const;

 private:
  std::string message_;
  int exit_code_ = 0;
  int errno_ = 0;
  std::vector<std::uint64_t> identities_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> Fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}
inline std::unexpected<Error> FailErrno(int err, std::string_view context) {
  return std::unexpected<Error>(Error::FromErrno(err, context));
}

// The process exit status for a command's outcome: 0 on success, the
// attached status, or 1.
int ExitStatusOf(const Status& status);

}  // namespace brevane
