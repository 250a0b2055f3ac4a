/*
 * Writes numbers and lists as plain text and reads numbers back strictly. Rectangles and number
 * lists are built from the single-number writer, so a value looks the same in each. The two
 * readers share one approach: settle the sign by hand, let from_chars parse, then demand that it
 * used up the whole text.
 */
#include "app/format/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace brevane::kit::NumberText {
namespace {

// Whole values below 2^53 are written out in full ("100000.0"); others in
// the shortest form the standard library gives, exponent included.
constexpr double kWholeOutright = 9007199254740992.0;

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u{%x}",
                        static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += code;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string of(double value) {
  // Answered first, since these texts hold neither "." nor "e" and would otherwise end in ".0".
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  const bool outright =
      value == std::trunc(value) && std::fabs(value) < kWholeOutright;
  // Without the fixed format, the shortest form of 100000 would be "1e+05".
  const std::to_chars_result r =
      outright ? std::to_chars(buffer, buffer + sizeof buffer, value,
                               std::chars_format::fixed)
               : std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, r.ptr);
  // "30" gains its fraction here; "1e+16" has an exponent and stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string rect(double x, double y, double width, double height) {
  return "(" + of(x) + ", " + of(y) + ", " + of(width) + ", " + of(height) +
         ")";
}

std::string list(const std::vector<double>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += of(values[i]);
  }
  return out + "]";
}

std::string list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += Quoted(texts[i]);
  }
  return out + "]";
}

std::optional<double> read(std::string_view text) {
  // from_chars takes no "+", and a "+" must be followed by the number.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // With the plus gone, "+-2" would otherwise read as -2.
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // A value out of double's range is refused rather than rounded.
  if (ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::optional<long long> readWhole(std::string_view text) {
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  if (plus && text.starts_with('-')) return std::nullopt;
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  // Refuses a lone "-" and a doubled sign such as "--5" before parsing.
  if (digits.empty() || digits.front() < '0' || digits.front() > '9')
    return std::nullopt;
  long long value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // "2.5" stops at the point and "1e3" at the letter, so both leave characters unread and are
  // refused.
  if (ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

}  // namespace brevane::kit::NumberText
