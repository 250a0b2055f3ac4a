/*
 * Converts between nanosecond counts and compact text. Formatting peels digits and units off the
 * low end of the magnitude into Reversed, which collects characters backwards and flips them once
 * at the end. Parsing walks the text from the left, taking one number and one unit per round and
 * summing nanoseconds. Both directions keep the sign apart from an unsigned 64-bit magnitude,
 * because the smallest duration has the magnitude 2^63, which a signed value can't hold.
 */
#include "cli/duration.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "cli/quote.h"

namespace brevane::cli {
namespace {

// Text is built from the right, as digits come out of divisions.
class Reversed {
 public:
  void Put(std::string_view s) {
    for (auto it = s.rbegin(); it != s.rend(); ++it) text_ += *it;
  }
  void Put(char c) { text_ += c; }
  // The number's decimal digits (at least one).
  void PutInt(std::uint64_t v) {
    do {
      text_ += static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
  }
  // The lowest prec digits of v as a fraction without trailing zeros
  // (nothing when they are all zero); returns v without those digits.
  std::uint64_t PutFraction(std::uint64_t v, int prec) {
    // Digits count from the first non-zero one on, and the point is written only if a digit was
    // kept. With v = 1500 and prec = 3, two zeros are dropped, 5 and '.' are stored, and 1 is
    // returned, giving "1.5" once reversed.
    bool print = false;
    for (int i = 0; i < prec; ++i) {
      auto digit = v % 10;
      print = print || digit != 0;
      if (print) text_ += static_cast<char>('0' + digit);
      v /= 10;
    }
    if (print) text_ += '.';
    return v;
  }
  std::string Take() {
    std::reverse(text_.begin(), text_.end());
    return std::move(text_);
  }

 private:
  std::string text_;
};

constexpr std::uint64_t kMicrosecond = 1000;
constexpr std::uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr std::uint64_t kSecond = 1000 * kMillisecond;

}  // namespace

std::string FormatDuration(std::chrono::nanoseconds d) {
  const std::int64_t count = d.count();
  const bool negative = count < 0;
  std::uint64_t u = static_cast<std::uint64_t>(count);
  // Unsigned negation is well defined even for the smallest int64, where negating the signed count
  // would overflow.
  if (negative) u = 0 - u;
  Reversed out;
  if (u < kSecond) {
    if (u == 0) return "0s";
    // prec is the number of low digits that belong behind the point in the chosen unit. 345000000
    // picks ms with prec 6; all six digits are zero, so 345 is left and no point appears.
    int prec;
    out.Put('s');
    if (u < kMicrosecond) {
      prec = 0;
      out.Put('n');
    } else if (u < kMillisecond) {
      prec = 3;
      out.Put("\u00b5");
    } else {
      prec = 6;
      out.Put('m');
    }
    u = out.PutFraction(u, prec);
    out.PutInt(u);
  } else {
    out.Put('s');
    // Nine digits are the fraction of a second, and the rest is split by 60. 5400 seconds give 0s
    // and 90 minutes, which give 30m and 1h; hours are not divided further.
    u = out.PutFraction(u, 9);
    out.PutInt(u % 60);
    u /= 60;
    if (u > 0) {
      out.Put('m');
      out.PutInt(u % 60);
      u /= 60;
      if (u > 0) {
        out.Put('h');
        out.PutInt(u);
      }
    }
  }
  if (negative) out.Put('-');
  return out.Take();
}

namespace {

// The magnitude 2^63 is valid only for negative durations, so ParseDuration tests the positive
// side once more at its end.
constexpr std::uint64_t kLimit = 1ull << 63;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Consumes leading digits; nullopt when the number exceeds 2^63.
std::optional<std::uint64_t> LeadingInt(std::string_view& s) {
  std::uint64_t x = 0;
  std::size_t i = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    // Testing before the multiplication keeps x * 10 plus a digit from wrapping. At x =
    // 922337203685477580 this test passes, a further 8 gives exactly 2^63, and a 9 is stopped by
    // the second test.
    if (x > kLimit / 10) return std::nullopt;
    x = x * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (x > kLimit) return std::nullopt;
  }
  s.remove_prefix(i);
  return x;
}

// Consumes the digits after a decimal point; digits beyond what fits are
// dropped, as they are below a nanosecond anyway.
std::uint64_t LeadingFraction(std::string_view& s, double& scale) {
  std::uint64_t x = 0;
  scale = 1;
  bool overflow = false;
  std::size_t i = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    // The loop goes on after an overflow so that the surplus digits are consumed; left in place,
    // they would stand where the unit is expected.
    if (overflow) continue;
    if (x > (kLimit - 1) / 10) {
      overflow = true;
      continue;
    }
    std::uint64_t y = x * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (y > kLimit) {
      overflow = true;
      continue;
    }
    x = y;
    // The scale grows only with digits that were kept, so x / scale stays the fraction: "25" gives
    // 25 and 100.
    scale *= 10;
  }
  s.remove_prefix(i);
  return x;
}

std::optional<std::uint64_t> UnitOf(std::string_view u) {
  if (u == "ns") return 1;
  // The micro sign U+00B5 and the Greek letter mu U+03BC look alike but are different bytes, so
  // both are listed.
  if (u == "us" || u == "\u00b5s" || u == "\u03bcs") return kMicrosecond;
  if (u == "ms") return kMillisecond;
  if (u == "s") return kSecond;
  if (u == "m") return 60 * kSecond;
  if (u == "h") return 3600 * kSecond;
  return std::nullopt;
}

}  // namespace

Result<std::chrono::nanoseconds> ParseDuration(std::string_view text) {
  const std::string_view orig = text;
  auto invalid = [&] { return Fail("invalid duration " + Quote(orig)); };
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) return invalid();
  std::uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || IsDigit(s[0]))) return invalid();
    const std::size_t before = s.size();
    std::optional<std::uint64_t> whole = LeadingInt(s);
    if (!whole) return invalid();
    // LeadingInt returns 0 both for "0" and for no digits, so the consumed length tells them
    // apart. "2.s" and ".5s" each have digits on one side and pass; ".s" has none and fails.
    const bool has_whole = s.size() != before;
    std::uint64_t frac = 0;
    double scale = 1;
    bool has_frac = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      const std::size_t after_dot = s.size();
      frac = LeadingFraction(s, scale);
      has_frac = s.size() != after_dot;
    }
    if (!has_whole && !has_frac) return invalid();
    // The unit runs up to the next digit or point, which lets "1h30m" split without a separator. A
    // space becomes part of the unit and makes it unknown.
    std::size_t i = 0;
    while (i < s.size() && s[i] != '.' && !IsDigit(s[i])) ++i;
    if (i == 0) return Fail("missing unit in duration " + Quote(orig));
    std::string_view unit_text = s.substr(0, i);
    s.remove_prefix(i);
    std::optional<std::uint64_t> unit = UnitOf(unit_text);
    if (!unit) {
      return Fail("unknown unit " + Quote(unit_text) + " in duration " +
                  Quote(orig));
    }
    std::uint64_t v = *whole;
    // Dividing the limit avoids an overflowing product: for hours the largest whole number is
    // 2562047.
    if (v > kLimit / *unit) return invalid();
    v *= *unit;
    if (frac > 0) {
      // For "1.5h" this adds 5 * (3600000000000 / 10) = 1800000000000 to the one whole hour. The
      // cast drops what is left below a nanosecond.
      v += static_cast<std::uint64_t>(static_cast<double>(frac) *
                                      (static_cast<double>(*unit) / scale));
      if (v > kLimit) return invalid();
    }
    total += v;
    if (total > kLimit) return invalid();
  }
  if (negative) {
    return std::chrono::nanoseconds(
        static_cast<std::int64_t>(0 - total));  // -2^63 fits
  }
  // A positive count ends at 2^63 - 1, so "9223372036854775808ns" is valid only with a minus sign.
  if (total > kLimit - 1) return invalid();
  return std::chrono::nanoseconds(static_cast<std::int64_t>(total));
}

}  // namespace brevane::cli
