// The keys of a node object (a tree or disk reply's `node` and its
// children) that TreeNode reads, for the readers that go through a reply
// key by key instead of through a JSON document.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brevane::kit {

static_assert(std::endian::native == std::endian::little,
              "a key's words hold its first byte lowest");

enum class NodeKey : std::uint8_t {
  handle,  // "h"
  name,
  kind,
  alloc,
  logical,
  naive,
  exclusive,
  files,
  dirs,
  items,
  shared,
  flags,
  growth,
  growthApprox,
  growthUnsure,
  fid,
  crtime,
  children,
  // path, inside, index, includes, volume_name, capacity: the whole-drive
  // view's facts, each read leniently (DecodeDiskFacts).
  lenient,
  other,  // a key the record does not read
};

namespace node_key_detail {

// Bytes from..from+7 of a text (to its end) as one number, the first byte
// lowest: the form in which a reader holds a key it loaded eight bytes at a
// time.
consteval std::uint64_t Word(const char* text, std::size_t from = 0) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < from; ++i) {
    if (text[i] == '\0') return 0;
  }
  for (std::size_t i = 0; i < 8 && text[from + i] != '\0'; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(text[from + i])}
            << (8 * i);
  }
  return word;
}

}  // namespace node_key_detail

// NodeKeyOf for a key of `size` bytes given as its first eight bytes
// (`low`, the first byte lowest) and the next eight (`high`), every byte
// past the key zero. A reply holds 20,000 nodes of a dozen keys each: the
// length picks a few candidates, and one or two comparisons of whole words
// settle it.
[[gnu::always_inline]] constexpr NodeKey NodeKeyOfWords(std::size_t size,
                                                        std::uint64_t low,
                                                        std::uint64_t high) {
  using node_key_detail::Word;
  switch (size) {
    case 1:
      return low == Word("h") ? NodeKey::handle : NodeKey::other;
    case 3:
      return low == Word("fid") ? NodeKey::fid : NodeKey::other;
    case 4:
      if (low == Word("name")) return NodeKey::name;
      if (low == Word("kind")) return NodeKey::kind;
      if (low == Word("dirs")) return NodeKey::dirs;
      if (low == Word("path")) return NodeKey::lenient;
      return NodeKey::other;
    case 5:
      if (low == Word("alloc")) return NodeKey::alloc;
      if (low == Word("naive")) return NodeKey::naive;
      if (low == Word("files")) return NodeKey::files;
      if (low == Word("flags")) return NodeKey::flags;
      if (low == Word("items")) return NodeKey::items;
      if (low == Word("index")) return NodeKey::lenient;
      return NodeKey::other;
    case 6:
      if (low == Word("crtime")) return NodeKey::crtime;
      if (low == Word("growth")) return NodeKey::growth;
      if (low == Word("shared")) return NodeKey::shared;
      if (low == Word("inside")) return NodeKey::lenient;
      return NodeKey::other;
    case 7:
      return low == Word("logical") ? NodeKey::logical : NodeKey::other;
    case 8:
      if (low == Word("children")) return NodeKey::children;
      if (low == Word("capacity")) return NodeKey::lenient;
      if (low == Word("includes")) return NodeKey::lenient;
      return NodeKey::other;
    case 9:
      return low == Word("exclusive") && high == Word("exclusive", 8)
                 ? NodeKey::exclusive
                 : NodeKey::other;
    case 11:
      return low == Word("volume_name") && high == Word("volume_name", 8)
                 ? NodeKey::lenient
                 : NodeKey::other;
    case 13:
      if (low == Word("growth_approx") && high == Word("growth_approx", 8))
        return NodeKey::growthApprox;
      if (low == Word("growth_unsure") && high == Word("growth_unsure", 8))
        return NodeKey::growthUnsure;
      return NodeKey::other;
  }
  return NodeKey::other;
}

inline NodeKey NodeKeyOf(std::string_view key) {
  if (key.empty() || key.size() > 16) return NodeKey::other;
  char bytes[16] = {};
  std::memcpy(bytes, key.data(), key.size());
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, bytes, sizeof low);
  std::memcpy(&high, bytes + 8, sizeof high);
  return NodeKeyOfWords(key.size(), low, high);
}

}  // namespace brevane::kit
