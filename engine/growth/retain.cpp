#include <algorithm>
#include <ctime>
#include <functional>
#include <set>
#include <utility>

#include "growth/store.h"

namespace brevane::growth {

namespace {

using std::chrono::floor;
using std::chrono::hours;
using std::chrono::seconds;

// The tiers of the retention rule; a bucket is (tier, number), so buckets
// of different tiers never collide.
enum Tier { kHour = 1, kDay = 2, kWeek = 3 };

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

seconds LocalOffset(Time t) {
  const std::time_t secs = floor<seconds>(t).time_since_epoch().count();
  std::tm tm{};
  if (localtime_r(&secs, &tm) == nullptr) return seconds(0);
  return seconds(tm.tm_gmtoff);
}

std::vector<Time> Retain(std::vector<Time> times, Time now,
                         const ZoneOffset& zone) {
  std::ranges::sort(times, std::greater<>());
  std::set<std::pair<int, std::int64_t>> seen;
  std::vector<Time> kept;
  for (Time t : times) {
    const auto age = now - t;
    const std::int64_t unix_secs = floor<seconds>(t).time_since_epoch().count();
    // Days since 1970-01-01 on the zone's calendar.
    const std::int64_t day = FloorDiv(unix_secs + zone(t).count(), 86400);
    std::pair<int, std::int64_t> bucket;
    if (age < hours(6)) {
      kept.push_back(t);
      continue;
    } else if (age < hours(48)) {
      bucket = {kHour, FloorDiv(unix_secs, 3600)};
    } else if (age < hours(24 * 30)) {
      bucket = {kDay, day};
    } else {
      // ISO weeks run Monday to Sunday; 1970-01-01 was a Thursday, so
      // weeks counted from Monday 1969-12-29 number them one to one.
      bucket = {kWeek, FloorDiv(day + 3, 7)};
    }
    if (seen.insert(bucket).second) kept.push_back(t);
  }
  return kept;
}

}  // namespace brevane::growth
