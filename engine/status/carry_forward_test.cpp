/*
 * Checks the reasons given for unread folders and the whole carry-forward run against a temporary
 * store. The reason tests call carryReason and knownPaths directly, with and without the macOS
 * rules switched on by GuardedConsentForTest. The store tests save indexes at set times, run
 * carryForward on the latest and then read back the carried entries and the last-known table.
 */
#include "status/carry_forward.h"

#include <filesystem>

#include "agent/consent.h"
#include "carry/carried.h"
#include "carry/known.h"
#include "covering/test_store.h"
#include "gtest/gtest.h"

namespace brevane::status {
namespace {

using covering::testing::kSecond;
using covering::testing::kT0;

constexpr std::uint64_t kMiB = 1 << 20;

TEST(CarryReason, LinuxGuardsOnlyCloudFolders) {
  // No consent guard is set up here, so the list of protected folders is empty and Documents gets
  // no reason.
  const carry::ReasonFn reason = carryReason("/home/u");
  EXPECT_EQ(reason("/home/u/Documents", bvx::kFlagExcluded), "");
  EXPECT_EQ(reason("/home/u/Library/CloudStorage/Box", bvx::kFlagExcluded),
            "cloud folder; scans skip it so no files are downloaded");
  EXPECT_TRUE(knownPaths("/home/u").empty());
}

TEST(CarryReason, NamesWhyAFolderWasNotRead) {
  // Has to outlive the calls to reason below, because the callback looks up the protected tables
  // on each call and not when it is made.
  agent::GuardedConsentForTest guarded;
  const carry::ReasonFn reason = carryReason("/Users/u");
  // Documents/x shows the inaccessible flag winning over the protected folder it lies in.
  // Documents2 shows that a shared prefix is not enough: whole path components must match.
  struct Case {
    std::string path;
    std::uint64_t flags;
    std::string want;
  } cases[] = {
      {"/Users/u/Documents", bvx::kFlagExcluded,
       "needs Full Disk Access: scans leave it out so macOS doesn't ask"},
      {"/Users/u/Library/Mail/x", bvx::kFlagExcluded,
       "needs Full Disk Access: scans leave it out so macOS doesn't ask"},
      {"/Users/u/Library/Cookies", bvx::kFlagExcluded,
       "needs Full Disk Access: scans leave it out so macOS doesn't ask"},
      {"/Users/u/Documents/x", bvx::kFlagInaccessible,
       "couldn't be read when scanned"},
      {"/Users/u/Library/CloudStorage/Box", bvx::kFlagExcluded,
       "cloud folder; scans skip it so no files are downloaded"},
      {"/Users/u/Documents2", bvx::kFlagExcluded, ""},
      {"/Users/u/Code/node_modules", bvx::kFlagExcluded, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reason(c.path, c.flags), c.want) << c.path;
  }
  // With no home there is nothing to join the tables to, so an excluded folder gets an empty
  // reason.
  EXPECT_EQ(carryReason("")("/x", bvx::kFlagExcluded), "");
  // The count and the position of Library/Mail pin the list and its order; a change to the
  // protected table has to be matched here.
  EXPECT_EQ(knownPaths("/h").size(), 14u);
  EXPECT_EQ(knownPaths("/h")[6], "/h/Library/Mail");
}

// The macOS rules: Documents is left out for want of Full Disk Access.
class CarryForward : public covering::testing::StoreFixture {
 protected:
  // A member, so the rules hold for the whole body of each test.
  agent::GuardedConsentForTest guarded_;
};

TEST_F(CarryForward, CarriesFromThePreviousGenerationAndSeedsTheTable) {
  // An older index of another root measured Music; no table yet.
  Save("/", kT0 - 10 * kSecond, {{user_.substr(1) + "/Music", 2 * kMiB}});
  // The source of the carried sizes: 1 MiB of Documents itself plus 300 MiB in Documents/big make
  // the 301 MiB expected below.
  Save(user_, kT0,
       {{"Documents", kMiB}, {"Documents/big", 300 * kMiB}, {"Code", kMiB}});
  // Code/skipped is unread as well, but no earlier index measured it, so two entries are carried
  // and not three.
  const std::string fresh = Save(user_, kT0 + kSecond,
                                 {{"Documents", 0, bvx::kFlagExcluded},
                                  {"Code", kMiB},
                                  {"Code/skipped", 0, bvx::kFlagExcluded}});
  ASSERT_TRUE(carryForward(fresh, home_));

  auto carried = carry::Read(fresh);
  ASSERT_TRUE(carried) << carried.error().message();
  ASSERT_EQ(carried->size(), 2u);
  EXPECT_EQ((*carried)[0].Path, user_ + "/Documents");
  EXPECT_TRUE((*carried)[0].Top);
  EXPECT_EQ((*carried)[0].Attributed, 301 * kMiB);
  EXPECT_EQ((*carried)[0].Source, "scan of " + user_);
  EXPECT_EQ((*carried)[0].Reason,
            "needs Full Disk Access: scans leave it out so macOS doesn't ask");
  // The time is that of the scan that measured the folder, one second before the scan that carries
  // it.
  EXPECT_EQ((*carried)[0].MeasuredAt.time_since_epoch().count(), kT0);
  EXPECT_EQ((*carried)[1].Path, user_ + "/Documents/big");
  EXPECT_FALSE((*carried)[1].Top);
  EXPECT_EQ((*carried)[1].Source, "scan of " + user_);

  auto known = carry::ReadKnown(home_);
  ASSERT_TRUE(known);
  std::vector<std::string> paths;
  for (const carry::Entry& e : *known) paths.push_back(e.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{user_ + "/Documents",
                                             user_ + "/Documents/big",
                                             user_ + "/Music"}));
  EXPECT_TRUE(std::ranges::find(paths, user_ + "/Music") != paths.end())
      << "seeded from every saved index";
  EXPECT_TRUE(std::ranges::find(paths, user_ + "/Documents") != paths.end());
  // Reasons belong to the carried entries of one scan; the table keeps sizes without them.
  for (const carry::Entry& e : *known) EXPECT_EQ(e.Reason, "");

  // A later scan that carries nothing removes the file.
  const std::string next = Save(user_, kT0 + 2 * kSecond, {{"Documents", 1}});
  // Documents is read this time, so there is nothing to carry, and its new size of 1 takes the
  // place of 301 MiB in the table.
  ASSERT_TRUE(carryForward(next, home_));
  EXPECT_FALSE(store::testing::Exists(carry::Sidecar(next)));
  EXPECT_EQ(carry::ReadKnown(home_)->front().Attributed, 1u)
      << "the newest measurement replaces the older one";
}

TEST_F(CarryForward, AnEmptyStoreEndsWithTheEmptyTable) {
  const std::string only = Save(user_, kT0, {{"Code", 1}});
  ASSERT_TRUE(carryForward(only, home_));
  // The table file is written even when nothing was measured, and its exact text is fixed here.
  EXPECT_EQ(*files::ReadFile(carry::KnownFile(home_)),
            "{\n  \"entries\": []\n}\n");
  // No index can be opened in a missing directory, so the error comes back before the table is
  // touched.
  EXPECT_FALSE(carryForward(indexDir() + "/missing/dir/x.bvx", home_));
}

}  // namespace
}  // namespace brevane::status
