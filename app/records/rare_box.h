// A value of type T that is empty (default-built) on nearly every object
// that holds it, kept out of line: a box without a value is one null
// pointer, so copying, moving and comparing its holder stays cheap. It
// keeps value semantics: a copy copies the value, and a box without one
// reads and compares as a default-built T.
#pragma once

#include <memory>

namespace brevane::kit {

template <class T>
class RareBox {
 public:
  RareBox() = default;
  RareBox(const RareBox& other)
      : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  RareBox& operator=(const RareBox& other) {
    if (this != &other) {
      value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    }
    return *this;
  }
  RareBox(RareBox&&) noexcept = default;
  RareBox& operator=(RareBox&&) noexcept = default;

  // The value, or a shared default-built one when the box holds none.
  const T& operator*() const { return value_ ? *value_ : empty(); }
  const T* operator->() const { return &**this; }
  // Whether the box holds a value of its own: most hold none, and a
  // reader that would look through every field of the empty one skips it.
  bool held() const { return value_ != nullptr; }
  // The value to change, made (default-built) on the first write.
  T& edit() {
    if (!value_) value_ = std::make_unique<T>();
    return *value_;
  }

  friend bool operator==(const RareBox& x, const RareBox& y) {
    if (x.value_ == y.value_) return true;
    return *x == *y;
  }

 private:
  static const T& empty() {
    static const T kEmpty{};
    return kEmpty;
  }

  std::unique_ptr<T> value_;
};

}  // namespace brevane::kit
