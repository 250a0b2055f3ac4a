/*
 * Checks the time parser on texts with a known moment, and on texts it must refuse for their
 * format, calendar date, clock or range.
 */
#include "app/records/rfc3339.h"

#include <gtest/gtest.h>

namespace brevane::kit {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(RFC3339Test, Parse) {
  const Time base(seconds(1772359200));  // 2026-03-01T10:00:00Z
  // The last row sits near the upper limit: its offset takes 3600 from 9223286400, the count for
  // midnight UTC that day.
  const struct {
    const char* text;
    Time want;
  } good[] = {
      {"2026-03-01T10:00:00Z", base},
      {"2026-03-01T10:00:00.5Z", base + nanoseconds(500000000)},
      {"2026-03-01T10:00:00.123456789Z", base + nanoseconds(123456789)},
      {"2026-03-01T11:30:00+01:30", base},
      {"2026-03-01T08:00:00-02:00", base},
      {"1970-01-01T00:00:00Z", Time{}},
      {"2262-04-11T00:00:00+01:00", Time(seconds(9223282800))},
  };
  for (const auto& c : good) {
    Result<Time> t = ParseRFC3339(c.text);
    // The value is read on the next line, so a failed parse must end the test here.
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(*t, c.want) << c.text;
  }
  // The last two rows miss the range by less than 13 minutes: it opens at 00:12:43 on 1677-09-21
  // and closes at 23:47:16 on 2262-04-11.
  for (const char* bad : {
           "",
           "2026-03-01",
           "2026-03-01T10:00:00",
           "2026-03-01 10:00:00Z",
           "2026-03-01t10:00:00Z",
           "2026-02-30T10:00:00Z",
           "2026-03-01T24:00:00Z",
           "2026-03-01T10:60:00Z",
           "2026-03-01T10:00:60Z",
           "2026-03-01T10:00:00.Z",
           "2026-03-01T10:00:00.1234567890Z",
           "2026-03-01T10:00:00+0100",
           "2026-03-01T10:00:00Zjunk",
           "26-03-01T10:00:00Z",
           // Outside the years a nanosecond count holds (1678 to 2261).
           "9999-12-31T23:59:59Z",
           "0001-01-01T00:00:00Z",
           "1677-09-21T00:00:00Z",
           "2262-04-12T00:00:00Z",
       }) {
    EXPECT_FALSE(ParseRFC3339(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace brevane::kit
