// A text that may be missing, in the room of the text alone: a node's
// parent, handle and identity. A std::optional of a SharedText took a word
// more, and every copy and drop of a node tested its flag besides the
// text's own tag; here a missing text is a text whose tag no text has,
// which copies and drops as a short text does, with no test of its own.
// Reads like the std::optional it replaces.
#pragma once

#include <concepts>
#include <cstring>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/tree/shared_text.h"

namespace brevane::kit {

class OptionalText {
 public:
  OptionalText() noexcept { markMissing(); }
  OptionalText(std::nullopt_t) noexcept  // NOLINT: implicit, as optional's
      : OptionalText() {}
  OptionalText(SharedText text) noexcept  // NOLINT: implicit
      : text_(std::move(text)) {}
  OptionalText(std::string_view text)  // NOLINT: implicit
      : text_(text) {}
  OptionalText(const std::string& text)  // NOLINT: implicit
      : text_(text) {}
  OptionalText(const char* text)  // NOLINT: implicit
      : text_(text) {}
  OptionalText(const std::optional<std::string>& text)  // NOLINT: implicit
      : OptionalText() {
    if (text) emplace(*text);
  }
  OptionalText(const OptionalText&) noexcept = default;
  // As a std::optional: a moved-from text that held one holds an empty
  // one, a missing one stays missing.
  OptionalText(OptionalText&& other) noexcept : text_(std::move(other.text_)) {
    if (!has_value()) other.markMissing();
  }
  OptionalText& operator=(const OptionalText&) noexcept = default;
  OptionalText& operator=(OptionalText&& other) noexcept {
    if (this != &other) {
      text_ = std::move(other.text_);
      if (!has_value()) other.markMissing();
    }
    return *this;
  }
  OptionalText& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  // A text or a std::optional one put in place, with no OptionalText
  // made and moved first: the builders set a handle or parent per node.
  template <class T>
  requires std::constructible_from<SharedText, T> OptionalText& operator=(
      T&& text) {
    text_ = SharedText(std::forward<T>(text));
    return *this;
  }
  OptionalText& operator=(const std::optional<std::string>& text) {
    if (text) {
      text_ = SharedText(*text);
    } else {
      reset();
    }
    return *this;
  }
  ~OptionalText() = default;

  bool has_value() const noexcept { return text_.tag() != kMissing; }
  explicit operator bool() const noexcept { return has_value(); }
  const SharedText& operator*() const noexcept { return text_; }
  SharedText& operator*() noexcept { return text_; }
  const SharedText* operator->() const noexcept { return &text_; }
  const SharedText& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return text_;
  }
  template <class T>
  SharedText value_or(T&& other) const {
    return has_value() ? text_ : SharedText(std::forward<T>(other));
  }
  template <class... Args>
  SharedText& emplace(Args&&... args) {
    text_ = SharedText(std::forward<Args>(args)...);
    return text_;
  }
  void reset() noexcept {
    text_ = SharedText();
    markMissing();
  }
  // For the readers that take an optional std::string.
  operator std::optional<std::string>() const {  // NOLINT: implicit
    if (!has_value()) return std::nullopt;
    return text_.str();
  }

  friend bool operator==(const OptionalText& x,
                         const OptionalText& y) noexcept {
    if (x.text_.sameAs(y.text_)) return true;
    return x.has_value() && y.has_value() && x.text_ == y.text_;
  }
  template <class S>
  requires(!std::same_as<S, OptionalText> &&
           std::convertible_to<const S&, std::string_view>) friend bool
  operator==(const OptionalText& x, const S& y) noexcept {
    return x.has_value() && x.text_ == y;
  }
  friend bool operator==(const OptionalText& x, std::nullopt_t) noexcept {
    return !x.has_value();
  }
  friend std::ostream& operator<<(std::ostream& out, const OptionalText& text);

 private:
  // A short text's tag is 0..15 and a long one's 0x80.
  static constexpr unsigned char kMissing = 0xff;

  void markMissing() noexcept {
    text_.words_[0] = 0;
    text_.words_[1] = 0;
    std::memcpy(reinterpret_cast<char*>(text_.words_) + SharedText::kLocal,
                &kMissing, 1);
  }

  SharedText text_;
};

}  // namespace brevane::kit
