#include "scan/combine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/temp_tree_for_test.h"

namespace brevane::scan {
namespace {

constexpr std::uint64_t kCombineDev = 7;

// Records view their names: keep every name alive for the whole test run.
bridge::Record folder(const std::string& name, std::uint64_t id) {
  static std::deque<std::string> names;
  const std::string& kept = names.emplace_back(name);
  bridge::Record r;
  r.Name = {reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()};
  r.Kind = bridge::kKindDir;
  r.FileID = id;
  r.Alloc = 4096;
  r.LinkCount = 2;
  r.Valid = bridge::kValidIdentity | bridge::kValidAlloc |
            bridge::kValidLogical | bridge::kValidLinkCount;
  return r;
}

// A gate the aggregation stops at (through the progress report of one
// chosen folder) until the test opens it: the aggregator is then busy.
struct gate {
  std::mutex mu;
  std::condition_variable cv;
  bool reached = false;
  bool open = false;

  void stop() {
    std::unique_lock lock(mu);
    reached = true;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  void awaitReached() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return reached; });
  }
  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

class CombiningSinkTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    auto s = sched::Scheduler::New(1, 1 << 16, tmp_.path());
    ASSERT_TRUE(s) << s.error().message();
    sched_ = std::move(*s);
    Options opt;
    opt.Root = "/r";
    opt.SpillDir = tmp_.path();
    opt.Progress = [this](const Progress& p) {
      if (p.Path == "/r/slow") gate_.stop();
    };
    agg_ = std::make_unique<aggregator>(std::make_shared<Context>(), *sched_,
                                        kCombineDev, 100, 0, opt);
    ASSERT_FALSE(agg_->err) << agg_->err->message();
  }
  void TearDown() override {
    agg_->closeStores();
    (void)sched_->Close();
  }

  // The listing of the next job, with these subfolders staged.
  listingResult next(const std::vector<bridge::Record>& entries) {
    auto job = sched_->Pop(0);
    EXPECT_TRUE(job);
    listingResult r;
    r.job = *job;
    r.staged = std::make_unique<stagedListing>();
    for (const bridge::Record& e : entries) {
      EXPECT_TRUE(r.staged->add(1 << 20, tmp_.path(), e));
    }
    return r;
  }

  bridge::testing::TempTree tmp_;
  std::unique_ptr<sched::Scheduler> sched_;
  std::unique_ptr<aggregator> agg_;
  gate gate_;
};

// A folder of many subfolders takes long to apply; listings that stage next
// to nothing queue meanwhile instead of stopping their listers, while one
// that holds many staged bytes (in memory, or in a scratch file: the
// parameter) waits for the aggregator.
TEST_P(CombiningSinkTest, SmallListingsQueueWhileBigOnesWait) {
  const bool spilled = GetParam();
  constexpr int kSmall = 40;
  std::vector<bridge::Record> rootEntries;
  for (int i = 0; i < kSmall; ++i) {
    rootEntries.push_back(folder("f" + std::to_string(i), 1000 + i));
  }
  rootEntries.push_back(folder("big", 999));
  rootEntries.push_back(folder("slow", 998));
  combiningSink sink(*agg_, 1000, 2048);
  sink.deliver(next(rootEntries), 0);
  ASSERT_EQ(agg_->stats.Listed, 1);

  // Jobs come newest first: "slow", then "big", then the small ones.
  std::thread holder([&] {
    agg_->lastProg = -1;  // its progress is reported at once
    sink.deliver(next({}), 1);
  });
  gate_.awaitReached();
  listingResult big = next({});
  std::vector<bridge::Record> many;
  for (int i = 0; i < 64; ++i)
    many.push_back(folder("g" + std::to_string(i), 2000 + i));
  for (const bridge::Record& e : many) {
    ASSERT_TRUE(big.staged->add(spilled ? 0 : 1 << 20, tmp_.path(), e));
  }
  ASSERT_TRUE(big.staged->flush());
  ASSERT_EQ(big.staged->onDisk(), spilled);
  if (!spilled) {
    ASSERT_GT(big.staged->bytes(), 2048);
  }
  for (int i = 0; i < kSmall; ++i) sink.deliver(next({}), 0);
  EXPECT_EQ(agg_->stats.Listed, 2) << "small listings wait in the queue";

  std::atomic<bool> bigDelivered{false};
  std::thread bigLister([&] {
    sink.deliver(std::move(big), 0);
    bigDelivered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(bigDelivered) << "a listing over the byte cap waits";
  gate_.release();
  holder.join();
  bigLister.join();
  sink.drain();
  EXPECT_EQ(agg_->stats.Listed, 2 + kSmall + 1);
  EXPECT_EQ(agg_->stats.Dirs, kSmall + 2 + 64);
}

INSTANTIATE_TEST_SUITE_P(InMemoryOrSpilled, CombiningSinkTest,
                         ::testing::Bool());

}  // namespace
}  // namespace brevane::scan
