// The permissions review's pages, the banner and the panel line drawn from
// the model in each state: what they say, which buttons they offer and
// whether those act, the keys Return and Escape, and a few pixels of each
// picture (renders in BREVANE_RENDER_DIR).
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "app/model/testing/chart_fixture.h"
#include "app/privacy/fda_drag_helper.h"
#include "app/privacy/privacy_text.h"
#include "app/ui/main/fda_drag_panel.h"
#include "app/ui/main/permission_parts.h"
#include "app/ui/main/permissions_banner.h"
#include "app/ui/main/permissions_review.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/view_render.h"

namespace brevane::ui {
namespace {

using Route = kit::PrivacyReview::Route;
using State = kit::PrivacyReview::State;

// The label "~/" + name is what decides whether a folder is askable and what its overview row
// shows, so the names in Guarded() choose the kind of row. The fields are filled by position and
// must follow the struct's order.
kit::PrivacyDoc::Folder Folder(const std::string& name, const char* state,
                               std::optional<std::uint64_t> bytes) {
  return {"/home/u/" + name, "~/" + name, "protected", state, bytes,
          std::nullopt};
}

// Three askable folders needing permission, two that only Full Disk
// Access opens (one measured), access unknown.
kit::PrivacyDoc Guarded() {
  kit::PrivacyDoc doc;
  doc.folders = {Folder("Desktop", "needs_permission", 2'000'000'000),
                 Folder("Documents", "needs_permission", std::nullopt),
                 Folder("Downloads", "needs_permission", 500'000'000),
                 Folder("Pictures", "needs_permission", 3'000'000'000),
                 Folder("Library/Mail", "needs_permission", 1'000'000'000),
                 Folder("Music", "measured", 7'000'000)};
  // Counts the entries marked needs_permission; Music is measured and left out.
  doc.needsPermission = 5;
  // The sum of the known sizes: 2 + 0.5 + 3 + 1 = 6.5 GB. Documents has no size and adds nothing,
  // and Music is already measured.
  doc.unmeasuredBytes = 6'500'000'000;
  doc.fullDiskAccess = false;
  doc.fullDiskAccessKnown = false;
  return doc;
}

// Puts the enabled state into the text, so one list comparison checks order, captions and state: a
// disabled Allow reads "Allow(off)".
QStringList Titles(const std::vector<PanelButton*>& buttons) {
  QStringList out;
  for (PanelButton* b : buttons)
    out << b->title() + (b->isEnabled() ? "" : "(off)");
  return out;
}

// Whether some pixel of the picture is the colour, give or take a shade.
bool Shows(const QImage& image, const QColor& colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Adds up the differences of the three channels, so smoothed edges and small rounding still
      // match: 4 + 4 + 3 = 11 passes, 4 + 4 + 4 = 12 does not.
      if (std::abs(c.red() - colour.red()) +
              std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <
          12)
        return true;
    }
  return false;
}

QImage Render(QWidget& view, const std::string& name) {
  // Sizes the view twice because layout requests are posted events: the first call gives a
  // starting size, processEvents carries the requests out, and the second call takes up any new
  // size hint before the picture is made.
  view.adjustSize();
  QApplication::processEvents();
  view.adjustSize();
  return testing::RenderAlike(view, name);
}

// A model on its first launch with the decision running and the review open at the overview. Tests
// change single values from there.
struct Fixture {
  // Must stay above model, which is bound to it: members are initialised in the order they are
  // declared.
  model::testing::ChartModel chart;
  model::AppModel& model = *chart;
  Fixture(kit::PrivacyDoc doc = Guarded()) {
    model.snapshotOnly = true;
    model.privacyLostPreview = false;
    model.setPrivacy(doc);
    model.setDeciding(true);
    // With no index the model counts as on its first launch; a later test sets 3 to end that.
    model.indexCount = 0;
    model.openReview();
  }
  // Moves a copy of the review to one step and records a state there. Route::folders with index 1
  // and waiting passes Desktop without an answer and leaves Documents waiting, which is "review
  // step 2 of 3". The index must be below the route's number of steps, and a review must be open,
  // since it is dereferenced.
  void at(Route route, std::size_t index, State state) {
    kit::PrivacyReview r = *model.review();
    r.begin(route);
    for (std::size_t i = 0; i < index; ++i) r.next(false);
    r.record(state);
    model.setReview(r);
  }
};

// Each case drives the model first and then builds a new view, so it checks the page made by the
// constructor's refresh. Buttons are listed in page order, which is why "Open Files and Folders",
// above the badge, comes before "Not Now". Green is expected just where a granted badge is on the
// page.
TEST(PermissionsReviewTest, PagesInEachState) {
  const QColor green = kGrantedGreen;
  const struct {
    const char* name;
    std::optional<Route> route;  // none: the overview
    std::size_t index;
    State state;
    bool summary;
    bool deciding;
    const char* stage;
    QStringList buttons;
    bool showsGreen;
  } cases[] = {
      {"overview",
       std::nullopt,
       0,
       State::notYet,
       false,
       true,
       "review overview",
       {"Not Now", "Allow Folders One by One\u2026",
        "Continue with Folder Access"},
       false},
      {"folder-not-yet",
       Route::folders,
       0,
       State::notYet,
       false,
       true,
       "review step 1 of 3",
       {"Not Now", "Skip", "Allow"},
       false},
      {"folder-waiting",
       Route::folders,
       1,
       State::waiting,
       false,
       true,
       "review step 2 of 3",
       {"Not Now", "Skip", "Allow(off)"},
       false},
      {"folder-granted",
       Route::folders,
       0,
       State::granted,
       false,
       true,
       "review step 1 of 3",
       {"Not Now", "Next"},
       true},
      {"folder-denied-last",
       Route::folders,
       2,
       State::denied,
       false,
       true,
       "review step 3 of 3",
       {"Open Files and Folders", "Not Now", "Done"},
       false},
      {"folder-skipped",
       Route::folders,
       0,
       State::skipped,
       false,
       true,
       "review step 1 of 3",
       {"Not Now", "Skip", "Allow"},
       false},
      {"fda-waiting",
       Route::fullDiskAccess,
       0,
       State::waiting,
       false,
       true,
       "review step 1 of 1",
       {"Not Now", "Skip", "Open System Settings Again"},
       false},
      {"summary-first-run",
       Route::folders,
       0,
       State::granted,
       true,
       true,
       "review summary",
       {"Start the First Scan"},
       true},
      {"summary-offers-scan",
       Route::folders,
       0,
       State::granted,
       true,
       false,
       "review summary",
       {"Later", "Scan the Newly Allowed Folders Now"},
       true},
      {"summary-nothing",
       Route::folders,
       0,
       State::denied,
       true,
       false,
       "review summary",
       {"Close"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.route) f.at(*c.route, c.index, c.state);
    if (c.summary) {
      kit::PrivacyReview r = *f.model.review();
      // Leaves the remaining steps unanswered until the summary is reached. The first pass acts on
      // the step that at() has just recorded; the summaries that expect green rely on its granted
      // state surviving that.
      while (r.stage.place == kit::PrivacyReview::Stage::Place::step)
        r.next(true);
      f.model.setReview(r);
    }
    // Comes after the fixture, which starts with a running decision; the summaries with "Later" or
    // "Close" are reached just when this turns it off.
    f.model.setDeciding(c.deciding);
    PermissionsReview view(f.model, true, kit::Tokens::dark);
    EXPECT_EQ(view.stage().toStdString(), c.stage);
    EXPECT_EQ(Titles(view.buttons()), c.buttons);
    const QImage image = Render(view, std::string("review-") + c.name + ".png");
    EXPECT_EQ(image.width(), PermissionsReview::kWidth);
    EXPECT_EQ(Shows(image, green), c.showsGreen);
    // The inline outline in rule at the edge; the ground is bg.
    EXPECT_EQ(image.pixelColor(0, image.height() / 2),
              Colour(kit::Tokens::dark.rule));
    // x = 10 lies within the page's 24 px margin, where no text or box can cover the ground.
    EXPECT_EQ(image.pixelColor(10, image.height() / 2),
              Colour(kit::Tokens::dark.bg));
  }
}

TEST(PermissionsReviewTest, OverviewRowsTitlesAndTheFoldersRoute) {
  Fixture f;
  {
    // A sheet, not inline. The inner scope destroys this view before the model is changed below.
    PermissionsReview view(f.model, false, kit::Tokens::dark);
    const QStringList texts = view.texts();
    EXPECT_TRUE(texts.contains(kit::PrivacyText::kFirstRunTitle));
    EXPECT_TRUE(texts.contains(kit::PrivacyText::kFirstRunBody));
    // An askable folder has a row of its own under its full label, unlike the shared row, which
    // uses short names such as "Mail" for "~/Library/Mail".
    EXPECT_TRUE(texts.contains("~/Desktop"));
    // Only Full Disk Access opens these; the measured one is in no row.
    EXPECT_TRUE(texts.contains("Pictures, Mail"))
        << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("~4 GB")) << texts.join("|").toStdString();
    EXPECT_FALSE(texts.join("|").contains("Music"));
    const QImage image = Render(view, "review-sheet-overview.png");
    EXPECT_NE(image.pixelColor(0, image.height() / 2),
              Colour(kit::Tokens::dark.rule))
        << "a sheet has no outline";
  }
  // Not the first launch, access lost: the lost title; not deciding: the
  // plain title and the lost line.
  f.model.privacyLostPreview = true;
  // Needed for the lost title: title() asks about the first launch before it asks about lost
  // access.
  f.model.indexCount = 3;
  EXPECT_EQ(PermissionsReview::title(f.model), kit::PrivacyText::kLostTitle);
  f.model.setDeciding(false);
  EXPECT_EQ(PermissionsReview::title(f.model),
            kit::PrivacyText::kOverviewTitle);
  // Built after the decision has ended, to show that the lost line stays although the title is the
  // plain one.
  PermissionsReview view(f.model, true, kit::Tokens::dark);
  EXPECT_TRUE(view.texts().contains(kit::PrivacyText::kLostLine));

  // Every askable folder granted: the folders route is not offered.
  kit::PrivacyReview r = *f.model.review();
  EXPECT_TRUE(PermissionsReview::foldersOffered(r));
  r.begin(Route::folders);
  for (int i = 0; i < 3; ++i) {
    r.record(State::granted);
    r.next(false);
  }
  // A new review of the same document with the three askable labels passed in as already granted.
  // Pictures and Mail are still closed, but they are not askable and so do not keep the route on
  // offer.
  kit::PrivacyReview again(*f.model.privacy(),
                           {"~/Desktop", "~/Documents", "~/Downloads"}, {});
  EXPECT_FALSE(PermissionsReview::foldersOffered(again));
  // This platform: only the Full Disk Access row, granted.
  kit::PrivacyDoc open;
  // An empty document gives no folder rows, so the range behind the first row is empty and nothing
  // is offered.
  EXPECT_FALSE(
      PermissionsReview::foldersOffered(kit::PrivacyReview(open, {}, {})));
}

TEST(PermissionsReviewTest, ReturnAndEscapeActInline) {
  Fixture f;
  // Declared after the fixture and so destroyed before it: the view, a child of the window, goes
  // before the model it refers to.
  QWidget window;
  auto* view = new PermissionsReview(f.model, true, kit::Tokens::dark, &window);
  window.show();
  // The keys need a window that is really on screen, so the test stops here if it does not appear.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Sent to the window and not to a button, so the default button has to answer without being
  // focused. On the overview that is the Full Disk Access button, whose route has one step.
  QTest::keyClick(&window, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(view->stage().toStdString(), "review step 1 of 1")
      << "Full Disk Access";
  // Acts on the page rebuilt after Return, so this also checks that the new page's cancel button
  // answers the key.
  QTest::keyClick(&window, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(view->stage().toStdString(), "review none");
  EXPECT_FALSE(f.model.deciding()) << "Not Now makes the decision";
}

// The banner needs all three: its flag set, a document, and no running decision. Lost access does
// not change whether it shows, just whether the lost line is among its texts.
TEST(PermissionsBannerTest, ShowsOnlyWhenDueAndNotDeciding) {
  const struct {
    const char* name;
    bool banner, doc, deciding, lost, shows;
  } cases[] = {
      {"due", true, true, false, false, true},
      {"lost", true, true, false, true, true},
      {"deciding", true, true, true, false, false},
      {"no document", true, false, false, false, false},
      {"not due", false, true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model::testing::ChartModel chart;
    model::AppModel& model = *chart;
    model.privacyLostPreview = c.lost;
    // Without this call the model has no document, which is the "no document" case: the flag alone
    // must not bring the banner up.
    if (c.doc) model.setPrivacy(Guarded());
    model.setDeciding(c.deciding);
    model.setPrivacyBanner(c.banner);
    PermissionsBanner banner(model, kit::Tokens::dark);
    banner.refresh();
    EXPECT_EQ(banner.shows(), c.shows);
    if (!c.shows) continue;
    EXPECT_EQ(Titles(banner.buttons()),
              (QStringList{"Not Now", "Review\u2026"}));
    banner.resize(900, banner.sizeHint().height());
    const QImage image =
        Render(banner, std::string("banner-") + c.name + ".png");
    // y = 5 is in the ground above the box and y = 20 is past the box's top edge, so the pair
    // fixes where the box begins.
    EXPECT_EQ(image.pixelColor(450, 5), Colour(kit::Tokens::dark.bg))
        << "10 px above the box";
    EXPECT_EQ(image.pixelColor(450, 20), Colour(kit::Tokens::dark.surface));
    const QStringList texts = banner.texts();
    // Compared with c.lost and not just expected, so the line must also be absent when access was
    // not lost.
    EXPECT_EQ(texts.contains(kit::PrivacyText::kLostLine), c.lost);
  }
}

// Both views watch one model, so a click in the banner shows which part of the state each depends
// on: the banner on its own flag, the line on the folders that still need permission.
TEST(PermissionsBannerTest, NotNowSnoozesTheBannerButNotTheLine) {
  model::testing::ChartModel chart;
  model::AppModel& model = *chart;
  model.privacyLostPreview = false;
  model.setPrivacy(Guarded());
  model.setPrivacyBanner(true);
  bool opened = false;
  PermissionsBanner banner(model, kit::Tokens::dark);
  PermissionsPanelLine line(model, kit::Tokens::dark, [&] { opened = true; });
  ASSERT_TRUE(banner.shows());
  ASSERT_TRUE(line.shows());
  // The front button is "Not Now", the first in the order the previous test checks.
  banner.buttons().front()->click();
  EXPECT_FALSE(model.privacyBanner());
  EXPECT_FALSE(banner.shows());
  EXPECT_TRUE(line.shows());
  line.resize(356, line.sizeHint().height());
  Render(line, "panel-line.png");
  line.buttons().front()->click();
  // One click must do both: open the review in the model and call the callback given to the line.
  EXPECT_TRUE(model.review());
  EXPECT_TRUE(opened);
  // Full Disk Access: nothing still needs permission.
  kit::PrivacyDoc granted = Guarded();
  // The folders and the count of 5 stay as they were, so it is this flag alone that hides the
  // line.
  granted.fullDiskAccess = true;
  model.setPrivacy(granted);
  EXPECT_FALSE(line.shows());
}

TEST(FDADragPanelTest, ContentWithAndWithoutTheAgent) {
  model::testing::ChartModel chart;  // the application
  // Indexed by the bool: 0 holds the height without the agent, 1 the height with it.
  int heights[2] = {};
  for (bool agent : {false, true}) {
    SCOPED_TRACE(agent);
    FDADragHelperView view(
        BREVANE_BINARY,
        agent ? std::optional<QString>(BREVANE_BINARY) : std::nullopt, {},
        kit::Tokens::dark);
    const QImage image =
        Render(view, agent ? "drag-helper-agent.png" : "drag-helper.png");
    EXPECT_EQ(image.width(), FDADragHelperView::kWidth);
    heights[agent] = image.height();
    EXPECT_EQ(image.pixelColor(0, image.height() / 2),
              Colour(kit::Tokens::dark.rule));
    EXPECT_EQ(image.pixelColor(4, image.height() / 2),
              Colour(kit::Tokens::dark.surface));
    QStringList texts;
    for (QLabel* l : view.findChildren<QLabel*>()) texts << l->text();
    // Checks both ways: the agent's name must appear with an agent path and be absent without one.
    EXPECT_EQ(texts.contains(kit::FDADragHelper::kAgentName), agent);
    EXPECT_TRUE(texts.contains(kit::FDADragHelper::kSizesOnly));
  }
  EXPECT_GT(heights[1], heights[0]) << "the agent's part adds height";
}

TEST(FDADragPanelTest, FloatsWithoutFocusAtTheCornerAndClosesOnce) {
  model::testing::ChartModel chart;
  FDADragPanel panel;
  int closes = 0;
  panel.onClose = [&] { ++closes; };
  panel.show(BREVANE_BINARY, std::nullopt);
  QWidget* window = panel.window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->windowFlags() & Qt::Tool);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(window->windowTitle(), kit::FDADragHelper::kTitle);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // QRect's right() and bottom() are the last pixel inside, one less than left plus width or top
  // plus height. Both sides use them, so the difference is the plain 24 px gap.
  EXPECT_EQ(window->geometry().right(), area.right() - 24);
  EXPECT_EQ(window->geometry().bottom(), area.bottom() - 24);
  // A second show keeps the one window where the user moved it.
  window->move(10, 10);
  panel.show(BREVANE_BINARY, std::nullopt);
  EXPECT_EQ(panel.window(), window);
  EXPECT_EQ(window->pos(), QPoint(10, 10));
  // Found by its accessible name, so this also requires the cross to carry that name.
  QWidget* cross = nullptr;
  for (QWidget* w : window->findChildren<QWidget*>())
    if (w->accessibleName() == "Close") cross = w;
  ASSERT_NE(cross, nullptr);
  QTest::mouseClick(cross, Qt::LeftButton);
  // The close is delivered through the event loop and not from within the click: the count is 0
  // here and 1 once events have run. A handler can then take the window down without destroying a
  // widget still handling its click.
  EXPECT_EQ(closes, 0) << "after the click has returned";
  QApplication::processEvents();
  EXPECT_EQ(closes, 1);
  panel.hide();
  // hide() gives the window up, so the pointer taken earlier must not be used from here on.
  EXPECT_EQ(panel.window(), nullptr);
}

}  // namespace
}  // namespace brevane::ui
