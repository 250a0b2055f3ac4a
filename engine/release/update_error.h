// The error of every self-update step. Each case is shown to the user
// through a fixed sentence that the detail text (a lower-case phrase)
// completes.
#pragma once

#include <expected>
#include <string>

namespace brevane::kit {

struct UpdateError {
  enum class Kind { feed, verification, notWritable, install, mustMove };
  Kind kind;
  std::string text;  // the detail, or the folder of notWritable

  static UpdateError feed(std::string t) { return {Kind::feed, std::move(t)}; }
  static UpdateError verification(std::string t) {
    return {Kind::verification, std::move(t)};
  }
  static UpdateError notWritable(std::string folder) {
    return {Kind::notWritable, std::move(folder)};
  }
  static UpdateError install(std::string t) {
    return {Kind::install, std::move(t)};
  }
  static UpdateError mustMove() { return {Kind::mustMove, {}}; }

  // The sentence the user sees.
  std::string description() const;
  bool operator==(const UpdateError&) const = default;
};

template <class T>
using UpdateResult = std::expected<T, UpdateError>;

inline std::unexpected<UpdateError> Refuse(UpdateError e) {
  return std::unexpected<UpdateError>(std::move(e));
}

}  // namespace brevane::kit
