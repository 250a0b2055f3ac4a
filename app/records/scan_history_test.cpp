/*
 * Checks that a scan record decodes, that incomplete or mistyped ones are refused, and that the
 * latest run and the ETA table are chosen by the right rules. History wraps the parts under test
 * in an otherwise complete record, so a test spells out only what it varies.
 */
#include "app/records/scan_history.h"

#include <gtest/gtest.h>

namespace brevane::kit {
namespace {

// The decoder does not read "workers", so this run also shows that an extra key does no harm; the
// optional keys are missing on purpose of the checks for absent values.
constexpr const char* kRun =
    R"({"mode":"full","start":"2026-03-01T10:00:00Z","duration_s":60,
        "duration_h":"1 min","outcome":"done","workers":4})";

// Both arguments are pasted in as JSON text and must be valid by themselves, or the parse throws
// before any decoding.
Json History(const char* last,
             const char* eta = R"({"full":null,"incremental":null})") {
  return Json::parse(std::string(R"({"root":"/r","last":)") + last +
                     R"(,"typical":{"full":null,"incremental":null},"eta":)" +
                     eta + "}");
}

TEST(ScanHistoryTest, Decode) {
  Result<ScanHistory> h = DecodeAs<ScanHistory>(History(
      (std::string(R"({"full":)") + kRun + R"(,"incremental":null})").c_str(),
      R"({"full":{"none":{"seconds":60,"text":"about a minute",
                          "source":"history","runs":2},
                  "10":null},"incremental":null})"));
  ASSERT_TRUE(h.has_value()) << h.error().message();
  ASSERT_TRUE(h->last.full);
  EXPECT_FALSE(h->last.full->startedBy);
  EXPECT_FALSE(h->last.full->timedOutDirs);
  EXPECT_FALSE(h->last.incremental);
  ASSERT_TRUE(h->eta.full);
  EXPECT_EQ(h->eta.full->size(), 1u) << "a null level is left out";
  EXPECT_EQ(h->eta.full->at("none").runs, 2);
  // The incremental table is null here, so asking for it falls back to the full one.
  EXPECT_EQ(h->etaFor(true), h->eta.full);
  EXPECT_EQ(h->etaFor(false), h->eta.full);

  // The root in a name's object form keeps its repaired text.
  Json object = History(R"({"full":null,"incremental":null})");
  // The Base64 stands for the bytes 2F 72 FF: "/r" and one ill-formed byte, which becomes a single
  // replacement mark.
  object["root"] = Json{{"b64", "L3L/"}};
  EXPECT_EQ(DecodeAs<ScanHistory>(object)->root, "/r\uFFFD");
}

TEST(ScanHistoryTest, Errors) {
  // The start "t" is no time, but decoding keeps it as text, so the missing duration_h is what
  // fails; in the next text it is the quoted number.
  const std::string noDurationH = R"({"full":{"mode":"full","start":"t",
      "duration_s":1,"outcome":"done"}})";
  const std::string textDuration = R"({"full":{"mode":"full","start":"t",
      "duration_s":"1","duration_h":"1 s","outcome":"done"}})";
  for (const std::string& last :
       {std::string("null"), noDurationH, textDuration}) {
    EXPECT_FALSE(DecodeAs<ScanHistory>(History(last.c_str())).has_value())
        << last;
  }
  // The estimate has no source, and one bad level fails the whole record.
  EXPECT_FALSE(
      DecodeAs<ScanHistory>(
          History(R"({})", R"({"full":{"none":{"seconds":1,"text":"x"}}})"))
          .has_value());
  Json missing = History(R"({})");
  // Either mode inside "last" may be null, yet the key itself must be there.
  missing.erase("last");
  EXPECT_FALSE(DecodeAs<ScanHistory>(missing).has_value());
}

TEST(ScanHistoryTest, Latest) {
  const auto run = [](const char* mode, const char* start) {
    return ScanHistory::Run{.mode = mode, .start = start, .outcome = "done"};
  };
  // The rows cover a missing side, a tie, a lead of one millisecond, an offset that makes the
  // later-looking text the older moment, and starts that do not parse.
  const struct {
    std::optional<ScanHistory::Run> full, incremental;
    const char* want;  // mode of the latest run, "" for none
  } cases[] = {
      {std::nullopt, std::nullopt, ""},
      {run("full", "2026-03-01T10:00:00Z"), std::nullopt, "full"},
      {std::nullopt, run("incremental", "garbage"), "incremental"},
      {run("full", "2026-03-01T10:00:00Z"),
       run("incremental", "2026-03-01T10:00:00Z"), "full"},
      {run("full", "2026-03-01T10:00:00Z"),
       run("incremental", "2026-03-01T10:00:00.001Z"), "incremental"},
      {run("full", "2026-03-01T10:00:00Z"),
       run("incremental", "2026-03-01T11:00:00+02:00"), "full"},
      {run("full", "garbage"), run("incremental", "garbage"), "full"},
      {run("full", "2020-01-01T00:00:00Z"), run("incremental", "garbage"),
       "full"},
  };
  for (const auto& c : cases) {
    ScanHistory h;
    h.last = {c.full, c.incremental};
    const auto latest = h.latest();
    EXPECT_EQ(latest ? latest->mode : "", c.want);
  }
  ScanHistory h;
  // The table is present but has no levels: the incremental request must return it, and the full
  // request must not borrow it.
  h.eta.incremental = ScanHistory::ETATable{};
  EXPECT_EQ(h.etaFor(false), std::nullopt);
  EXPECT_TRUE(h.etaFor(true));
}

}  // namespace
}  // namespace brevane::kit
