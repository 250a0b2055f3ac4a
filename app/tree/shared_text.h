// An immutable text shared by its copies: one pointer to the bytes, which
// live once with a count of the copies holding them. A displayed tree
// holds each id three times (the node, its parent's kids, the order) and
// copies whole trees of names in every transform; with a std::string each
// copy was an allocation, a copy of the bytes and a free, and comparing
// the copies compared the bytes. Here a copy is a pointer and a count,
// copies compare equal at the pointer, and the hash is kept once made; a
// short text (most names, a folder's handle id) lies in the text itself.
//
// Reads like the std::string it replaces: it converts to std::string_view
// (and, at a copy's cost, to std::string) and compares with any text.
#pragma once

#include <algorithm>
#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "app/tree/short_copy.h"

namespace brevane::kit {

class SharedText {
 public:
  static constexpr std::size_t npos = std::string_view::npos;

  SharedText() noexcept { setLocalSize(0); }
  SharedText(std::string_view text) {  // NOLINT: implicit, reads as a text
    if (text.size() <= kLocal) {
      setLocalSize(text.size());
      copyUpTo16(reinterpret_cast<char*>(words_), text.data(), text.size());
    } else {
      setRep(make(text));
    }
  }
  // head followed by tail, in one allocation at most: ids made of a prefix
  // and another text need no room of their own to be put together in.
  SharedText(std::string_view head, std::string_view tail) {
    const std::size_t size = head.size() + tail.size();
    if (size <= kLocal) {
      setLocalSize(size);
      char* at = reinterpret_cast<char*>(words_);
      copyUpTo16(at, head.data(), head.size());
      copyUpTo16(at + head.size(), tail.data(), tail.size());
    } else {
      setRep(make(head, tail));
    }
  }
  // A text of size bytes that write(char* at) puts in place, at once:
  // a text put together from several pieces needs no room of its own to
  // be put together in first. write must write all size bytes, no more.
  template <class Write>
  static SharedText written(std::size_t size, Write write) {
    SharedText text;
    // One call of write wherever the bytes go: its copies are made once,
    // for any length.
    char* at;
    if (size <= kLocal) {
      text.setLocalSize(size);
      at = reinterpret_cast<char*>(text.words_);
    } else {
      Rep* rep = make(size);
      text.setRep(rep);
      at = rep->bytes();
    }
    write(at);
    return text;
  }
  SharedText(const std::string& text)  // NOLINT: implicit
      : SharedText(std::string_view(text)) {}
  SharedText(const char* text)  // NOLINT: implicit
      : SharedText(std::string_view(text)) {}
  SharedText(const SharedText& other) noexcept {
    copyWords(other);
    hold();
  }
  SharedText(SharedText&& other) noexcept {
    copyWords(other);
    other.setLocalSize(0);
  }
  SharedText& operator=(const SharedText& other) noexcept {
    if (this != &other) {
      other.hold();
      release();
      copyWords(other);
    }
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    if (this != &other) {
      release();
      copyWords(other);
      other.setLocalSize(0);
    }
    return *this;
  }
  ~SharedText() { release(); }

  const char* data() const noexcept {
    return shared() ? rep()->bytes() : reinterpret_cast<const char*>(words_);
  }
  std::size_t size() const noexcept {
    return shared() ? rep()->size : kLocal - tag();
  }
  std::size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return tag() == kLocal; }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }
  // A copy of the bytes, for the readers that keep a std::string.
  operator std::string() const { return std::string(view()); }
  std::string str() const { return std::string(view()); }
  const char* c_str() const noexcept { return data(); }

  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char operator[](std::size_t i) const noexcept { return data()[i]; }
  char front() const noexcept { return data()[0]; }
  char back() const noexcept { return data()[size() - 1]; }
  bool starts_with(std::string_view s) const noexcept {
    return view().starts_with(s);
  }
  bool starts_with(char c) const noexcept { return view().starts_with(c); }
  bool ends_with(std::string_view s) const noexcept {
    return view().ends_with(s);
  }
  bool ends_with(char c) const noexcept { return view().ends_with(c); }
  std::size_t find(std::string_view s, std::size_t from = 0) const noexcept {
    return view().find(s, from);
  }
  std::size_t find(char c, std::size_t from = 0) const noexcept {
    return view().find(c, from);
  }
  std::size_t rfind(std::string_view s,
                    std::size_t from = npos) const noexcept {
    return view().rfind(s, from);
  }
  std::size_t rfind(char c, std::size_t from = npos) const noexcept {
    return view().rfind(c, from);
  }
  std::string_view substr(std::size_t from, std::size_t n = npos) const {
    return view().substr(from, n);
  }

  // hashId of the bytes; a long text's is made once and kept.
  std::uint64_t hash() const noexcept;
  // Whether both hold the very same bytes, not merely equal ones: a short
  // text is held in place, so only its copies compare so; a long one's
  // copies share one buffer.
  bool sameAs(const SharedText& other) const noexcept {
    return words_[0] == other.words_[0] && words_[1] == other.words_[1];
  }

  friend bool operator==(const SharedText& x, const SharedText& y) noexcept {
    // Equal tags: equal sizes for short texts, which then compare as two
    // words (the room past the bytes is zero); both long otherwise.
    if (x.sameAs(y)) return true;
    if (x.tag() != y.tag() || !x.shared()) return false;
    const Rep* a = x.rep();
    const Rep* b = y.rep();
    if (a->size != b->size) return false;
    const std::uint64_t ha = a->hashValue.load(std::memory_order_relaxed);
    const std::uint64_t hb = b->hashValue.load(std::memory_order_relaxed);
    if (ha != 0 && hb != 0 && ha != hb) return false;
    return x.view() == y.view();
  }
  friend std::strong_ordering operator<=>(const SharedText& x,
                                          const SharedText& y) noexcept {
    return x.view() <=> y.view();
  }
  template <class S>
  requires(!std::same_as<S, SharedText> &&
           std::convertible_to<const S&, std::string_view>) friend bool
  operator==(const SharedText& x, const S& y) noexcept {
    return x.view() == std::string_view(y);
  }
  template <class S>
  requires(!std::same_as<S, SharedText> &&
           std::convertible_to<const S&,
                               std::string_view>) friend std::strong_ordering
  operator<=>(const SharedText& x, const S& y) noexcept {
    return x.view() <=> std::string_view(y);
  }
  friend std::string operator+(const SharedText& x, std::string_view y) {
    std::string out;
    out.reserve(x.size() + y.size());
    out += x.view();
    out += y;
    return out;
  }
  friend std::string operator+(std::string_view x, const SharedText& y) {
    std::string out;
    out.reserve(x.size() + y.size());
    out += x;
    out += y.view();
    return out;
  }
  friend std::string operator+(const std::string& x, const SharedText& y) {
    return std::string_view(x) + y;
  }
  friend std::string operator+(const SharedText& x, const std::string& y) {
    return x + std::string_view(y);
  }
  friend std::string operator+(const char* x, const SharedText& y) {
    return std::string_view(x) + y;
  }
  friend std::string operator+(const SharedText& x, const char* y) {
    return x + std::string_view(y);
  }
  friend std::string operator+(const SharedText& x, char y) {
    return x + std::string_view(&y, 1);
  }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text);
  // Marks a missing text with a tag no text has.
  friend class OptionalText;

 private:
  // A long text's bytes, with the count of the texts holding them.
  struct Rep {
    std::atomic<std::uint32_t> refs;
    std::uint32_t size;
    // 0 until the hash is made (a hash of 0 is made again each time).
    std::atomic<std::uint64_t> hashValue;

    // The size bytes and a closing 0, right after the header.
    char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
    const char* bytes() const noexcept {
      return reinterpret_cast<const char*>(this + 1);
    }
  };

  // Texts of up to kLocal bytes (most names, a folder's "h:<handle>") lie
  // in place, with no allocation: the last byte holds kLocal - size, so a
  // text of kLocal bytes ends in a 0 as the shorter ones do, and the room
  // past the bytes is kept zero. A longer text's last byte is kShared and
  // its first word points to the bytes.
  static constexpr std::size_t kLocal = 15;
  static constexpr unsigned char kShared = 0x80;

  unsigned char tag() const noexcept {
    unsigned char t;
    std::memcpy(&t, reinterpret_cast<const char*>(words_) + kLocal, 1);
    return t;
  }
  bool shared() const noexcept { return tag() == kShared; }
  Rep* rep() const noexcept {
    Rep* r;
    std::memcpy(&r, words_, sizeof r);
    return r;
  }
  void setLocalSize(std::size_t n) noexcept {
    words_[0] = 0;
    words_[1] = 0;
    const auto t = static_cast<unsigned char>(kLocal - n);
    std::memcpy(reinterpret_cast<char*>(words_) + kLocal, &t, 1);
  }
  void setRep(Rep* r) noexcept {
    words_[1] = 0;
    std::memcpy(words_, &r, sizeof r);
    std::memcpy(reinterpret_cast<char*>(words_) + kLocal, &kShared, 1);
  }
  void copyWords(const SharedText& other) noexcept {
    words_[0] = other.words_[0];
    words_[1] = other.words_[1];
  }

  static Rep* make(std::string_view text) { return make(text, {}); }
  static Rep* make(std::string_view head, std::string_view tail);
  // Room for size bytes, to be written, and the closing 0.
  static Rep* make(std::size_t size);
  static void destroy(Rep* rep) noexcept;
  void hold() const noexcept {
    if (shared()) rep()->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (shared() && rep()->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      destroy(rep());
    }
  }

  std::uint64_t words_[2];
};

// Lists of shared texts compare with lists of other texts, element by
// element, as the lists of std::string they replace did.
template <class S, class RoomX, class RoomY>
requires(!std::same_as<S, SharedText> &&
         std::convertible_to<const S&, std::string_view>) bool
operator==(const std::vector<SharedText, RoomX>& x,
           const std::vector<S, RoomY>& y) {
  return std::ranges::equal(x, y, [](const SharedText& a, const S& b) {
    return a == std::string_view(b);
  });
}

}  // namespace brevane::kit

template <>
struct std::hash<brevane::kit::SharedText> {
  std::size_t operator()(const brevane::kit::SharedText& text) const noexcept {
    return std::hash<std::string_view>()(text.view());
  }
};
