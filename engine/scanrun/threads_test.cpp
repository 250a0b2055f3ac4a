// A scan whose threads cannot start fails cleanly: an error value (never
// an abort), its run in the history, and the previous index left in force.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "covering/test_store.h"
#include "scanrun/run.h"
#include "store/root_key.h"
#include "store/store.h"
#include "threads/start.h"

namespace brevane::scanrun {
namespace {

namespace fs = std::filesystem;

class ScanThreads : public covering::testing::StoreFixture {
 protected:
  ScanThreads() {
    for (int d = 0; d < 3; ++d) {
      const fs::path dir = fs::path(tree_) / ("d" + std::to_string(d));
      fs::create_directories(dir);
      std::ofstream(dir / "f") << "data";
    }
  }
  ~ScanThreads() override { threads::SetStartHook(nullptr); }

  Status Scan(int workers = Options{}.workers) {
    Options opt;
    opt.json = true;
    opt.workers = workers;
    return scanRoot(opt, tree_);
  }
  std::vector<std::string> Generations() {
    std::vector<std::string> out;
    store::Store st{indexDir()};
    if (auto listed = st.List()) {
      for (const store::Entry& e : *listed) out.push_back(e.Path);
    }
    return out;
  }
  std::vector<std::string> History() {
    std::ifstream in(home_ + "/history/" + store::RootKey(tree_) + ".jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  const std::string tree_ = fs::canonical(dir_.path()).string() + "/tree";
};

TEST_F(ScanThreads, AThreadThatCannotStartFailsTheScanCleanly) {
  for (const char* name :
       {"signal catcher", "watchdog", "lister", "heartbeat"}) {
    SCOPED_TRACE(name);
    threads::SetStartHook(nullptr);
    ASSERT_TRUE(Scan());
    const std::vector<std::string> before = Generations();
    const std::size_t runs = History().size();

    threads::SetStartHook(
        [name](std::string_view what) { return what == name ? EAGAIN : 0; });
    Status st = Scan();
    threads::SetStartHook(nullptr);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().message().find(std::string("start ") + name +
                                        ": resource temporarily unavailable"),
              std::string::npos)
        << st.error().message();
    EXPECT_EQ(Generations(), before);  // nothing published, nothing pruned
    const std::vector<std::string> lines = History();
    ASSERT_EQ(lines.size(), runs + 1);
    EXPECT_NE(lines.back().find("\"outcome\":\"error\""), std::string::npos)
        << lines.back();
  }
}

// Workers that do not start leave fewer workers, not lost folders.
TEST_F(ScanThreads, AWalkRunsWithTheWorkersThatStarted) {
  auto listers = std::make_shared<std::atomic<int>>(0);
  threads::SetStartHook([listers](std::string_view what) {
    return what == "lister" && ++*listers > 1 ? EAGAIN : 0;
  });
  ASSERT_TRUE(Scan(4));
  ASSERT_EQ(Generations().size(), 1u);
}

// The growth summary's thread waits for the index it summarises: refused,
// the summary is made in line once the index is in the store.
TEST_F(ScanThreads, AGrowthSummaryThatCannotStartIsMadeInLine) {
  threads::SetStartHook([](std::string_view what) {
    return what == "growth summary" ? EAGAIN : 0;
  });
  ASSERT_TRUE(Scan());
  ASSERT_EQ(Generations().size(), 1u);
  int summaries = 0;
  for (const auto& e : fs::recursive_directory_iterator(home_ + "/growth")) {
    if (e.path().extension() == ".bvg") ++summaries;
  }
  EXPECT_EQ(summaries, 1);
}

}  // namespace
}  // namespace brevane::scanrun
