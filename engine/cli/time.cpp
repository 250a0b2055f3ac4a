/*
 * Converts between nanosecond time points and RFC 3339 text. Both formatters go through one helper
 * that shifts the time by the zone offset and prints date and clock; the zone itself is appended
 * afterwards. The parser goes the other way: it reads fixed columns, then the fraction and the
 * zone, checks the ranges and subtracts the offset to get back to UTC. Its errors quote the text
 * that was given.
 */
#include "cli/time.h"

#include <fmt/format.h>

#include <cstdint>
#include <ctime>

#include "cli/quote.h"

namespace brevane::cli {
namespace {

using std::chrono::days;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Date and time of day of a time point shifted by the offset.
std::string FormatWithoutZone(Time t, seconds offset, bool fraction) {
  const Time local = t + offset;
  // Rounding down rather than toward zero keeps times before 1970 right: one second before the
  // epoch lies on day -1 at 23:59:59, so the time since midnight is never negative.
  const auto day = std::chrono::floor<days>(local);
  const std::chrono::year_month_day ymd{day};
  const nanoseconds since_midnight = local - day;
  const std::chrono::hh_mm_ss<nanoseconds> hms{since_midnight};
  std::string out = fmt::format(
      "{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", static_cast<int>(ymd.year()),
      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
      hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  if (fraction && hms.subseconds().count() != 0) {
    std::string digits = fmt::format("{:09d}", hms.subseconds().count());
    // The fraction isn't zero here, so a digit to keep is found: 250 ms prints as "250000000" and
    // is cut to "25".
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
  }
  return out;
}

std::string Zone(seconds offset) {
  if (offset.count() == 0) return "Z";
  std::int64_t minutes = offset.count() / 60;
  char sign = minutes < 0 ? '-' : '+';
  // The sign is taken first so that division and remainder work on a positive number: -19800 s is
  // -330 minutes, printed as "-05:30".
  if (minutes < 0) minutes = -minutes;
  return fmt::format("{}{:02d}:{:02d}", sign, minutes / 60, minutes % 60);
}

}  // namespace

Time RealNow() {
  return std::chrono::time_point_cast<nanoseconds>(
      std::chrono::system_clock::now());
}

// The fraction is cut off, not rounded, so the text is never later than t.
std::string FormatRFC3339(Time t) {
  return FormatWithoutZone(t, seconds(0), false) + "Z";
}

std::string FormatRFC3339Nano(Time t, seconds offset) {
  return FormatWithoutZone(t, offset, true) + Zone(offset);
}

// The offset is asked for at t itself, since daylight saving can make it differ from today's.
seconds LocalOffset(Time t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(t));
  std::tm tm{};
  if (localtime_r(&secs, &tm) == nullptr) return seconds(0);
  return seconds(tm.tm_gmtoff);
}

namespace {

// Reads exactly n digits at pos; -1 when they are not all digits.
int Digits(std::string_view s, std::size_t pos, std::size_t n) {
  // Text that is too short gives -1 here, which lets ParseRFC3339 read its columns before it has
  // checked the length.
  if (pos + n > s.size()) return -1;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

Result<Time> ParseRFC3339(std::string_view text, seconds* offset) {
  auto fail = [&](std::string_view why) {
    return Fail(fmt::format("parsing time {}: {}", Quote(text), why));
  };
  constexpr std::string_view kShape =
      "want YYYY-MM-DDThh:mm:ss[.fraction] and Z or +hh:mm";
  const std::string_view s = text;
  const int year = Digits(s, 0, 4);
  const int month = Digits(s, 5, 2);
  const int day = Digits(s, 8, 2);
  const int hour = Digits(s, 11, 2);
  const int minute = Digits(s, 14, 2);
  const int second = Digits(s, 17, 2);
  // The length test must come first, as it keeps the indexing after it in bounds: 19 characters of
  // date and time and at least one for the zone.
  if (s.size() < 20 || year < 0 || s[4] != '-' || month < 0 || s[7] != '-' ||
      day < 0 || s[10] != 'T' || hour < 0 || s[13] != ':' || minute < 0 ||
      s[16] != ':' || second < 0) {
    return fail(kShape);
  }
  std::size_t pos = 19;
  std::int64_t nanos = 0;
  if (s[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    int scale_digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits after the ninth are passed over without being counted. Shorter fractions are padded
      // below: ".5" becomes 5, then 500000000.
      if (scale_digits < 9) {
        nanos = nanos * 10 + (s[pos] - '0');
        ++scale_digits;
      }
      ++pos;
    }
    if (pos == start) return fail(kShape);
    for (; scale_digits < 9; ++scale_digits) nanos *= 10;
  }
  const std::string_view zone = s.substr(pos);
  std::int64_t zone_seconds = 0;
  if (zone == "Z") {
    zone_seconds = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') &&
             zone[3] == ':') {
    const int zh = Digits(zone, 1, 2);
    const int zm = Digits(zone, 4, 2);
    if (zh < 0 || zm < 0) return fail(kShape);
    if (zh > 23 || zm > 59) return fail("time zone offset out of range");
    zone_seconds = (zh * 60 + zm) * 60;
    if (zone[0] == '-') zone_seconds = -zone_seconds;
  } else {
    return fail(kShape);
  }
  const std::chrono::year_month_day ymd{
      std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
      std::chrono::day(static_cast<unsigned>(day))};
  // The month is tested on its own first, so that a failing ok() can be blamed on the day, as with
  // February 29 in 2025.
  if (month < 1 || month > 12) return fail("month out of range");
  if (!ymd.ok()) return fail("day out of range");
  if (hour > 23) return fail("hour out of range");
  if (minute > 59) return fail("minute out of range");
  if (second > 59) return fail("second out of range");
  // Nanoseconds since 1970 in 64 bits reach about 292 years either way.
  constexpr std::int64_t kMaxDays = 106750;
  // The range is checked in days, before the conversion to nanoseconds, which would overflow for a
  // year like 9999.
  const std::int64_t days_since_epoch =
      std::chrono::sys_days(ymd).time_since_epoch().count();
  if (days_since_epoch > kMaxDays || days_since_epoch < -kMaxDays) {
    return fail("year out of range");
  }
  const Time local = Time(std::chrono::sys_days(ymd)) +
                     std::chrono::hours(hour) + std::chrono::minutes(minute) +
                     seconds(second) + nanoseconds(nanos);
  // Stored only once every check has passed; after a failure the caller's value is unchanged.
  if (offset != nullptr) *offset = seconds(zone_seconds);
  return local - seconds(zone_seconds);
}

}  // namespace brevane::cli
