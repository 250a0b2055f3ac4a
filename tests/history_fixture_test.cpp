// `brevane query fixture --history` and the history views of the server
// over the store it writes, through the real binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "run_engine.h"
#include "scan_fixture.h"

namespace brevane::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Given to the fixture as --now and to the engine as BREVANE_FAKE_NOW, so the stops written and
// the queries that read them back share one clock. The last expected stop, 11:55, lies five
// minutes before it.
constexpr char kFixtureNow[] = "2026-03-01T12:00:00Z";

class HistoryFixtureE2E : public ::testing::Test {
 protected:
  EnvChanges Env() const {
    return {{"BREVANE_HOME", store_},
            {"TZ", "UTC"},
            {"BREVANE_FAKE_NOW", kFixtureNow}};
  }
  // Checks the exit status, then parses stdout with exceptions off: output that is not JSON gives
  // a discarded value here instead of a throw, after the status check has printed what the engine
  // said.
  json Query(const std::vector<std::string>& args, int want = 0) {
    Outcome r = RunEngine(args, Env());
    EXPECT_EQ(r.status, want) << r.err << r.out;
    return json::parse(r.out, nullptr, false);
  }

  TempDir tmp_;
  // Must stay below tmp_, since members are initialized in the order they are declared. The folder
  // is only named here, not created, and Refusals depends on that.
  const std::string store_ = tmp_.path() + "/store";
};

TEST_F(HistoryFixtureE2E, WritesOnceAndServesItsHistory) {
  json doc = Query({"query", "fixture", "--history", "--now", kFixtureNow});
  EXPECT_EQ(doc, (json{{"home", store_},
                       {"root", "/Users/jorvin"},
                       {"schema", "brevane.fixture-history/1"},
                       {"stops",
                        {"2026-02-20T12:00:00Z", "2026-02-26T12:00:00Z",
                         "2026-02-28T10:00:00Z", "2026-03-01T04:00:00Z",
                         "2026-03-01T10:00:00Z", "2026-03-01T11:55:00Z"}}}));

  // The same command with the same clock, so the files from the first run are the only difference;
  // they must make it refuse.
  Outcome again =
      RunEngine({"query", "fixture", "--history", "--now", kFixtureNow}, Env());
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.err,
            "brevane: fixture --history: " + store_ + " is not empty\n");

  json stops = Query({"query", "stops", "--root", "/Users/jorvin"});
  ASSERT_EQ(stops["ok"], true) << stops.dump();
  ASSERT_EQ(stops["stops"].size(), 6u);
  EXPECT_EQ(stops["stops"][5]["now"], true);
  EXPECT_EQ(stops["totals"].size(), 22u);
  // Without --root, the disk view must give the same stops as the single root in this store.
  json disk = Query({"query", "stops", "--disk"});
  ASSERT_EQ(disk["ok"], true) << disk.dump();
  EXPECT_EQ(disk["stops"], stops["stops"]);
}

TEST_F(HistoryFixtureE2E, Refusals) {
  Outcome r = RunEngine({"query", "fixture", "--history"},
                        {{"BREVANE_HOME", std::nullopt}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "brevane: fixture --history: set BREVANE_HOME to an empty scratch "
            "directory\n");
  r = RunEngine({"query", "fixture", "--history", "--now", "March"}, Env());
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.starts_with("brevane: fixture --history: --now: "))
      << r.err;
  // The first element spells out its type because a nested brace list alone gives the loop no
  // element type to deduce.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"query", "fixture", "--now", kFixtureNow},
        {"query", "fixture", "--history", "--root", "/x"},
        {"query", "tree", "--disk"},
        {"query", "status"},
        {"query", "tree", "extra"}}) {
    r = RunEngine(args, Env());
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_TRUE(r.err.find("usage: brevane query") != std::string::npos)
        << r.err;
  }
  // Has to come after the refusals above: it shows that they stopped before even creating the
  // store folder.
  EXPECT_FALSE(fs::exists(store_)) << "nothing written by a refusal";
  // A well-formed query about a folder that was never scanned gives 3, which keeps "no data" apart
  // from the 2 of a usage error.
  r = RunEngine({"query", "stops", "--root", tmp_.path()}, Env());
  EXPECT_EQ(r.status, 3) << r.err;
}

}  // namespace
}  // namespace brevane::e2e
