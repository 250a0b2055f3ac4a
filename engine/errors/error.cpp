/*
 * Builds errors and derives new ones from them. Wrap, Retext and Also copy the whole error and
 * change one field, so the source stays as it was and the rest travels along. Sentinel hands out
 * the identities that Is looks for and Also merges.
 */
#include "errors/error.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace brevane {

Error Error::Sentinel(std::string message) {
  // One counter serves all calls, so two sentinels with equal text still differ.
  static std::atomic<std::uint64_t> next{1};
  Error e(std::move(message));
  e.identities_.push_back(next.fetch_add(1));
  return e;
}

Error Error::FromErrno(int err, std::string_view context) {
  std::string text(context);
  if (!text.empty()) text += ": ";
  // Messages are lower case throughout ("permission denied"), whether the
  // error names a folder, a file or a root.
  for (const char* c = std::strerror(err); *c != '\0'; ++c) {
    text += (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
  }
  Error e(std::move(text));
  e.errno_ = err;
  return e;
}

Error Error::Exit(int code, Error inner) {
  inner.exit_code_ = code;
  return inner;
}

Error Error::Wrap(std::string_view context) const {
  Error e = *this;
  e.message_ = std::string(context) + ": " + message_;
  return e;
}

Error Error::Retext(std::string message) const {
  Error e = *this;
  e.message_ = std::move(message);
  return e;
}

bool Error::Is(const Error& sentinel) const {
  // An error without an identity matches nothing, not even itself. Also appends, so a sentinel's
  // own id stays at the front.
  if (sentinel.identities_.empty()) return false;
  return std::ranges::find(identities_, sentinel.identities_.front()) !=
         identities_.end();
}

Error Error::Also(const Error& other) const {
  Error e = *this;
  for (std::uint64_t id : other.identities_) {
    if (std::ranges::find(e.identities_, id) == e.identities_.end()) {
      e.identities_.push_back(id);
    }
  }
  return e;
}

int ExitStatusOf(const Status& status) {
  if (status) return 0;
  int code = status.error().exit_code();
  // A failure with no status, or with 0 attached, gives 1, so it never reads as success.
  return code != 0 ? code : 1;
}

}  // namespace brevane
