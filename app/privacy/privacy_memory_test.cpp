/*
 * Checks the remembered answers against a real defaults file in a temporary directory. Some tests
 * write raw records through the store to imitate mistyped or older data, then read them through
 * PrivacyMemory. The two table tests give each case a store of its own, prepare it with an
 * optional step, and ask as kInode, with kTeam playing the other build.
 */
#include "app/privacy/privacy_memory.h"

#include <gtest/gtest.h>

#include <map>

#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

using files::testing::TempDir;

// The text form that the older file number 42 migrates to for an identity of this kind.
constexpr char kInode[] = "inode:42";
constexpr char kTeam[] = "team:ABCDE12345";
constexpr double kNow = 1'800'000'000;

class PrivacyMemoryTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Declared after dir_ and before memory_, because members are built in that order and each needs
  // the one before.
  std::shared_ptr<UserDefaults> store_ =
      std::make_shared<UserDefaults>(dir_.path() + "/defaults.json");
  PrivacyMemory memory_{EnvOf({{"BREVANE_TEST_SCOPE", "t"}}), store_};

  // The defaults describe one protected folder that still needs permission, so undecided finds
  // something pending and the banner something to report.
  static PrivacyDoc Doc(bool fda, bool known,
                        const char* state = "needs_permission",
                        const char* kind = "protected") {
    PrivacyDoc doc;
    doc.folders = {{"/h/Desktop", "~/Desktop", kind, state, 100}};
    doc.fullDiskAccess = fda;
    doc.fullDiskAccessKnown = known;
    return doc;
  }
};

TEST_F(PrivacyMemoryTest, KeysCarryTheTestScope) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* want;
  } cases[] = {
      {{{"BREVANE_TEST_SCOPE", "v"}}, "app.brevane.privacy.allowed.v"},
      {{{"BREVANE_TEST_SCOPE", ""}}, "app.brevane.privacy.allowed."},
      {{}, "app.brevane.privacy.allowed"},
  };
  // The three instances share one store, and the scope gives each a key of its own. The literal
  // key is read, so a mistake in key itself would show.
  for (const Case& c : cases) {
    PrivacyMemory m(EnvOf(c.env), store_);
    m.answer("~/Desktop", true, kInode);
    EXPECT_EQ(store_->array(c.want), Json::array({"~/Desktop"})) << c.want;
  }
}

TEST_F(PrivacyMemoryTest, AnswersCountOnlyForTheirIdentity) {
  memory_.answer("~/Documents", true, kInode);
  memory_.answer("~/Desktop", true, kInode);
  // Documents was answered first, yet Desktop leads: the stored order is sorted, not the order of
  // answering.
  EXPECT_EQ(store_->array(memory_.key("allowed")),
            Json::array({"~/Desktop", "~/Documents"}));
  // The opposite answer must move the label, not leave it in both lists.
  memory_.answer("~/Desktop", false, kInode);
  EXPECT_EQ(memory_.allowed(kInode), Labels{"~/Documents"});
  EXPECT_EQ(memory_.denied(kInode), Labels{"~/Desktop"});
  EXPECT_FALSE(memory_.allowedBefore(kInode));

  // The lists are still in the store. Only the identity asked for differs, which empties both
  // views and makes the same answers count as given before.
  EXPECT_TRUE(memory_.allowed(kTeam).empty());
  EXPECT_TRUE(memory_.denied(kTeam).empty());
  EXPECT_TRUE(memory_.allowedBefore(kTeam));
  // A new build's first answer drops the old build's answers.
  memory_.answer("~/Downloads", false, kTeam);
  // The identity now matches, so this reads the stored list itself; it is empty because answer
  // began from empty sets.
  EXPECT_TRUE(memory_.allowed(kTeam).empty());
  EXPECT_EQ(memory_.denied(kTeam), Labels{"~/Downloads"});
}

TEST_F(PrivacyMemoryTest, MistypedRecordsReadAsAbsent) {
  // Without a matching identity the reads below would be empty for that reason alone and prove
  // nothing about types.
  ASSERT_TRUE(store_->setText(memory_.key("answered-id"), kInode));
  ASSERT_TRUE(
      store_->setArray(memory_.key("allowed"), Json::array({"~/Desktop", 3})));
  EXPECT_TRUE(memory_.allowed(kInode).empty());
  // A bare text is not taken for a list of one.
  ASSERT_TRUE(store_->setText(memory_.key("allowed"), "~/Desktop"));
  EXPECT_TRUE(memory_.allowed(kInode).empty());
  // The integer is under the key of the text form, so it is not read as the older number either.
  ASSERT_TRUE(store_->setInteger(memory_.key("decided-id"), 42));
  EXPECT_EQ(memory_.decidedIdentity(kInode), std::nullopt);
  ASSERT_TRUE(store_->setText(memory_.key("snoozed-until"), "tomorrow"));
  EXPECT_EQ(memory_.snoozedUntil(), std::nullopt);
  // With no fda-id present, the read reaches the older key, where a negative number is refused.
  ASSERT_TRUE(store_->setInteger(memory_.key("fda-build"), -1));
  EXPECT_EQ(memory_.grantedIdentity(kInode), std::nullopt);
}

TEST_F(PrivacyMemoryTest, LegacyIntegersUnderIdentities) {
  // No answered-id is written, so the owner of the list comes from this number.
  ASSERT_TRUE(store_->setInteger(memory_.key("answered-build"), 42));
  ASSERT_TRUE(
      store_->setArray(memory_.key("allowed"), Json::array({"~/Desktop"})));
  struct Case {
    const char* identity;
    bool counts;
  } cases[] = {{"inode:42", true}, {"inode:43", false}, {kTeam, true}};
  // The number 42 reads as inode:42 for either inode identity, so inode:43 sees another build's
  // answers. A team identity takes the number over as its own.
  for (const Case& c : cases) {
    EXPECT_EQ(memory_.allowed(c.identity).size(), c.counts ? 1u : 0u)
        << c.identity;
    EXPECT_EQ(memory_.allowedBefore(c.identity), !c.counts) << c.identity;
  }
  // A written identity wins over the older form.
  ASSERT_TRUE(store_->setText(memory_.key("answered-id"), "inode:43"));
  // The team identity would have adopted the number, but a written text is returned as it stands.
  EXPECT_EQ(memory_.answeredIdentity(kTeam), "inode:43");
}

TEST_F(PrivacyMemoryTest, Undecided) {
  struct Case {
    const char* what;
    std::function<void(PrivacyMemory&)> given;
    std::optional<PrivacyDoc> doc;
    std::int64_t indexes;
    bool want;
  } cases[] = {
      {"first run", {}, Doc(false, true), 0, true},
      {"first run, access unknown", {}, Doc(false, false), 0, true},
      {"no document", {}, std::nullopt, 0, false},
      {"full disk access", {}, Doc(true, true), 0, false},
      {"decided by this build", [](PrivacyMemory& m) { m.markDecided(kInode); },
       Doc(false, true), 0, false},
      {"folder measured", {}, Doc(false, true, "measured"), 0, false},
      {"cloud folder only", {}, Doc(false, true, "cloud", "cloud"), 0, false},
      {"folder allowed",
       [](PrivacyMemory& m) { m.answer("~/Desktop", true, kInode); },
       Doc(false, true), 0, false},
      {"indexed, access unknown", {}, Doc(false, false), 1, false},
      {"indexed, nothing lost", {}, Doc(false, true), 1, false},
      {"indexed, access seen by another build",
       [](PrivacyMemory& m) { m.sawFullDiskAccess(kTeam); }, Doc(false, true),
       1, true},
      {"decided by another build, allowed before",
       [](PrivacyMemory& m) {
         // This decision is not kInode's, but its presence rules out the first-run branch even
         // with no indexes. The answer below, from the same other build, is then what makes the
         // result true.
         m.markDecided(kTeam);
         m.answer("~/Documents", true, kTeam);
       },
       Doc(false, true), 0, true},
  };
  for (const Case& c : cases) {
    // A fresh store keeps one case's records from deciding the next.
    TempDir dir;
    auto store = std::make_shared<UserDefaults>(dir.path() + "/d.json");
    PrivacyMemory m(EnvOf({}), store);
    if (c.given) c.given(m);
    EXPECT_EQ(m.undecided(c.doc, c.indexes, kInode), c.want) << c.what;
  }
}

TEST_F(PrivacyMemoryTest, BannerAndLost) {
  // A snooze begun at tomorrow - 604800, six days before kNow, ends exactly at tomorrow. It
  // therefore hides the banner at kNow and no longer does at tomorrow.
  const double tomorrow = kNow + 86400;
  struct Case {
    const char* what;
    std::function<void(PrivacyMemory&)> given;
    std::optional<PrivacyDoc> doc;
    double now;
    bool banner, lost;
  } cases[] = {
      {"needs permission", {}, Doc(false, true), kNow, true, false},
      {"no document", {}, std::nullopt, kNow, false, false},
      {"full disk access", {}, Doc(true, true), kNow, false, false},
      {"snoozed",
       [&](PrivacyMemory& m) { m.snooze(kInode, tomorrow - 604800); },
       Doc(false, true), kNow, false, false},
      {"at the snooze's end",
       [&](PrivacyMemory& m) { m.snooze(kInode, tomorrow - 604800); },
       Doc(false, true), tomorrow, true, false},
      {"unsnoozed",
       [&](PrivacyMemory& m) {
         // The snooze would run a week past kNow, so only its removal can bring the banner back.
         m.snooze(kInode, kNow);
         m.unsnooze();
       },
       Doc(false, true), kNow, true, false},
      {"lost, snoozed by another build",
       [&](PrivacyMemory& m) {
         // The snooze date is still ahead, but it belongs to the other build and does not cover
         // the loss.
         m.sawFullDiskAccess(kTeam);
         m.snooze(kTeam, kNow);
       },
       Doc(false, true), kNow, true, true},
      {"lost, snoozed by this build",
       [&](PrivacyMemory& m) {
         // The loss is the same, but this build put the banner off itself, so the banner waits
         // while lost still reports true.
         m.sawFullDiskAccess(kTeam);
         m.snooze(kInode, kNow);
       },
       Doc(false, true), kNow, false, true},
      {"unknown, seen granted by this build",
       [&](PrivacyMemory& m) { m.sawFullDiskAccess(kInode); },
       Doc(false, false), kNow, false, false},
      {"unknown, seen granted by another build",
       [&](PrivacyMemory& m) { m.sawFullDiskAccess(kTeam); }, Doc(false, false),
       kNow, true, false},
      {"sighting of another build kept",
       [&](PrivacyMemory& m) {
         // The record belongs to kTeam, so kInode's report of no access returns without removing
         // it.
         m.sawFullDiskAccess(kTeam);
         m.sawNoFullDiskAccess(kInode);
       },
       Doc(false, true), kNow, true, true},
      {"own sighting forgotten",
       [&](PrivacyMemory& m) {
         // With its own sighting gone nothing was lost, but the folder still needs permission and
         // the banner shows.
         m.sawFullDiskAccess(kInode);
         m.sawNoFullDiskAccess(kInode);
       },
       Doc(false, true), kNow, true, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto store = std::make_shared<UserDefaults>(dir.path() + "/d.json");
    PrivacyMemory m(EnvOf({}), store);
    if (c.given) c.given(m);
    EXPECT_EQ(m.showBanner(c.doc, kInode, c.now), c.banner) << c.what;
    // lost takes a document, so the case without one checks the banner alone.
    if (c.doc) {
      EXPECT_EQ(m.lost(*c.doc, kInode), c.lost) << c.what;
    }
  }
}

TEST_F(PrivacyMemoryTest, SnoozeLastsAWeek) {
  memory_.snooze(kInode, kNow);
  EXPECT_EQ(memory_.snoozedUntil(), kNow + 604800);
  // The identity asked for matters only when migrating an older number; a written one comes back
  // unchanged.
  EXPECT_EQ(memory_.snoozedIdentity(kTeam), kInode);
}

// On Linux the engine reports access granted and no protected folder: no
// decision to make and no banner, whatever the home holds.
TEST_F(PrivacyMemoryTest, LinuxIsNeitherUndecidedNorBannered) {
  // The folder list stays empty, as nothing is protected here.
  PrivacyDoc doc;
  doc.fullDiskAccess = true;
  EXPECT_FALSE(memory_.undecided(doc, 0, kInode));
  EXPECT_FALSE(memory_.showBanner(doc, kInode, kNow));
  EXPECT_EQ(doc.still(memory_.allowed(kInode)), (PrivacyDoc::Still{0, 0}));
}

}  // namespace
}  // namespace brevane::kit
