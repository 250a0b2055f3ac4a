#include "app/records/utf8_repair.h"

#include <cstdint>

namespace brevane::kit {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the sequence a lead byte starts and the range its second
// byte must fall in (which rules out overlong forms, surrogates and values
// above U+10FFFF); length 0 for a byte that cannot lead.
struct Lead {
  int length;
  std::uint8_t low;
  std::uint8_t high;
};

Lead LeadOf(std::uint8_t b) {
  if (b < 0x80) return {1, 0, 0};
  if (b < 0xC2) return {0, 0, 0};
  if (b < 0xE0) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b < 0xF0) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b < 0xF4) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string RepairUTF8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    const Lead lead = LeadOf(b);
    if (lead.length == 1) {
      out.push_back(bytes[i++]);
      continue;
    }
    if (lead.length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Consume the valid prefix; stop at the first byte that cannot follow.
    std::size_t n = 1;
    while (n < static_cast<std::size_t>(lead.length) && i + n < bytes.size()) {
      const auto c = static_cast<std::uint8_t>(bytes[i + n]);
      const std::uint8_t low = n == 1 ? lead.low : 0x80;
      const std::uint8_t high = n == 1 ? lead.high : 0xBF;
      if (c < low || c > high) break;
      ++n;
    }
    if (n == static_cast<std::size_t>(lead.length)) {
      out.append(bytes.substr(i, n));
    } else {
      out += kReplacement;
    }
    i += n;
  }
  return out;
}

}  // namespace brevane::kit
