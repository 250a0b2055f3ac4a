/*
 * Checks the privacy rows and totals against real folders, saved indexes and a last-known table in
 * a temporary store. The first test combines measured, excluded, linked and unlisted folders in
 * one document and then queries measuredIn directly. The others cover an empty set of indexes, an
 * unknown home and the Linux rules, where cloud folders alone are listed.
 */
#include "status/privacy.h"

#include <filesystem>

#include "agent/consent.h"
#include "carry/known.h"
#include "covering/test_store.h"
#include "gtest/gtest.h"

namespace brevane::status {
namespace {

using covering::testing::kSecond;
using covering::testing::kT0;

class Privacy : public covering::testing::StoreFixture {
 protected:
  // In force for each test body; without it the list would hold cloud folders alone, as in
  // PrivacyOnLinux.
  agent::GuardedConsentForTest guarded_;
  void MakeDirs(std::initializer_list<const char*> rels) {
    for (const char* rel : rels) {
      // Creates missing parents too, so "Library/Mail" needs no separate "Library".
      std::filesystem::create_directories(user_ + "/" + rel);
    }
  }
};

TEST_F(Privacy, RowsSayWhatTheIndexesMeasured) {
  MakeDirs({"Desktop", "Documents", "Downloads", "Pictures",
            "Library/CloudStorage", "Library/Mail"});
  // The link points at a real folder, so a check that followed links would wrongly give Music a
  // row.
  std::filesystem::create_symlink(user_ + "/Documents", user_ + "/Music");
  Save(user_, kT0,
       {{"Desktop", 0, bvx::kFlagExcluded},
        {"Documents", 700},
        {"Downloads", 0, bvx::kFlagExcluded},
        {"Library/CloudStorage", 0, bvx::kFlagExcluded},
        {"Library/Mail", 5}});
  // A Top entry for a folder the index leaves out: its 4096 bytes should appear as the last-known
  // size.
  const carry::Entry desktop{user_ + "/Desktop",
                             true,
                             4096,
                             4096,
                             4096,
                             cli::Time(std::chrono::nanoseconds(kT0 - kSecond)),
                             "",
                             "scan of /"};
  // An entry below Downloads, not Top, so the Downloads row must stay without a size.
  const carry::Entry sub{user_ + "/Downloads/big",
                         false,
                         99,
                         99,
                         99,
                         cli::Time(std::chrono::nanoseconds(kT0 - kSecond)),
                         "",
                         "scan of /"};
  // Two separate merges: the second must keep the entry stored by the first, or the Desktop row
  // would lose its size.
  ASSERT_TRUE(carry::MergeKnown(home_, {desktop}));
  ASSERT_TRUE(carry::MergeKnown(home_, {sub}));

  auto indexes = covering::openIndexes(indexDir());
  ASSERT_TRUE(indexes);
  nlohmann::json doc = privacyDocFor(*indexes, home_, user_, false, true);
  // Six folders were made, and the Music link adds no seventh row.
  ASSERT_EQ(doc["folders"].size(), 6u) << doc.dump();
  // Returns null JSON for a label without a row, which is how the absence of Music is tested.
  auto row = [&](const std::string& label) {
    for (const auto& f : doc["folders"]) {
      if (f["label"] == label) return f;
    }
    return nlohmann::json();
  };
  EXPECT_EQ(row("~/Desktop")["state"], "needs_permission");
  EXPECT_EQ(row("~/Desktop")["bytes"], 4096);
  EXPECT_EQ(row("~/Desktop")["path"], user_ + "/Desktop");
  EXPECT_FALSE(row("~/Desktop")["measured_at"].is_null());
  EXPECT_EQ(row("~/Documents")["state"], "measured");
  EXPECT_EQ(row("~/Documents")["bytes"], 700);
  EXPECT_EQ(row("~/Documents")["kind"], "protected");
  EXPECT_EQ(row("~/Downloads")["state"], "needs_permission");
  EXPECT_TRUE(row("~/Downloads")["bytes"].is_null())
      << "only top entries of the table count";
  EXPECT_EQ(row("~/Library/CloudStorage")["state"], "cloud");
  EXPECT_EQ(row("~/Library/CloudStorage")["kind"], "cloud");
  EXPECT_EQ(row("~/Library/Mail")["state"], "measured");
  EXPECT_TRUE(row("~/Music").is_null()) << "a link is not a folder";
  // Pictures exists but the index does not hold it: left out as well.
  EXPECT_EQ(row("~/Pictures")["state"], "needs_permission");
  // Desktop, Downloads and Pictures need permission. Desktop alone has a last-known size, so the
  // bytes are 4096 and two remain unknown. CloudStorage is unread too but counts as cloud.
  EXPECT_EQ(doc["needs_permission"], 3);
  EXPECT_EQ(doc["unmeasured_bytes"], 4096);
  EXPECT_EQ(doc["unmeasured_unknown"], 2);
  EXPECT_EQ(doc["full_disk_access"], false);
  EXPECT_EQ(doc["full_disk_access_known"], true);

  Measured m = measuredIn(*indexes, user_ + "/Library/Mail");
  EXPECT_TRUE(m.found);
  EXPECT_EQ(m.bytes, 5u);
  EXPECT_EQ(m.at.time_since_epoch().count(), kT0);
  // Three ways to find nothing: a folder the scan left out, a name the index does not hold, and a
  // path outside the indexed root.
  EXPECT_FALSE(measuredIn(*indexes, user_ + "/Desktop").found);
  EXPECT_FALSE(measuredIn(*indexes, user_ + "/Nope").found);
  EXPECT_FALSE(measuredIn(*indexes, "/elsewhere").found);
  indexes->Close();
}

TEST_F(Privacy, FoldersNoIndexHoldsAreNotIndexed) {
  MakeDirs({"Pictures"});
  // Holds no roots, so even a protected folder is "not_indexed" and does not count as needing
  // permission.
  covering::Indexes none;
  nlohmann::json doc = privacyDocFor(none, home_, user_, true, true);
  ASSERT_EQ(doc["folders"].size(), 1u);
  EXPECT_EQ(doc["folders"][0]["state"], "not_indexed");
  EXPECT_EQ(doc["needs_permission"], 0);
  EXPECT_EQ(doc["unmeasured_unknown"], 0);
  // Pictures still exists on disk, but with no home there is no path to look for and the list is
  // empty.
  doc = privacyDocFor(none, home_, "", true, false);
  EXPECT_TRUE(doc["folders"].empty());
}

// Linux guards no folder with consent: the rows are the cloud folders, and
// nothing ever needs permission.
class PrivacyOnLinux : public covering::testing::StoreFixture {};

TEST_F(PrivacyOnLinux, OnlyCloudFoldersAreListed) {
  // All three exist on disk, so a missing row below comes from the rules and not from a missing
  // folder.
  for (const char* rel :
       {"Documents", "Library/Mail", "Library/CloudStorage"}) {
    std::filesystem::create_directories(user_ + "/" + rel);
  }
  covering::Indexes none;
  nlohmann::json doc = privacyDocFor(none, home_, user_, true, true);
  ASSERT_EQ(doc["folders"].size(), 1u) << doc.dump();
  EXPECT_EQ(doc["folders"][0]["label"], "~/Library/CloudStorage");
  EXPECT_EQ(doc["needs_permission"], 0);
}

}  // namespace
}  // namespace brevane::status
