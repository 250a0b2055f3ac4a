/*
 * Pins the JSON form of the scan counters: exact text for a mostly empty record, a full round
 * trip, and the handling of wrong or missing input. Exact key order matters in the first test, so
 * it compares the dumped string and not parsed values.
 */
#include "scan/stats.h"

#include <gtest/gtest.h>

namespace brevane::scan {
namespace {

using std::chrono::milliseconds;

TEST(StatsTest, JSONKeepsFieldOrderAndLeavesOutEmptyOptionalFields) {
  Stats s;
  s.Dirs = 3;
  s.Workers = 4;
  s.Paced = milliseconds(2);
  s.Elapsed = milliseconds(1500);
  std::string got = StatsJSON(s).dump();
  // Of the 35 fields, the 13 optional ones are empty and absent, while the other 22 appear even at
  // zero. Durations come out in nanoseconds: 2 ms is 2000000.
  EXPECT_EQ(got,
            R"({"Dirs":3,"Files":0,"Entries":0,"Errors":0,"Mismatches":0,)"
            R"("Changed":0,"Retries":0,"Fallbacks":0,"Spilled":0,)"
            R"("SharedObjects":0,"StagedSpills":0,"CandidateSpillBytes":0,)"
            R"("LargeIncompleteDirs":0,"Excluded":0,"TimedOut":0,"Workers":4,)"
            R"("Paced":2000000,"LargeFiles":0,"LargeFileBytes":0,)"
            R"("IndexSpoolBytes":0,"wumps":{},"Elapsed":1500000000})");
}

TEST(StatsTest, RoundTripsEveryField) {
  Stats s;
  // Every value is non-zero, so no optional field is left out, and the numbers differ, so two
  // fields swapped in reading would show.
  s.Dirs = 1;
  s.Files = 2;
  s.Entries = 3;
  s.Errors = 4;
  s.Mismatches = 5;
  s.Changed = 6;
  s.Retries = 7;
  s.Fallbacks = 8;
  s.Spilled = 9;
  s.SharedObjects = 10;
  s.StagedSpills = 11;
  s.CandidateSpillBytes = 12;
  s.LargeIncompleteDirs = 13;
  s.Excluded = 14;
  s.TimedOut = 15;
  s.Workers = 16;
  s.Paced = milliseconds(17);
  s.Listed = 18;
  s.Copied = 19;
  s.OwnerLookups = 20;
  s.CarriedTimedOut = 21;
  s.WalkTime = milliseconds(22);
  s.ReaddTime = milliseconds(23);
  s.ResolveTime = milliseconds(24);
  s.LargeFiles = 25;
  s.LargeFileBytes = 26;
  s.IndexSpoolBytes = 27;
  s.IndexEncodeTime = milliseconds(28);
  s.IndexBuildTime = milliseconds(29);
  s.Wumps["node_modules"] = bvx::WumpSummary{1, 2, 3, 4, {5, 6}};
  s.Elapsed = milliseconds(30);
  s.Relisted = 31;
  s.RefsPath = "memory";
  s.RowsPath = "split";
  s.ReaddPath = "file";
  nlohmann::ordered_json j = StatsJSON(s);
  // One key per EachField entry; an added field needs a value above and a higher count here.
  EXPECT_EQ(j.size(), 35u);
  EXPECT_EQ(j["wumps"].dump(),
            R"({"node_modules":{"count":1,"attributed":2,"naive":3,)"
            R"("exclusive":4,"top":[5,6]}})");
  // Goes through text into the key-sorting json type, so reading is shown not to depend on key
  // order.
  Result<Stats> back = ParseStats(nlohmann::json::parse(j.dump()));
  ASSERT_TRUE(back) << back.error().message();
  // Comparing the written forms covers every field in the table without listing them again.
  EXPECT_EQ(StatsJSON(*back), j);
  EXPECT_EQ(back->Wumps.at("node_modules").Top,
            (std::vector<bvx::NodeID>{5, 6}));
}

TEST(StatsTest, ParseRejectsWrongTypes) {
  EXPECT_FALSE(ParseStats(nlohmann::json::array()));
  Result<Stats> bad = ParseStats(nlohmann::json::parse(R"({"Dirs":"many"})"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("scan stats: "));
  // The opposite case: a document with a single key is valid.
  Result<Stats> sparse = ParseStats(nlohmann::json::parse(R"({"Errors":2})"));
  ASSERT_TRUE(sparse);
  EXPECT_EQ(sparse->Errors, 2);
}

}  // namespace
}  // namespace brevane::scan
