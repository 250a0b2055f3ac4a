/*
 * Reads a time from left to right through one shared position, then joins date, clock, fraction
 * and zone offset into nanoseconds since 1970. A part that does not fit ends the parse with the
 * same error, which quotes the whole text.
 */
#include "app/records/rfc3339.h"

#include <cstdint>

namespace brevane::kit {
namespace {

// Reads exactly n digits at text[pos...]; advances pos.
bool Digits(std::string_view text, std::size_t& pos, int n, int& out) {
  // On failure pos stays put, though out may already hold some digits.
  if (pos + static_cast<std::size_t>(n) > text.size()) return false;
  out = 0;
  for (int i = 0; i < n; ++i) {
    const char c = text[pos + static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += static_cast<std::size_t>(n);
  return true;
}

// Steps over c if it comes next; otherwise pos is unchanged, so the caller can try another
// character.
bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

Result<Time> ParseRFC3339(std::string_view text) {
  using namespace std::chrono;
  const auto bad = [&] { return Fail("bad time " + std::string(text)); };
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(text, pos, 4, year) || !Expect(text, pos, '-') ||
      !Digits(text, pos, 2, month) || !Expect(text, pos, '-') ||
      !Digits(text, pos, 2, day) || !Expect(text, pos, 'T') ||
      !Digits(text, pos, 2, hour) || !Expect(text, pos, ':') ||
      !Digits(text, pos, 2, minute) || !Expect(text, pos, ':') ||
      !Digits(text, pos, 2, second)) {
    return bad();
  }
  const year_month_day date{std::chrono::year(year),
                            std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // Two digits can still spell month 13 or February 30, which ok() refuses.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return bad();

  std::int64_t fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Refusing a tenth digit keeps the fraction below one second in nanoseconds.
      if (++digits > 9) return bad();
      fraction = fraction * 10 + (text[pos] - '0');
      ++pos;
    }
    if (digits == 0) return bad();
    // Scales to nanoseconds: ".25" is read as 25 and multiplied by ten seven times, giving
    // 250000000.
    for (int i = digits; i < 9; ++i) fraction *= 10;
  }

  int offset = 0;
  if (Expect(text, pos, 'Z')) {
    offset = 0;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int oh = 0, om = 0;
    if (!Digits(text, pos, 2, oh) || !Expect(text, pos, ':') ||
        !Digits(text, pos, 2, om) || oh > 23 || om > 59) {
      return bad();
    }
    // The sign covers hours and minutes alike. The offset is later subtracted, so 11:30 at +01:30
    // (90 minutes) becomes 10:00 UTC.
    offset = sign * (oh * 60 + om);
  } else {
    return bad();
  }
  if (pos != text.size()) return bad();

  // Whole seconds first: their count cannot overflow, while a date beyond
  // the years a nanosecond count holds (1678 to 2261) would overflow on
  // conversion, so such a date is refused.
  const sys_seconds whole = sys_days(date) + hours(hour) + minutes(minute) +
                            seconds(second) - minutes(offset);
  // The second kept free at each end leaves room for the fraction, which is added after the range
  // check.
  constexpr sys_seconds kFirst = ceil<seconds>(Time::min()) + seconds(1);
  constexpr sys_seconds kLast = floor<seconds>(Time::max()) - seconds(1);
  if (whole < kFirst || whole > kLast) return bad();
  return Time(whole) + nanoseconds(fraction);
}

}  // namespace brevane::kit
