/*
 * Reads booleans, integers and floating-point numbers from text and writes doubles back in a short
 * form. Signed parsing strips the sign and hands the rest to the unsigned parser at full width,
 * then applies its own limit. Malformed text and values that do not fit give two different errors,
 * and malformed text wins where an integer is both.
 */
#include "cli/numbers.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace brevane::cli {
namespace {

std::unexpected<Error> ParseError() { return Fail("parse error"); }
std::unexpected<Error> RangeError() { return Fail("value out of range"); }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than every base in use, so the test against the base also refuses characters that are
  // no digit.
  return 99;
}

// Underscores may only separate digits (or follow a base prefix).
bool UnderscoresOK(std::string_view s) {
  // Other characters count as digits here, since ParseUint refuses bad ones later. A prefix sets
  // prev to '0', which is why "0x_1" passes while "_1", "1__2" and "1_" fail.
  char prev = '^';  // '^' start, '0' digit or prefix letter, '_'
  std::size_t i = 0;
  if (s.size() >= 2 && s[0] == '0') {
    char p = static_cast<char>(s[1] | 0x20);
    if (p == 'x' || p == 'o' || p == 'b') {
      prev = '0';
      i = 2;
    }
  }
  bool saw_underscore = false;
  for (; i < s.size(); ++i) {
    if (s[i] == '_') {
      if (prev != '0') return false;
      saw_underscore = true;
      prev = '_';
    } else {
      prev = '0';
    }
  }
  return !saw_underscore || prev != '_';
}

}  // namespace

Result<bool> ParseBool(std::string_view s) {
  static constexpr std::array<std::string_view, 6> kTrue = {
      "1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse = {
      "0", "f", "F", "FALSE", "false", "False"};
  for (auto t : kTrue) {
    if (s == t) return true;
  }
  for (auto f : kFalse) {
    if (s == f) return false;
  }
  return ParseError();
}

Result<std::uint64_t> ParseUint(std::string_view s, int bits) {
  if (s.empty()) return ParseError();
  if (!UnderscoresOK(s)) return ParseError();
  int base = 10;
  std::string_view digits = s;
  // A lone "0" stays decimal. With more characters a leading 0 means octal unless a prefix letter
  // follows, so "010" is 8 and "08" is a parse error.
  if (s[0] == '0' && s.size() >= 2) {
    // Setting bit 0x20 folds 'X', 'O' and 'B' to lower case and leaves the digits as they are.
    switch (s[1] | 0x20) {
      case 'x':
        base = 16, digits.remove_prefix(2);
        break;
      case 'o':
        base = 8, digits.remove_prefix(2);
        break;
      case 'b':
        base = 2, digits.remove_prefix(2);
        break;
      default:
        base = 8, digits.remove_prefix(1);
        break;
    }
  }
  const std::uint64_t max =
      bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  std::uint64_t v = 0;
  bool any = false;
  bool overflow = false;
  for (char c : digits) {
    if (c == '_') continue;
    int d = DigitValue(c);
    if (d >= base) return ParseError();
    any = true;
    // Scanning goes on after an overflow so that a bad character further on still gives a parse
    // error.
    if (overflow) continue;
    const auto ub = static_cast<std::uint64_t>(base);
    const auto ud = static_cast<std::uint64_t>(d);
    // Tested before multiplying, so v cannot wrap. With 8 bits, "256" arrives here with v = 25 and
    // (255 - 6) / 10 = 24, an overflow; for "255" the bound is 25 and it passes.
    if (v > (max - ud) / ub) {
      overflow = true;
      continue;
    }
    v = v * ub + ud;
  }
  // A bare prefix such as "0x" has no digits and ends here.
  if (!any) return ParseError();
  if (overflow) return RangeError();
  return v;
}

Result<std::int64_t> ParseInt(std::string_view s, int bits) {
  if (s.empty()) return ParseError();
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // A second sign, as in "+-1", fails inside ParseUint because '-' is no digit.
  Result<std::uint64_t> u = ParseUint(s, 64);
  if (!u) return std::unexpected(u.error());
  // The negative side reaches one further: with 8 bits the limit is 128, so "-128" fits and "128"
  // does not.
  const std::uint64_t limit = std::uint64_t{1} << (bits - 1);
  if (!negative && *u >= limit) return RangeError();
  if (negative && *u > limit) return RangeError();
  // Negating while unsigned avoids signed overflow for the lowest value, whose magnitude has no
  // positive int64_t.
  if (negative) return static_cast<std::int64_t>(0 - *u);
  return static_cast<std::int64_t>(*u);
}

Result<double> ParseFloat(std::string_view s) {
  std::string_view body = s;
  if (body.starts_with('+')) body.remove_prefix(1);
  // from_chars takes a minus sign itself but no plus sign; "+-1" is no
  // number.
  if (s.starts_with('+') && body.starts_with('-')) return ParseError();
  if (body.empty()) return ParseError();
  double v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v,
                                   std::chars_format::general);
  if (ec == std::errc::result_out_of_range) return RangeError();
  // from_chars stops at the first character it cannot use, so "1.5x" is caught only by comparing
  // end.
  if (ec != std::errc() || end != body.data() + body.size()) {
    return ParseError();
  }
  return v;
}

std::string FormatFloat(double f) {
  char buf[64];
  // Shortest digits in scientific form tell the decimal exponent.
  auto sci =
      std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(sci.ptr - buf));
  std::size_t e = text.find('e');
  if (e == std::string_view::npos) return std::string(text);  // inf, nan
  int exp = std::atoi(std::string(text.substr(e + 1)).c_str());
  // Exponents -4 to 5 are written out: 100000 stays "100000", while 1000000 becomes "1e+06" and
  // 0.00001 becomes "1e-05".
  if (exp < -4 || exp >= 6) return std::string(text);
  // This overwrites buf, so text must not be read from here on.
  auto fixed =
      std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  return std::string(buf, fixed.ptr);
}

}  // namespace brevane::cli
