/*
 * Checks the panel on hand-built sheets, with no engine involved. The static helpers (path
 * shortening, chips, picture input) are called directly and compared as plain values. The rest
 * builds whole panels: some are only asked for their state, some are rendered off screen so that
 * geometry can be read, and those driven by clicks and keys are first shown in a real window.
 * Sheet supplies nearly all the input, and the tests then change the one field they are about. The
 * chip layout tests share two helpers: one sizes and renders the panel, and the other checks the
 * geometry that this leaves behind.
 */
#include "app/ui/explain/explain_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QUuid>

#include "app/chart/pig.h"
#include "app/entry/test_support.h"
#include "app/ui/explain/explain_parts.h"
#include "app/ui/explain/share_picture.h"
#include "app/ui/pig/pig_view.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/qt_warnings_fail.h"

namespace brevane::ui {
namespace {

using kit::ExplainFacts;

// The rows fix where shortening stops. The folder must stand at the very start of the path, so
// "/srv/home/u/x" and "Users/u/x/y" stay as they are, and a slash must follow the user name:
// "/home/u/" becomes "~/" but "/home/u" is unchanged. The user name itself is free.
TEST(ExplainPanelTest, TildeWritesPathsBelowAnyUserFolderFromHome) {
  const struct {
    const char* path;
    const char* shown;
  } cases[] = {
      {"/Users/u/Projects/x", "~/Projects/x"},
      {"/Users/u/x", "~/x"},
      {"/Users/u/", "~/"},
      {"/Users/u", "/Users/u"},
      {"/home/someone-else/src/a", "~/src/a"},
      {"/home/u/", "~/"},
      {"/home/u", "/home/u"},
      {"/Volumes/Data/x", "/Volumes/Data/x"},
      {"/srv/home/u/x", "/srv/home/u/x"},
      {"Users/u/x/y", "Users/u/x/y"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExplainPanel::tilde(c.path), c.shown) << c.path;
  }
}

// Chips are compared as a whole list, so their order (git, processes, sizes) is checked along with
// their texts. A skipped git probe does not show its raw reason: a folder that is no repository
// root gets its own wording, while "timed out" becomes a bare "not checked".
TEST(ExplainPanelTest, ChipsTellGitProcessesAndSizes) {
  using Chips = std::vector<std::pair<std::string, std::string>>;
  ExplainFacts skipped;
  skipped.probes = std::map<std::string, ExplainFacts::Probe>{
      {"git", {.skipped = "not a repository or worktree root"}}};
  skipped.processes = 0;
  EXPECT_EQ(ExplainPanel::chips(skipped),
            (Chips{{"git", "not a repository root, not checked"},
                   {"processes", "none working inside"},
                   {"sizes", "exact"}}));

  ExplainFacts other;
  other.probes = std::map<std::string, ExplainFacts::Probe>{
      {"git", {.skipped = "timed out"}}};
  other.processes = 3;
  other.exclusiveApprox = true;
  EXPECT_EQ(ExplainPanel::chips(other),
            (Chips{{"git", "not checked"},
                   {"processes", "3 working inside"},
                   {"sizes", "approximate"}}));

  // Git facts win over a probe; a probe that ran (no reason) gives none.
  ExplainFacts repo = other;
  // The timed-out probe copied from other is still set here, which is what puts the two in
  // competition. onRemote being true adds no words to the chip.
  repo.git = ExplainFacts::Git{.dirty = 2, .untracked = 1, .onRemote = true};
  // An unset count drops the chip altogether, unlike the 0 above, which is a known answer and
  // reads "none working inside".
  repo.processes.reset();
  repo.exclusiveApprox = false;
  EXPECT_EQ(ExplainPanel::chips(repo),
            (Chips{{"git", "2 changed, 1 untracked"}, {"sizes", "exact"}}));
  ExplainFacts ran;
  ran.probes = std::map<std::string, ExplainFacts::Probe>{{"git", {}}};
  EXPECT_EQ(ExplainPanel::chips(ran), (Chips{{"sizes", "exact"}}));
}

// Leaves totals, note, git, probes and processes unset. Without totals each place falls back to
// its shared bytes in the picture, and the only chip is the one for sizes. Tests that need more
// set it on the returned sheet.
model::ExplainSheet Sheet(std::uint64_t naive, std::uint64_t exclusive,
                          std::vector<ExplainFacts::Place> places) {
  model::ExplainSheet sheet;
  sheet.id = QUuid::createUuid();
  sheet.title = "src";
  sheet.path = "/home/u/src";
  sheet.verdict = "Deleting frees about 1 GB.";
  ExplainFacts facts;
  facts.naive = naive;
  facts.exclusive = exclusive;
  facts.sharedWith = std::move(places);
  sheet.facts = facts;
  return sheet;
}

TEST(ExplainPanelTest, InputTakesKnownTotalsAndElseTheSharedBytes) {
  // The figures add up: 1'000 exclusive plus 1'500 and 500 shared make the 3'000 expected as
  // distinct.
  model::ExplainSheet sheet = Sheet(3'000, 1'000,
                                    {{.path = "/home/u/a", .bytes = 1'500},
                                     {.path = "/home/u/b", .bytes = 500}});
  // Totals are looked up by the place's path, so the key must match the one in the places exactly.
  // Only the first place gets one.
  sheet.totals["/home/u/a"] = 9'000;
  const auto in = ExplainPanel::input(sheet);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->path, "/home/u/src");
  EXPECT_EQ(in->distinct, 3'000);
  EXPECT_EQ(in->exclusive, 1'000);
  ASSERT_EQ(in->places.size(), 2u);
  EXPECT_EQ(in->places[0].total, 9'000);
  EXPECT_EQ(in->places[1].total, 500) << "no total: its shared bytes";
  sheet.facts.reset();
  EXPECT_FALSE(ExplainPanel::input(sheet));
}

// More exclusive than naive bytes (the engine's two counts disagree): the
// shared size is nothing, not a negative count wrapped into a huge one.
TEST(ExplainPanelTest, TheSharedSentenceNeverGoesBelowNothing) {
  // Unsigned, 1'000 - 5'000'000'000 would wrap to about 1.8e19. The sentence must say 0 B even
  // though the place itself reports 1'000 bytes.
  ExplainPanel panel(
      Sheet(1'000, 5'000'000'000, {{.path = "/Users/u/x", .bytes = 1'000}}),
      5e11, 1e12, {}, kit::Tokens::dark);
  EXPECT_FALSE(panel.sharedSentenceText()) << "only in the preview";
  panel.setPreview(true);
  EXPECT_EQ(panel.sharedSentenceText(),
            QString("The shared 0 B stays, still used by ~/x."));
  EXPECT_EQ(panel.sizeTextFor(true), "freed 5 GB");
}

// Both switches start off and the buttons drive them; the pig is thinner
// in the preview, and at its thinnest when the folder frees more than the
// disk holds in use.
TEST(ExplainPanelTest, PreviewAndVerdictToggle) {
  // The disk starts at 8e11 / 1e12 = 0.8 full and drops to 0.799 in the preview. The shared part
  // is 3 GB - 1 GB = 2 GB.
  ExplainPanel panel(Sheet(3'000'000'000, 1'000'000'000,
                           {{.path = "/home/u/copy", .bytes = 2'000'000'000}}),
                     8e11, 1e12, {}, kit::Tokens::dark);
  panel.resize(panel.sizeHint());
  // isVisible is true only when the ancestors are shown too, so the verdict checks below need a
  // window on screen. isHidden reports just the widget's own state.
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  ASSERT_NE(panel.previewButton(), nullptr);
  EXPECT_EQ(panel.doneButton(), nullptr) << "no close, no Done";
  EXPECT_EQ(panel.previewButton()->title(), "Preview delete");
  EXPECT_EQ(panel.previewButton()->accessibleDescription(), "off");
  EXPECT_EQ(panel.sizeText()->text(), "frees \u2248 1 GB");
  EXPECT_TRUE(panel.sharedSentence()->isHidden());
  EXPECT_FALSE(panel.sharePicture()->preview());
  EXPECT_FALSE(panel.verdictText().isVisible());
  const double fat = panel.pig()->fatness();
  EXPECT_DOUBLE_EQ(fat, kit::Pig::fatness(0.8));

  QTest::mouseClick(panel.previewButton(), Qt::LeftButton);
  EXPECT_TRUE(panel.preview());
  EXPECT_EQ(panel.previewButton()->title(), "Undo preview");
  EXPECT_EQ(panel.previewButton()->accessibleDescription(), "on");
  EXPECT_EQ(panel.sizeText()->text(), "freed 1 GB");
  EXPECT_EQ(panel.sharedSentence()->text(),
            "The shared 2 GB stays, still used by ~/copy.");
  EXPECT_FALSE(panel.sharedSentence()->isHidden());
  EXPECT_TRUE(panel.sharePicture()->preview());
  // The pig glides to the thinner disk.
  EXPECT_LT(panel.pigFatness(), fat);
  // pigFatness gives the target at once, while the pig's own value follows as the event loop runs
  // the animation. The comparison is exact, so the glide has to end on the target itself. The
  // minute is an upper limit, not a delay.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return panel.pig()->fatness() == panel.pigFatness(); }, 60'000));

  QTest::mouseClick(panel.previewButton(), Qt::LeftButton);
  EXPECT_FALSE(panel.preview());
  EXPECT_EQ(panel.sizeText()->text(), "frees \u2248 1 GB");
  EXPECT_TRUE(panel.sharedSentence()->isHidden());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return panel.pig()->fatness() == fat; }, 60'000));

  QTest::mouseClick(&panel.verdictToggle(), Qt::LeftButton);
  EXPECT_TRUE(panel.verdictShown());
  EXPECT_TRUE(panel.verdictText().isVisible());
  QTest::mouseClick(&panel.verdictToggle(), Qt::LeftButton);
  EXPECT_FALSE(panel.verdictText().isVisible());

  // Used minus freed is 1'000 - 2'000, below zero, and has to be held at 0. This panel is never
  // shown and the pig is read without waiting, so the value must already stand when setPreview
  // returns.
  ExplainPanel tiny(Sheet(2'000, 2'000, {}), 1'000, 1e12, {},
                    kit::Tokens::dark);
  tiny.setPreview(true);
  EXPECT_EQ(tiny.pig()->fatness(), 0) << "below nothing: the thinnest pig";
  EXPECT_FALSE(tiny.sharedSentenceText()) << "no places, no sentence";
  // A capacity of 0 means unknown. Dividing by it would give infinity, so the pig has to fall back
  // to its thinnest.
  ExplainPanel noCapacity(Sheet(2'000, 2'000, {}), 1'000, 0, {},
                          kit::Tokens::dark);
  EXPECT_EQ(noCapacity.pig()->fatness(), 0);
}

// A past folder's note, a path longer than the header (elided in the
// middle) and places without a known total (their slices fill their bars).
TEST(ExplainPanelTest, RendersANoteALongPathAndPlacesWithoutTotals) {
  model::ExplainSheet sheet =
      Sheet(3'000'000'000, 0,
            {{.path = "/home/u/a", .bytes = 2'000'000'000},
             {.path = "/home/u/b", .bytes = 1'000'000'000}});
  sheet.path =
      "/home/u/" + std::string(40, 'd') + "/" + std::string(40, 'e') + "/src";
  sheet.note = "This is about the folder on the disk now, not as it was then.";
  ExplainPanel panel(
      sheet, 5e11, 1e12, [] {}, kit::Tokens::dark);
  // Polishing comes first because style and fonts affect the size hint the panel is then given.
  panel.ensurePolished();
  panel.resize(panel.sizeHint());
  QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Colour(kit::Tokens::dark.bg));
  panel.render(&image);
  testing::SaveRender(image, "explain-note-long-path.png");
  auto* path = panel.findChild<ExplainParts::MiddleElided*>();
  ASSERT_NE(path, nullptr);
  EXPECT_TRUE(path->shown().contains(QChar(0x2026))) << "elided";
  EXPECT_TRUE(path->shown().endsWith("/src"));
  // Each place adds 48 to a base of 104, so one gives 152 and five give 344, as the engine test
  // expects. With no places the height is 82, so the sum holds only from one place up.
  EXPECT_EQ(panel.sharePicture()->height(), 48 * 2 + 104);
}

// The chips as laid out in a panel of its own size, rendered to name.
std::vector<ExplainParts::Chip*> LaidOutChips(ExplainPanel& panel,
                                              const std::string& name) {
  panel.ensurePolished();
  panel.resize(panel.sizeHint());
  QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Colour(kit::Tokens::dark.bg));
  // Rendering also brings the layout of a panel that was never shown up to date, so chip positions
  // are to be read only after it.
  panel.render(&image);
  testing::SaveRender(image, name);
  std::vector<ExplainParts::Chip*> chips;
  // Callers take the front chip as git and the back one as the last laid out. The pointers belong
  // to the panel and end with it.
  for (auto* chip : panel.findChildren<ExplainParts::Chip*>()) {
    chips.push_back(chip);
  }
  return chips;
}

// Every chip lies inside the panel's margins, over no other part of it.
void ExpectChipsInside(const ExplainPanel& panel,
                       const std::vector<ExplainParts::Chip*>& chips) {
  // A widget's geometry is relative to its parent, so these comparisons hold for chips placed
  // directly on the panel.
  const QRect inside =
      panel.contentsRect().marginsRemoved(panel.layout()->contentsMargins());
  for (const ExplainParts::Chip* chip : chips) {
    const std::string name = chip->name().toStdString();
    EXPECT_TRUE(inside.contains(chip->geometry())) << name;
    for (const QWidget* other :
         panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // Hidden parts, such as the closed verdict, take no room, so their geometry means nothing
      // here. Other chips are not skipped: chips must not overlap each other either.
      if (other == chip || other->isHidden()) continue;
      EXPECT_FALSE(other->geometry().intersects(chip->geometry()))
          << name << " over " << other->metaObject()->className() << " "
          << other->accessibleName().toStdString();
    }
  }
}

// Chips that do not fit one line wrap to the next; a chip wider than the
// whole line ends in "…" and its tooltip holds the whole text.
TEST(ExplainPanelTest, ChipsWrapAndALongOneIsElided) {
  model::ExplainSheet sheet = Sheet(3'000, 1'000, {});
  sheet.facts->git = ExplainFacts::Git{.dirty = 1,
                                       .untracked = 1,
                                       .ahead = 1,
                                       .onRemote = true,
                                       .localOnlyCommits = 1,
                                       .stashes = 1,
                                       .linkedWorktrees = 1};
  sheet.facts->processes = 1;
  sheet.facts->exclusiveApprox = true;
  {
    ExplainPanel panel(
        sheet, 5e11, 1e12, [] {}, kit::Tokens::dark);
    const auto chips = LaidOutChips(panel, "explain-chips-wrap.png");
    ASSERT_EQ(chips.size(), 3u);
    ExpectChipsInside(panel, chips);
    for (const ExplainParts::Chip* chip : chips) {
      EXPECT_GE(chip->width(), chip->sizeHint().width()) << "each fits a line";
      EXPECT_EQ(chip->shownValue(), chip->value());
      EXPECT_TRUE(chip->toolTip().isEmpty());
    }
    EXPECT_GT(chips.back()->y(), chips.front()->y()) << "a second line";
  }

  // Replaces the git facts whole but keeps the process count and the approximate sizes, so there
  // are still three chips.
  sheet.facts->git = ExplainFacts::Git{.branch = std::string(200, 'b'),
                                       .onRemote = false,
                                       .linkedWorktree = true};
  ExplainPanel panel(
      sheet, 5e11, 1e12, [] {}, kit::Tokens::dark);
  const auto chips = LaidOutChips(panel, "explain-chips-elided.png");
  ASSERT_EQ(chips.size(), 3u);
  ExpectChipsInside(panel, chips);
  const ExplainParts::Chip* git = chips.front();
  EXPECT_EQ(git->name(), "git");
  EXPECT_TRUE(git->shownValue().endsWith(QChar(0x2026))) << "elided";
  EXPECT_TRUE(git->toolTip().contains(git->value()));
}

TEST(ExplainPanelTest, DoneAndReturnClose) {
  // Declared before the panel, whose close callback refers to it.
  int closed = 0;
  ExplainPanel panel(
      Sheet(3'000, 1'000, {}), 0, 0, [&] { ++closed; }, kit::Tokens::dark);
  panel.resize(panel.sizeHint());
  panel.show();
  // A widget gets keyboard focus only while its window is active, which the setFocus below depends
  // on.
  QApplication::setActiveWindow(&panel);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  ASSERT_NE(panel.doneButton(), nullptr);
  QTest::mouseClick(panel.doneButton(), Qt::LeftButton);
  EXPECT_EQ(closed, 1);
  QTest::keyClick(&panel, Qt::Key_Return);
  EXPECT_EQ(closed, 2);
  // Also while the preview button has the focus.
  panel.previewButton()->setFocus();
  // Enter on the keypad is a different key from Return and must close as well. It must also not
  // press the focused button, hence the check that the preview stays off.
  QTest::keyClick(panel.previewButton(), Qt::Key_Enter);
  EXPECT_EQ(closed, 3);
  EXPECT_FALSE(panel.preview());
}

}  // namespace
}  // namespace brevane::ui
