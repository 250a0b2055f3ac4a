/*
 * Checks the banner against a real controller whose install step is replaced by one that records
 * the version and refuses. A fixture holds the controller, a plain host widget and the banner; its
 * Show method sets a state and then sizes the banner as a host would. The tests cover the text and
 * buttons of the visible states, the empty states, the clipping of notes and the way from a key
 * press or click back to the controller's state.
 */
#include "app/ui/main/update_banner.h"

#include <gtest/gtest.h>

#include <QLayout>
#include <QTest>

#include "app/ui/style/panel_button.h"
#include "app/ui/style/view_render.h"

namespace brevane::ui {
namespace {

using UpdateState = model::UpdateController::State;

// Version 2.0 with build 200 is newer than the fixture's running 1.0 with build 100.
kit::AppcastEntry Release(std::string notes) {
  auto e = kit::AppcastEntry::staged("app.brevane.Brevane", "2.0", 200);
  e.notesMD = std::move(notes);
  return e;
}

struct BannerFixture {
  BannerFixture() {
    model::UpdateController::Work work;
    work.running = {"app.brevane.Brevane", "1.0", 100};
    // The refusal ends an install in the failed state, so the test process is not replaced or
    // quit.
    work.install = [this](const kit::AppcastEntry& e) {
      installs.push_back(e.version);
      return kit::UpdateResult<void>(
          kit::Refuse(kit::UpdateError::install("stopped by the test")));
    };
    updates.setWork(work);
    host.resize(800, 600);
    banner = new UpdateBanner(&updates, &host);
  }
  void Show(UpdateState s) {
    updates.setState(std::move(s));
    // The host has no layout, so nothing else would size the banner. Activating the layout places
    // the children now instead of on a later event.
    banner->resize(banner->sizeFor(host.width()));
    if (banner->layout() != nullptr) banner->layout()->activate();
  }
  // Declared before host and so destroyed after it: the banner is the host's child and holds a
  // reference to this controller.
  model::UpdateController updates;
  std::vector<std::string> installs;
  QWidget host;
  UpdateBanner* banner;
};

TEST(UpdateBanner, EachStateItsLinesAndButtons) {
  struct Case {
    std::string name;
    UpdateState state;
    QString main;
    QString notes;
    QStringList buttons;
    bool spins;
  };
  const std::vector<Case> cases = {
      {"available",
       UpdateState::available(Release("Faster scans.\nA new chart.")),
       "Brevane 2.0 is available. You have 1.0.",
       "Faster scans.\nA new chart.",
       {"Later", "Install and Relaunch"},
       false},
      {"available-no-notes",
       UpdateState::available(Release("")),
       "Brevane 2.0 is available. You have 1.0.",
       "",
       {"Later", "Install and Relaunch"},
       false},
      {"installing",
       UpdateState::installing(Release("notes")),
       "Installing Brevane 2.0\u2026",
       "",
       {},
       true},
      {"failed",
       UpdateState::failed(
           "The update could not be installed: tar failed: <b>x</b>"),
       "The update could not be installed: tar failed: <b>x</b>",
       "",
       {"Dismiss"},
       false},
      {"up-to-date",
       UpdateState::upToDate(),
       "Brevane 1.0 is the latest version.",
       "",
       {"OK"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BannerFixture f;
    f.Show(c.state);
    EXPECT_TRUE(f.banner->shows());
    EXPECT_EQ(f.banner->mainLine(), c.main);
    EXPECT_EQ(f.banner->notes(), c.notes);
    EXPECT_EQ(f.banner->buttons(), c.buttons);
    EXPECT_EQ(f.banner->spins(), c.spins);
    // The 32 is the outer margin of 16 on both sides, so the limit is 752 in a host 800 wide.
    EXPECT_LE(f.banner->width(), UpdateBanner::kMaxWidth + 32);
    testing::RenderAlike(*f.banner, "update-banner-" + c.name + ".png");
  }
}

TEST(UpdateBanner, IdleAndCheckingShowNothing) {
  BannerFixture f;
  // Starts from a visible banner, so the checking state has to hide it and not merely leave it
  // hidden.
  f.Show(UpdateState::available(Release("x")));
  for (UpdateState s : {UpdateState::checking(), UpdateState::idle()}) {
    f.Show(s);
    EXPECT_FALSE(f.banner->shows());
    EXPECT_TRUE(f.banner->isHidden());
    EXPECT_EQ(f.banner->sizeFor(800), QSize(0, 0));
  }
}

TEST(UpdateBanner, NotesAreCutAtFourLinesAndShownLiterally) {
  BannerFixture f;
  f.Show(UpdateState::available(Release("one")));
  const int one = f.banner->height();
  f.Show(UpdateState::available(Release("1\n2\n3\n4")));
  const int four = f.banner->height();
  // Eight paragraphs must give the same height as four, while four must be taller than one;
  // together these show that the limit is reached and holds.
  f.Show(UpdateState::available(Release("1\n2\n3\n4\n5\n6\n7\n8")));
  EXPECT_GT(four, one);
  EXPECT_EQ(f.banner->height(), four);
  f.Show(
      UpdateState::available(Release("<b>bold</b> &amp; <a href=x>link</a>")));
  EXPECT_EQ(f.banner->notes(), "<b>bold</b> &amp; <a href=x>link</a>");
  testing::RenderAlike(*f.banner, "update-banner-long-notes.png");
}

TEST(UpdateBanner, ButtonsAndReturnActOnTheController) {
  BannerFixture f;
  f.host.show();
  f.host.activateWindow();
  // Window shortcuts react only in an active window, so the key press must wait for activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.host));
  f.Show(UpdateState::available(Release("")));
  QTest::keyClick(&f.host, Qt::Key_Return);
  // The controller enters the installing state during the key press; the refusal arrives later,
  // through the event loop.
  EXPECT_TRUE(f.updates.installing());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.updates.installing(); }, 60'000));
  // One entry proves that the key press started the install once.
  EXPECT_EQ(f.installs, std::vector<std::string>{"2.0"});
  EXPECT_EQ(f.banner->buttons(), QStringList{"Dismiss"});
  f.Show(UpdateState::upToDate());
  EXPECT_EQ(f.banner->buttons(), QStringList{"OK"});
  // Replaced buttons wait for deleteLater and may still be children here. Children are listed in
  // the order they were added, so the last one is the current OK button.
  f.banner->findChildren<PanelButton*>().back()->click();
  EXPECT_EQ(f.updates.state(), UpdateState::idle());
}

}  // namespace
}  // namespace brevane::ui
