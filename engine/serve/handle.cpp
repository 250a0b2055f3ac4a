/*
 * Converts node handles to and from text, accepting only two 32-bit decimals joined by one colon.
 */
#include "serve/handle.h"

#include <fmt/format.h>

#include <charconv>

namespace brevane::serve {
namespace {

std::optional<std::uint32_t> Decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // "4294967296" passes the digit check but does not fit v; from_chars reports that through ec.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string HandleText(std::uint32_t index, bvx::NodeID node) {
  return fmt::format("{}:{}", index, node);
}

std::optional<Handle> ParseHandle(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto index = Decimal(text.substr(0, colon));
  // For "1:2:3" this half is "2:3", whose colon fails the digit check.
  auto node = Decimal(text.substr(colon + 1));
  if (!index || !node) return std::nullopt;
  return Handle{*index, *node};
}

}  // namespace brevane::serve
