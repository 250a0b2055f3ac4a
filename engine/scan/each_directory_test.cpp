// The records of a tree larger than a few of eachDirectory's batches come
// in node order, each with its own large-file rows, whichever thread built
// them; an error from the caller stops the records there.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "account/table.h"
#include "bridge/temp_tree_for_test.h"
#include "large/candidates.h"
#include "scan/build.h"
#include "threads/start.h"

namespace brevane::scan {
namespace {

// Enough folders for the in-line batch and several built ahead.
constexpr tree::NodeID kBatchedFolders = 6000;
// Every this many folders holds a large file of its own.
constexpr tree::NodeID kLargeFileEvery = 7;
constexpr std::uint64_t kLargeFileBytes = std::uint64_t{1} << 30;

struct recordSeen {
  std::string name;
  std::uint64_t alloc = 0;
  std::vector<std::string> large;
  bool operator==(const recordSeen&) const = default;
};

recordSeen recordSeenOf(const bvx::Dir& d) {
  recordSeen s{std::string(bvx::AsText(d.Name)), d.Sub.Alloc, {}};
  for (const bvx::LargeFile& f : d.Large) {
    s.large.emplace_back(bvx::AsText(f.Name));
  }
  return s;
}

// A root of kBatchedFolders subfolders of different sizes, some with a large
// file, prepared as a finished scan hands it to the writer.
class EachDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string spill = dir_.path();
    auto table = account::NewTableStore(spill, &tree_, false);
    ASSERT_TRUE(table.has_value()) << table.error().message();
    table_ = std::move(*table);
    auto cands = large::newCandidates(spill, 1 << 20);
    ASSERT_TRUE(cands.has_value()) << cands.error().message();
    cands_ = std::move(*cands);
    opt_.SpillDir = spill;
    opt_.defaults();

    tree_.AddDir(tree::NoNode, 1, 0, "/root");
    for (tree::NodeID i = 1; i <= kBatchedFolders; ++i) {
      tree_.AddDir(0, 1 + i, 0, "folder-" + std::to_string(i));
    }
    for (tree::NodeID i = 1; i <= kBatchedFolders; ++i) {
      std::uint64_t bytes = 4096 * (i % 13);
      if (i % kLargeFileEvery == 0) {
        bytes += kLargeFileBytes;
        const std::vector<large::Row> rows{
            {"large-" + std::to_string(i), kLargeFileBytes, kLargeFileBytes,
             kLargeFileBytes, kLargeFileBytes, 0}};
        auto added = cands_->add(i, rows);
        ASSERT_TRUE(added.has_value()) << added.error().message();
      }
      tree_.SetDirectSizes(i, {bytes, bytes, 1, 0}, bytes, bytes);
      tree_.Seal(i);
    }
    tree_.SetDirectSizes(0, {0, 0, 0, kBatchedFolders}, 0, 0);
    tree_.Seal(0);
    ASSERT_TRUE(cands_->prepare(tree_.Len()).has_value());
    order_ = numberNodes(tree_, 0);
  }
  void TearDown() override {
    if (cands_) (void)cands_->close();
    if (table_) (void)table_->Close();
  }

  IndexInput input() {
    IndexInput in;
    in.tree = &tree_;
    in.stats = &stats_;
    in.table = table_.get();
    in.candidates = cands_.get();
    in.opt = &opt_;
    return in;
  }

  // What building each record alone gives.
  std::vector<recordSeen> oneByOne() {
    std::vector<recordSeen> out;
    std::vector<large::Row> rows;
    for (const tree::NodeID id : order_) {
      auto d = Directory(input(), id, rows);
      EXPECT_TRUE(d.has_value()) << d.error().message();
      if (d) out.push_back(recordSeenOf(*d));
    }
    return out;
  }

  bridge::testing::TempTree dir_;
  tree::Tree tree_;
  std::unique_ptr<account::Table> table_;
  std::unique_ptr<large::candidates> cands_;
  Options opt_;
  Stats stats_;
  std::vector<tree::NodeID> order_;
};

TEST_F(EachDirectoryTest, RecordsComeInOrderWithTheirOwnLargeFiles) {
  const std::vector<recordSeen> want = oneByOne();
  ASSERT_EQ(want.size(), kBatchedFolders + 1);
  // With the thread that builds ahead, and in line when it can't start.
  for (const bool refused : {false, true}) {
    if (refused) {
      threads::SetStartHook([](std::string_view what) {
        return what == "index records" ? EAGAIN : 0;
      });
    }
    stats_ = {};
    std::vector<recordSeen> got;
    Status st = eachDirectory(input(), order_, [&](const bvx::Dir& d) {
      got.push_back(recordSeenOf(d));
      return Status{};
    });
    threads::SetStartHook(nullptr);
    ASSERT_TRUE(st.has_value()) << st.error().message();
    EXPECT_EQ(got, want) << (refused ? "in line" : "ahead");
    EXPECT_EQ(stats_.LargeFiles, kBatchedFolders / kLargeFileEvery);
  }
}

TEST_F(EachDirectoryTest, AnErrorFromTheCallerStopsTheRecords) {
  for (const std::size_t stop :
       {std::size_t{0}, std::size_t{1023}, std::size_t{1024}, std::size_t{5120},
        std::size_t{kBatchedFolders}}) {
    std::size_t calls = 0;
    Status st = eachDirectory(input(), order_, [&](const bvx::Dir&) {
      return calls++ == stop ? Status(Fail("stop here")) : Status{};
    });
    ASSERT_FALSE(st.has_value()) << "stop at " << stop;
    EXPECT_EQ(st.error().message(), "stop here");
    EXPECT_EQ(calls, stop + 1);
  }
}

}  // namespace
}  // namespace brevane::scan
