/*
 * Converts between byte counts and history budget tags. tag looks for a fixed choice and otherwise
 * spells out the bytes; bytes parses in integers only, so no rounding creeps in, and refuses bad
 * text through one shared failure.
 */
#include "app/settings/history_budget.h"

#include <fmt/format.h>

#include <algorithm>

namespace brevane::kit::HistoryBudget {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string tag(std::uint64_t bytes) {
  for (const Choice& c : choices) {
    if (c.bytes == bytes) return std::string(c.tag);
  }
  return fmt::format("{}B", bytes);
}

bool isChoice(std::string_view tag) {
  // Compares the text, not the amount: "1000MB" is no choice although "1GB" is.
  return std::any_of(choices.begin(), choices.end(),
                     [&](const Choice& c) { return c.tag == tag; });
}

Result<std::uint64_t> bytes(std::string_view tag) {
  const auto refuse = [&] {
    return Fail(fmt::format(
        "history budget {:?}: not a number of GB, MB or bytes", tag));
  };
  // The unit's power of ten: a fraction has at most that many digits that
  // count; the rest are less than a byte and cut.
  int power = 0;
  std::string_view number;
  // "GB" and "MB" must be tried before "B", which both also end with.
  if (tag.ends_with("GB")) {
    power = 9;
    number = tag.substr(0, tag.size() - 2);
  } else if (tag.ends_with("MB")) {
    power = 6;
    number = tag.substr(0, tag.size() - 2);
  } else if (tag.ends_with("B")) {
    number = tag.substr(0, tag.size() - 1);
  } else {
    return refuse();
  }
  const std::size_t point = number.find('.');
  const std::string_view whole = number.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos
                                        ? std::string_view()
                                        : number.substr(point + 1);
  // One side may be empty, so ".5MB" and "5.GB" pass, but "GB" and ".GB" do not.
  if (whole.empty() && fraction.empty()) return refuse();
  if (point != std::string_view::npos && power == 0) return refuse();
  // This also refuses signs, spaces, exponents and a second point, which would sit in the
  // fraction.
  if (!std::all_of(whole.begin(), whole.end(), IsDigit) ||
      !std::all_of(fraction.begin(), fraction.end(), IsDigit)) {
    return refuse();
  }
  std::uint64_t value = 0;
  // The whole part and the fraction's first `power` digits, read as one
  // number of bytes.
  const auto append = [&](char digit) {
    // False once value passes 64 bits; value is then unusable and the caller must refuse.
    return !__builtin_mul_overflow(value, 10u, &value) &&
           !__builtin_add_overflow(value, static_cast<unsigned>(digit - '0'),
                                   &value);
  };
  for (char c : whole) {
    if (!append(c)) return refuse();
  }
  // Missing digits count as 0. "1.5GB" goes 1, then 15, then eight zeros: 1,500,000,000.
  for (int i = 0; i < power; ++i) {
    const char digit = i < static_cast<int>(fraction.size())
                           ? fraction[static_cast<std::size_t>(i)]
                           : '0';
    if (!append(digit)) return refuse();
  }
  return value;
}

}  // namespace brevane::kit::HistoryBudget
