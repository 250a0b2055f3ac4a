/*
 * Converts byte counts to short binary-unit text and reads typed sizes back to bytes. The signed
 * form reuses the unsigned one on the magnitude. Output is rounded to one decimal, so reading it
 * back need not give the same count.
 */
#include "cli/sizes.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "cli/quote.h"
#include "cli/text.h"

namespace brevane::cli {

std::string human(std::uint64_t bytes) {
  constexpr std::uint64_t kUnit = 1024;
  if (bytes < kUnit) return fmt::format("{} B", bytes);
  std::uint64_t div = kUnit;
  int exp = 0;
  // Each further division by 1024 moves one unit up: 1048576 starts with n = 1024, so div becomes
  // 1048576 and exp 1, giving "1.0 MiB". The largest 64-bit count stops at exp 5, the 'E' of the
  // unit letters.
  for (std::uint64_t n = bytes / kUnit; n >= kUnit; n /= kUnit) {
    div *= kUnit;
    ++exp;
  }
  return fmt::format("{:.1f} {}iB",
                     static_cast<double>(bytes) / static_cast<double>(div),
                     "KMGTPE"[exp]);
}

std::string signedHuman(std::int64_t bytes) {
  if (bytes >= 0) return human(static_cast<std::uint64_t>(bytes));
  // Negate in unsigned arithmetic so INT64_MIN has a magnitude too.
  std::uint64_t magnitude = 0 - static_cast<std::uint64_t>(bytes);
  return "\u2212" + human(magnitude);
}

Result<std::uint64_t> parseSize(std::string_view text) {
  struct Suffix {
    std::string_view text;
    std::uint64_t unit;
  };
  // "B" must come last, because the other suffixes also end in it and the first match wins.
  static constexpr Suffix kSuffixes[] = {
      {"TiB", 1ull << 40},
      {"GiB", 1ull << 30},
      {"MiB", 1ull << 20},
      {"KiB", 1ull << 10},
      {"B", 1},
  };
  std::string_view number = TrimSpace(text);
  std::uint64_t unit = 1;
  for (const Suffix& s : kSuffixes) {
    if (number.ends_with(s.text)) {
      number.remove_suffix(s.text.size());
      number = TrimSpace(number);
      unit = s.unit;
      break;
    }
  }
  // Captures number by reference, so the message shows it as it stands after the suffix is cut,
  // with a '+' still in place.
  auto bad = [&] { return Fail("bad size " + Quote(number)); };
  std::string_view digits = number;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(),
                                   value, std::chars_format::general);
  if (digits.empty() || ec != std::errc() ||
      end != digits.data() + digits.size()) {
    return bad();
  }
  // Infinity and NaN parse as numbers but are no size; neither is anything
  // that would not fit the count.
  double bytes = value * static_cast<double>(unit);
  if (!std::isfinite(value) || value < 0 || !(bytes < 0x1p64)) return bad();
  // The bound was tested first because casting a double that does not fit is undefined. The cast
  // drops the fraction, so "1.9B" is 1.
  return static_cast<std::uint64_t>(bytes);
}

}  // namespace brevane::cli
