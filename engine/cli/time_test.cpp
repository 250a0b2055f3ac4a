/*
 * Checks the RFC 3339 formatter and parser against each other and against fixed texts, then the
 * time and age fields that withTime puts into a JSON document. Expected times mostly come from At,
 * so a parser fault can show up in the formatting tests too.
 */
#include "cli/time.h"

#include <gtest/gtest.h>

#include "cli/json.h"

namespace brevane::cli {
namespace {

using namespace std::chrono_literals;

// A text that doesn't parse marks the test as failed but lets it run on with the epoch as the
// time.
Time At(std::string_view text) {
  Result<Time> t = ParseRFC3339(text);
  EXPECT_TRUE(t) << text << ": " << (t ? "" : t.error().message());
  return t.value_or(Time{});
}

TEST(RFC3339, FormatsWholeSecondsInUTC) {
  Time t = Time(std::chrono::sys_days(std::chrono::year(2025) /
                                      std::chrono::March / 1)) +
           12h + 123ms;
  EXPECT_EQ(FormatRFC3339(t), "2025-03-01T12:00:00Z");
  EXPECT_EQ(FormatRFC3339(Time{}), "1970-01-01T00:00:00Z");
  // A time before the epoch must fall on the previous day, which rounding toward zero would get
  // wrong.
  EXPECT_EQ(FormatRFC3339(Time{} - 1s), "1969-12-31T23:59:59Z");
}

TEST(RFC3339, RecordTimesKeepTheirFractionAndZone) {
  Time t = At("2025-03-01T12:00:00Z");
  EXPECT_EQ(FormatRFC3339Nano(t), "2025-03-01T12:00:00Z");
  EXPECT_EQ(FormatRFC3339Nano(t + 250ms), "2025-03-01T12:00:00.25Z");
  EXPECT_EQ(FormatRFC3339Nano(t + 1ns), "2025-03-01T12:00:00.000000001Z");
  EXPECT_EQ(FormatRFC3339Nano(t, 1h), "2025-03-01T13:00:00+01:00");
  EXPECT_EQ(FormatRFC3339Nano(t, -(5h + 30min)), "2025-03-01T06:30:00-05:30");
}

TEST(RFC3339, ParsesZonesAndFractions) {
  const Time base = At("2025-03-01T12:00:00Z");
  std::chrono::seconds offset{};
  Result<Time> t = ParseRFC3339("2025-03-01T13:00:00.5+01:00", &offset);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, base + 500ms);
  EXPECT_EQ(offset, 1h);
  EXPECT_EQ(At("2025-03-01T06:30:00-05:30"), base);
  // The tenth digit and those after it are dropped, not rounded.
  EXPECT_EQ(At("2025-03-01T12:00:00.1234567891234Z"), base + 123456789ns);
  EXPECT_EQ(At("2024-02-29T00:00:00Z") + 24h, At("2024-03-01T00:00:00Z"));
}

TEST(RFC3339, RejectsMalformedTimes) {
  // Malformed shapes come first, then well-formed texts with a field out of range; the last one
  // has text after a valid zone.
  const std::string_view bad[] = {
      "",
      "yesterday",
      "2025-03-01",
      "2025-03-01 12:00:00Z",
      "2025-03-01T12:00:00",
      "2025-03-01T12:00:00.Z",
      "2025-03-01T12:00:00+0100",
      "2025-13-01T12:00:00Z",
      "2025-02-29T12:00:00Z",
      "2025-03-01T24:00:00Z",
      "2025-03-01T12:60:00Z",
      "2025-03-01T12:00:60Z",
      "2025-03-01T12:00:00+24:00",
      "9999-01-01T00:00:00Z",  // beyond what the clock can hold
      "2025-03-01T12:00:00Zjunk",
  };
  for (std::string_view text : bad) {
    Result<Time> t = ParseRFC3339(text);
    EXPECT_FALSE(t) << text;
    if (!t) {
      EXPECT_TRUE(t.error().message().starts_with("parsing time \""));
    }
  }
}

TEST(WithTime, AgeIsWholeSecondsTowardZero) {
  const Time now = At("2025-03-01T12:00:00Z");
  nlohmann::json doc = nlohmann::json::object();
  withTime(doc, "scanned", now - 1500ms, now);
  // The text rounds down while the age rounds toward zero: 1.5 s before noon is 11:59:58.5, shown
  // as 11:59:58 with age 1. A time in the future gets a negative age, -1.5 becoming -1.
  EXPECT_EQ(doc["scanned"], "2025-03-01T11:59:58Z");
  EXPECT_EQ(doc["scanned_age_s"], 1);
  withTime(doc, "next", now + 1500ms, now);
  EXPECT_EQ(doc["next_age_s"], -1);
  EXPECT_EQ(doc["next"], "2025-03-01T12:00:01Z");
}

}  // namespace
}  // namespace brevane::cli
