// Incremental rescans as a user meets them: without an event journal every
// `scan --incremental` says why it ran in full; with one, a rescan lists
// only what the journal names and saves the same sizes a full scan finds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/events.h"
#include "run_engine.h"
#include "scan_fixture.h"
#include "store/root_key.h"

namespace brevane::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class IncrementalTest : public ::testing::Test {
 protected:
  IncrementalTest() {
    store_ = tmp_.path() + "/store";
    events_ = tmp_.path() + "/events";
    home_ = tmp_.path() + "/home";
    fs::create_directories(home_);
    tree_ = MakeTree(tmp_.path(), 6, 4);
    // The journal writer in this process and the engine it runs share the
    // journal folder.
    ::setenv("BREVANE_EVENTS_DIR", events_.c_str(), 1);
  }
  ~IncrementalTest() override { ::unsetenv("BREVANE_EVENTS_DIR"); }

  Outcome Scan(std::vector<std::string> args) const {
    args.insert(args.begin(), "scan");
    return RunEngine(args, {{"BREVANE_HOME", store_},
                            {"HOME", home_},
                            {"BREVANE_EVENTS_DIR", events_}});
  }
  std::uint64_t Device() const {
    struct stat st {};
    if (::lstat(tree_.c_str(), &st) != 0) std::abort();
    return static_cast<std::uint64_t>(st.st_dev);
  }
  void Record(const std::vector<std::string>& folders) const {
    std::vector<bridge::JournalEntry> entries;
    for (const std::string& f : folders) entries.push_back({f, 0});
    ASSERT_TRUE(bridge::AppendEvents(Device(), entries));
  }
  // The scan-run history of the tree, one record a line.
  std::vector<nlohmann::json> Runs() const {
    std::ifstream in(store_ + "/history/" + store::RootKey(tree_) + ".jsonl");
    std::vector<nlohmann::json> out;
    for (std::string line; std::getline(in, line);) {
      out.push_back(nlohmann::json::parse(line));
    }
    return out;
  }
  // The root's allocated bytes, files and folders as the JSON result says.
  static nlohmann::json Totals(const Outcome& r) {
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    return {doc["tree"]["alloc"],  doc["tree"]["logical"],
            doc["tree"]["naive"],  doc["tree"]["exclusive"],
            doc["stats"]["Files"], doc["stats"]["Dirs"]};
  }

  TempDir tmp_;
  std::string store_;
  std::string events_;
  std::string home_;
  std::string tree_;
};

TEST_F(IncrementalTest, WithoutJournalRunsFullAndSaysWhy) {
  ASSERT_EQ(Scan({tree_}).status, 0);
  Outcome r = Scan({"--incremental", tree_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("brevane: incremental scan of " + tree_ +
                               ": full scan instead: the previous index has "
                               "no .bvi sidecar"));
  const std::vector<nlohmann::json> runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1]["mode"], "full");
  EXPECT_THAT(runs[1]["full_reason"].get<std::string>(),
              HasSubstr("the previous index has no .bvi sidecar"));
}

TEST_F(IncrementalTest, JournalledChangesGiveTheSizesOfAFullScan) {
  ASSERT_TRUE(bridge::StartJournal(Device()));
  ASSERT_EQ(Scan({tree_}).status, 0);

  WriteFile(fs::path(tree_) / "d1" / "new", 70000);
  fs::create_directories(fs::path(tree_) / "d2" / "sub");
  WriteFile(fs::path(tree_) / "d2" / "sub" / "x", 5000);
  fs::remove(fs::path(tree_) / "d3" / "f0");
  Record({tree_ + "/d1", tree_ + "/d2", tree_ + "/d3"});

  Outcome inc = Scan({"--incremental", "--json", tree_});
  ASSERT_EQ(inc.status, 0) << inc.err;
  EXPECT_THAT(inc.err, ::testing::Not(HasSubstr("full scan instead")));
  Outcome full = Scan({"--json", "--no-save", tree_});
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_EQ(Totals(inc), Totals(full));
  const std::vector<nlohmann::json> runs = Runs();
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[1]["mode"], "incremental");
}

TEST_F(IncrementalTest, RestartedJournalMeansAFullScan) {
  ASSERT_TRUE(bridge::StartJournal(Device()));
  ASSERT_EQ(Scan({tree_}).status, 0);
  ASSERT_TRUE(bridge::StartJournal(Device()));  // recording began afresh
  Outcome r = Scan({"--incremental", tree_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("full scan instead: the event recorder began "
                               "a new history since the previous index"));
}

}  // namespace
}  // namespace brevane::e2e
