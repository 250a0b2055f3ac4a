/*
 * Runs listLive on real temporary folders and checks the document along with its JSON and text
 * forms. Every call passes an empty lsKnown, so thresholds come from the live sizes and subfolders
 * have none. The tests cover the empty folder, the file limit, row order and share marks, failing
 * paths and a stalled lister.
 */
#include "report/ls.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "files/temp_dir_for_test.h"

namespace brevane::report {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A file of n bytes written out (so it has blocks of its own).
void File(const std::string& path, std::size_t n) {
  files::testing::WriteText(path, std::string(n, 'x'));
}

class LsTest : public ::testing::Test {
 protected:
  // Only dir_ is created; staging_ and its parent are left for listLive to make.
  LsTest() {
    dir_ = tmp_.path() + "/dir";
    staging_ = tmp_.path() + "/store/index";
    fs::create_directories(dir_);
  }
  lsDoc List(const lsOptions& opt = {}) {
    auto doc = listLive(staging_, dir_, {}, opt);
    EXPECT_TRUE(doc) << doc.error().message();
    // An empty document stands in after a failure, so the caller never dereferences an error.
    return doc ? *doc : lsDoc{};
  }
  files::testing::TempDir tmp_;
  std::string dir_, staging_;
};

TEST_F(LsTest, EmptyFolderWithoutIndex) {
  const lsDoc doc = List();
  EXPECT_TRUE(fs::is_directory(staging_));
  EXPECT_EQ(fs::status(staging_).permissions() & fs::perms::all,
            fs::perms::owner_all);
  const auto j = lsJSON(doc);
  // Comparing the dumped text pins the key order too, as well as the threshold of 1 for a total of
  // 0.
  EXPECT_EQ(j.dump(),
            fmt::format("{{\"path\":\"{}\",\"index\":null,\"indexed_at\":null,"
                        "\"subtree_attributed\":null,\"direct_naive\":0,"
                        "\"threshold\":1,\"rows\":null}}",
                        dir_));
  EXPECT_EQ(lsText(doc), dir_ + "  live listing (no index)\n");
}

TEST_F(LsTest, FilesHeldAreBoundedAndTotalsExact) {
  // Equal files: 1000 of them all reach the threshold; 2000 fall below it.
  for (int i = 0; i < 2000; ++i) File(fmt::format("{}/f{:04}", dir_, i), 4096);
  const lsDoc all = List();
  ASSERT_EQ(all.Rows.size(), 1u);
  // The allocated size depends on the file system, so it is derived from the total instead of
  // assumed to be 4096.
  const std::uint64_t each = all.DirectNaive / 2000;
  // The total is 2000 * each, and a thousandth of it is 2 * each, so no single file reaches it.
  EXPECT_EQ(all.Threshold, 2 * each);
  EXPECT_EQ(all.Rows[0].Kind, "other");
  EXPECT_EQ(all.Rows[0].Files, 2000u);
  EXPECT_EQ(all.Rows[0].label, "other files (2000 files)");

  for (int i = 1000; i < 2000; ++i)
    fs::remove(fmt::format("{}/f{:04}", dir_, i));
  const lsDoc half = List();
  // With 1000 files left a thousandth is exactly one file, and reaching the threshold is enough.
  // Each file gets a row and nothing remains for "other".
  EXPECT_EQ(half.Threshold, each);
  ASSERT_EQ(half.Rows.size(), 1000u);
  for (const lsRow& r : half.Rows) EXPECT_EQ(r.Kind, "file");
  // Equal sizes sort by label.
  EXPECT_EQ(half.Rows.front().Name, "f0000");
  EXPECT_EQ(half.Rows.back().Name, "f0999");
}

TEST_F(LsTest, RowsSortAndShareMarks) {
  // Both names of big count in full, so the total is about 17 million bytes and the threshold
  // about 17,000. The 200,000-byte file passes it; small, with a usual 4 KiB block, does not.
  File(dir_ + "/big", 8 << 20);
  File(dir_ + "/small", 10);
  fs::create_hard_link(dir_ + "/big", dir_ + "/big-link");
  fs::create_directory(dir_ + "/newsub");
  const std::string odd = dir_ + "/\xff\xfe-odd";
  File(odd, 200'000);
  const lsDoc doc = List();
  ASSERT_EQ(doc.Rows.size(), 5u);
  EXPECT_EQ(doc.Rows[0].label, "big *");
  EXPECT_EQ(doc.Rows[1].label, "big-link *");
  EXPECT_TRUE(doc.Rows[0].Shared);
  EXPECT_EQ(doc.Rows[2].Kind, "file");
  // Name keeps the raw bytes; the JSON form encodes them and the text form escapes them, as
  // checked below.
  EXPECT_EQ(doc.Rows[2].Name, "\xff\xfe-odd");
  EXPECT_EQ(doc.Rows[3].Kind, "other");
  EXPECT_EQ(doc.Rows[3].label, "other files (1 file)");
  // A subfolder no index knows: no size, after every sized row.
  EXPECT_EQ(doc.Rows[4].label, "newsub/");
  EXPECT_FALSE(doc.Rows[4].Naive);

  const auto j = lsJSON(doc);
  EXPECT_EQ(j["rows"][0]["shared"], true);
  EXPECT_FALSE(j["rows"][3].contains("shared"));
  EXPECT_EQ(j["rows"][2]["name"]["b64"], "//4tb2Rk");
  EXPECT_TRUE(j["rows"][4]["naive"].is_null());
  EXPECT_FALSE(j["rows"][4].contains("files"));
  const std::string text = lsText(doc);
  // The size column is ten wide and right-aligned, hence nine spaces before the mark.
  EXPECT_THAT(text, HasSubstr("         ?  newsub/\n"));
  EXPECT_THAT(text, HasSubstr("\"\\xff\\xfe-odd\"\n"));
  EXPECT_THAT(text, ::testing::EndsWith(
                        "* clone or hard link: the live size counts every "
                        "reference\n"));
}

TEST_F(LsTest, NotAFolderAndMissingFolder) {
  File(dir_ + "/plain", 10);
  // The plain file passes lstat and fails the folder check; the missing path fails in lstat
  // itself.
  auto doc = listLive(staging_, dir_ + "/plain", {});
  ASSERT_FALSE(doc);
  EXPECT_THAT(doc.error().message(), HasSubstr("not a directory"));
  doc = listLive(staging_, dir_ + "/gone", {});
  ASSERT_FALSE(doc);
  EXPECT_THAT(doc.error().message(), HasSubstr("no such file"));
}

TEST_F(LsTest, SilentListerIsGivenUp) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  lsOptions opt;
  opt.silence = std::chrono::milliseconds(50);
  // The wait comes before the first pulse, so the beat stays at its seed and passes the 50 ms
  // limit. The future is shared because std::function needs a copyable callable.
  opt.beforeList = [released] { released.wait(); };
  auto doc = listLive(staging_, dir_, {}, opt);
  // Released before the assertions, so the listing thread can go on even if one of them ends the
  // test early.
  release.set_value();
  ASSERT_FALSE(doc);
  EXPECT_THAT(doc.error().message(), HasSubstr("timed out"));
}

}  // namespace
}  // namespace brevane::report
