/*
 * Drives a permissions review through its routes, checks the states it leaves, and then checks the
 * sentences built from them and when the drag helper is shown. Small builders make a document of
 * five protected folders and one cloud folder. A review made from it goes through begin, then
 * record and next for each step; the text functions get either hand-made steps or such a review.
 * Sentences are compared whole, so a change of wording has to be made here too.
 */
#include "app/privacy/privacy_review.h"

#include <gtest/gtest.h>

#include "app/privacy/fda_drag_helper.h"
#include "app/privacy/privacy_text.h"

namespace brevane::kit {
namespace {

using State = PrivacyReview::State;
using Stage = PrivacyReview::Stage;
using Route = PrivacyReview::Route;

// The strings go in by position, absolute path then label. Grants and refusals below are given by
// label, so Folder("Desktop") is the folder they call ~/Desktop. The defaults describe a protected
// folder that still needs permission.
PrivacyDoc::Folder Folder(const char* name,
                          const char* state = "needs_permission",
                          const char* kind = "protected") {
  return {std::string("/home/u/") + name, std::string("~/") + name, kind,
          state};
}

PrivacyDoc Doc(bool fda) {
  PrivacyDoc doc;
  // Desktop, Documents and Downloads can be asked about one by one. Pictures needs permission but
  // isn't askable, Music is measured already, and the last is a cloud folder. The tests index rows
  // and steps by this order, so reordering the list breaks them.
  doc.folders = {Folder("Desktop"),
                 Folder("Documents"),
                 Folder("Downloads"),
                 Folder("Pictures"),
                 Folder("Music", "measured"),
                 Folder("Library/CloudStorage", "cloud", "cloud")};
  doc.fullDiskAccess = fda;
  return doc;
}

// Keeps the order of the steps, so one comparison covers both the number of rows and the state of
// each.
std::vector<State> States(const std::vector<PrivacyReview::Step>& steps) {
  std::vector<State> out;
  for (const auto& s : steps) out.push_back(s.state);
  return out;
}

TEST(PrivacyReviewTest, Rows) {
  // The second argument holds granted labels, the third refused ones. Row 0 is Full Disk Access
  // and the folders follow in document order: Desktop denied, Documents granted, Downloads and
  // Pictures not yet, Music granted through its measured state.
  const PrivacyReview off(Doc(false), {"~/Documents"}, {"~/Desktop"});
  // Has to stop the test on a wrong size, since the next line indexes the rows.
  ASSERT_EQ(off.rows().size(), 6u) << "no row for the cloud folder";
  EXPECT_TRUE(off.rows()[0].kind.isFullDiskAccess());
  EXPECT_EQ(States(off.rows()),
            (std::vector<State>{State::notYet, State::denied, State::granted,
                                State::notYet, State::notYet, State::granted}));
  // Full Disk Access outweighs a refusal: Desktop is on the refused list, yet its row must be
  // granted as well.
  const PrivacyReview on(Doc(true), {}, {"~/Desktop"});
  for (const auto& row : on.rows()) EXPECT_EQ(row.state, State::granted);
  // Making a review starts nothing; it rests in the default stage until begin.
  EXPECT_EQ(on.stage, Stage{});
}

TEST(PrivacyReviewTest, Transitions) {
  // The folders route: the askable folders not yet granted, a refused one
  // included; Pictures is not askable.
  PrivacyReview r(Doc(false), {"~/Documents"}, {"~/Desktop"});
  r.record(State::granted);
  r.next(true);
  EXPECT_EQ(r.stage, Stage{}) << "nothing moves outside a step";
  r.begin(Route::folders);
  ASSERT_EQ(r.steps.size(), 2u);
  EXPECT_EQ(r.steps[0].kind.folder->label, "~/Desktop");
  EXPECT_EQ(r.steps[1].kind.folder->label, "~/Downloads");
  EXPECT_EQ(r.index(), 0u);
  EXPECT_FALSE(r.atFullDiskAccess());
  r.record(State::granted);
  r.next(true);
  EXPECT_EQ(r.steps[0].state, State::granted) << "a granted step is kept";
  EXPECT_EQ(r.stage, Stage::at(1));
  // A step still waiting when next(true) is called becomes skipped. It was the last of the two, so
  // the review moves to the summary, where index() has no value.
  r.record(State::waiting);
  r.next(true);
  EXPECT_EQ(r.steps[1].state, State::skipped);
  EXPECT_EQ(r.stage.place, Stage::Place::summary);
  EXPECT_EQ(r.index(), std::nullopt);
  // Desktop was granted during the review. Documents was granted before it began, so it isn't new.
  ASSERT_EQ(r.newlyAllowed().size(), 1u);
  EXPECT_EQ(r.newlyAllowed()[0].label, "~/Desktop");
  EXPECT_TRUE(r.offersScan());

  // Everything granted: straight to the summary, nothing changed.
  PrivacyReview all(Doc(true), {}, {});
  all.begin(Route::folders);
  EXPECT_TRUE(all.steps.empty());
  EXPECT_EQ(all.stage.place, Stage::Place::summary);
  EXPECT_FALSE(all.offersScan());

  // The Full Disk Access route and its answers.
  PrivacyReview fda(Doc(false), {}, {});
  fda.begin(Route::fullDiskAccess);
  ASSERT_EQ(fda.steps.size(), 1u);
  EXPECT_TRUE(fda.atFullDiskAccess());
  fda.record(State::waiting);
  // What false does depends on the step's state: a waiting step goes on waiting, while a granted
  // one, further down, falls back to notYet.
  fda.fullDiskAccess(false);
  EXPECT_EQ(fda.steps[0].state, State::waiting) << "false keeps waiting";
  fda.fullDiskAccess(true);
  EXPECT_EQ(fda.steps[0].state, State::granted);
  EXPECT_EQ(fda.rows()[0].state, State::granted);
  EXPECT_EQ(fda.rows()[1].state, State::notYet) << "folder rows untouched";
  fda.fullDiskAccess(false);
  EXPECT_EQ(fda.steps[0].state, State::notYet) << "a grant taken back";
  EXPECT_EQ(fda.rows()[0].state, State::notYet);
  // Moves on without marking the step, unlike next(true) above, which turned a waiting step into a
  // skipped one.
  fda.next(false);
  EXPECT_EQ(fda.stage.place, Stage::Place::summary);
  EXPECT_EQ(fda.steps[0].state, State::notYet) << "no skip, kept";
}

TEST(PrivacyTextTest, Sentences) {
  // A kind without a folder makes this the Full Disk Access step; stepTitle and stepBody choose
  // their text by that alone.
  const PrivacyReview::Step fdaStep{{}, State::granted};
  const PrivacyReview::Step desktop{{Folder("Desktop")}, State::notYet};
  // The label is ~/Library/Mail but the title must say Mail: titles use the folder's short name,
  // bodies its full label.
  const PrivacyReview::Step mail{{Folder("Library/Mail")}, State::notYet};
  // got is filled while the table is built, so value_or turns a missing size into the word none,
  // which compares as a plain string. Sizes are decimal: 3'000'000'000 bytes read as ~3 GB.
  struct Case {
    std::string got, want;
  } cases[] = {
      {PrivacyText::banner(1, 0, false),
       "Brevane needs more permissions to measure 1 folder."},
      {PrivacyText::banner(0, 0, false),
       "Brevane needs more permissions to measure 0 folders."},
      {PrivacyText::banner(2, 3'000'000'000, true),
       "macOS forgot Brevane's access when it moved to a signed build, so it "
       "can't measure 2 folders (~3 GB unmeasured)."},
      {PrivacyText::panel(1, 0), "Needs permission for 1 folder"},
      {PrivacyText::panel(3, 1'500'000),
       "Needs permission for 3 folders \u00B7 ~1.5 MB unmeasured"},
      {PrivacyText::unmeasured(2000).value_or("none"), "(~2 KB unmeasured)"},
      {PrivacyText::unmeasured(0).value_or("none"), "none"},
      {PrivacyText::stepOf(0, 3), "Step 1 of 3"},
      {PrivacyText::stepTitle(desktop), "Allow Desktop"},
      {PrivacyText::stepTitle(mail), "Allow Mail"},
      {PrivacyText::stepBody(desktop),
       "Allow shows macOS's own question about ~/Desktop. Brevane reads "
       "sizes only, never contents."},
      {PrivacyText::deniedBody(*desktop.kind.folder),
       "macOS remembers that ~/Desktop wasn't allowed, so it won't ask again. "
       "Turn on Brevane under Files and Folders in System Settings, or use "
       "Full Disk Access."},
      {PrivacyText::state(State::notYet), "Not yet"},
      {PrivacyText::state(State::waiting), "Waiting for System Settings\u2026"},
      {PrivacyText::state(State::granted), "Allowed"},
      {PrivacyText::state(State::denied), "Not allowed"},
      {PrivacyText::state(State::skipped), "Skipped"},
      // The forms a user here reaches: the review opened by hand, with
      // access granted.
      {PrivacyText::kFullDiskAccessTitle, "Folder access"},
      {PrivacyText::stepTitle(fdaStep), "Folder access"},
      {PrivacyText::kFullDiskAccessButton, "Continue with Folder Access"},
      {PrivacyText::kOverviewBody,
       "Linux asks no one before an app reads a folder, so Brevane measures "
       "every folder your account may read. It reads sizes only, never "
       "contents."},
      {PrivacyText::kFullDiskAccessLine,
       "Your account's permissions decide: a folder they refuse stays "
       "unmeasured (ls -ld shows who may read it). Brevane reads sizes only, "
       "never contents."},
      {PrivacyText::kAgentLine,
       "Background scans run as the agent under your account, so it reads "
       "the same folders."},
      {PrivacyText::stepBody(fdaStep),
       "Nothing to turn on: Linux asks no one, and Brevane reads every folder "
       "your account may read. This step ticks by itself within a few "
       "seconds."},
      {FDADragHelper::kTileCaption, "Runs under your account"},
      {FDADragHelper::kAgentLine, "Background scans run this copy:"},
  };
  // EXPECT and not ASSERT, so that one wrong sentence doesn't hide the ones after it.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(PrivacyTextTest, Summary) {
  PrivacyReview none(Doc(true), {}, {});
  // With Full Disk Access on, the folders route has no steps, so this is the summary of an empty
  // list.
  none.begin(Route::folders);
  EXPECT_EQ(PrivacyText::summary(none),
            "Nothing changed. Brevane keeps showing these folders at their "
            "last-known sizes, and asks again only when you choose Review.");
  // Linux: Full Disk Access granted from the start, its step done.
  PrivacyReview onLinux(Doc(true), {}, {});
  // Unlike the folders route, this one keeps its single step when access is granted already; the
  // summary needs that step to say access is on.
  onLinux.begin(Route::fullDiskAccess);
  EXPECT_EQ(onLinux.steps[0].state, State::granted);
  EXPECT_EQ(PrivacyText::summary(onLinux),
            "Folder access is on. Brevane can measure every folder your "
            "account may read.");
  PrivacyReview two(Doc(false), {}, {});
  two.begin(Route::folders);
  // Three steps: Desktop, Documents, Downloads. record acts on the current step and next moves on,
  // so i and the review's position advance together. The first two are granted and the third is
  // denied, which gives a count of 2.
  for (std::size_t i = 0; i < two.steps.size(); ++i) {
    two.record(i < 2 ? State::granted : State::denied);
    two.next(true);
  }
  EXPECT_EQ(PrivacyText::summary(two),
            "Brevane can now measure 2 folders. The others stay at their "
            "last-known sizes.");
  // Leaves the one granted Desktop step to check the singular. This works because summary reads
  // nothing of the review but its steps.
  two.steps.resize(1);
  EXPECT_EQ(PrivacyText::summary(two),
            "Brevane can now measure 1 folder. The others stay at their "
            "last-known sizes.");
}

TEST(FDADragHelperTest, ShownFromSettingsOpenedToTheNextEvent) {
  using Event = FDADragHelper::Event;
  FDADragHelper h;
  // handle returns whether the call changed what is shown, so a second settingsOpened gives false.
  EXPECT_TRUE(h.handle(Event::settingsOpened));
  EXPECT_FALSE(h.handle(Event::settingsOpened));
  EXPECT_TRUE(h.shown());
  for (Event e :
       {Event::granted, Event::reviewClosed, Event::closed, Event::leftStep}) {
    // A fresh helper for each event, so that each one starts from the shown state. Sent again, the
    // event finds the helper hidden and returns false.
    FDADragHelper shown;
    shown.handle(Event::settingsOpened);
    EXPECT_TRUE(shown.handle(e));
    EXPECT_FALSE(shown.shown());
    EXPECT_FALSE(shown.handle(e));
  }
  // The predicate decides whether there is a file to drag: a path it refuses gives nothing, one it
  // accepts comes back unchanged.
  auto none = [](const std::string&) { return false; };
  auto any = [](const std::string&) { return true; };
  EXPECT_EQ(FDADragHelper::fileToDrag("/x/brevane", none), std::nullopt);
  EXPECT_EQ(FDADragHelper::fileToDrag("/x/brevane", any), "/x/brevane");
}

}  // namespace
}  // namespace brevane::kit
