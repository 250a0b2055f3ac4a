#include "app/ui/style/focus_ring.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/chart/tokens.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/qt_warnings_fail.h"

namespace brevane::ui {
namespace {

// Two buttons and a control that shows its own focus, in a shown window.
struct Controls {
  QWidget window;
  PanelButton* first;
  PanelButton* second;
  QWidget* own;
  FocusRing* ring;
  Controls()
      : first(new PanelButton("First", {kit::Tokens::dark, false}, &window)),
        second(new PanelButton("Second", {kit::Tokens::dark, false}, &window)),
        own(new QWidget(&window)) {
    QPalette palette;
    palette.setColor(QPalette::Window, Colour(kit::Tokens::dark.bg));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(400, 120);
    first->setGeometry(20, 40, 100, 28);
    second->setGeometry(160, 40, 100, 28);
    own->setGeometry(300, 40, 60, 28);
    own->setFocusPolicy(Qt::StrongFocus);
    FocusRing::drawsFocus(*own);
    ring = new FocusRing(window);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // The pixel just outside the control's left edge, halfway down.
  QRgb LeftOf(QWidget* control) {
    const QRect r = control->geometry();
    return window.grab().toImage().pixel(r.left() - 2, r.center().y());
  }
};

TEST(FocusRingTest, RingsTheControlTheKeysFocused) {
  testing::QtWarningsFail strict;
  Controls c;
  const QRgb accent = Colour(kit::Tokens::dark.signal).rgb();
  const QRgb ground = Colour(kit::Tokens::dark.bg).rgb();
  // The window's activation focused a control: no key moved it there.
  EXPECT_EQ(c.ring->target(), nullptr);
  EXPECT_EQ(c.LeftOf(c.first), ground);

  c.second->setFocus(Qt::MouseFocusReason);
  c.first->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(c.ring->target(), c.first);
  EXPECT_EQ(c.LeftOf(c.first), accent);

  QTest::keyClick(c.first, Qt::Key_Tab);
  ASSERT_TRUE(c.second->hasFocus());
  EXPECT_EQ(c.ring->target(), c.second);
  EXPECT_EQ(c.LeftOf(c.second), accent);
  EXPECT_EQ(c.LeftOf(c.first), ground);

  // A control that shows its focus itself gets no ring.
  QTest::keyClick(c.second, Qt::Key_Tab);
  ASSERT_TRUE(c.own->hasFocus());
  EXPECT_EQ(c.ring->target(), nullptr);

  // A click focuses without a ring; the pointer shows where it acts.
  QTest::mouseClick(c.first, Qt::LeftButton);
  ASSERT_TRUE(c.first->hasFocus());
  EXPECT_EQ(c.ring->target(), nullptr);
  EXPECT_EQ(c.LeftOf(c.first), ground);

  // The ring follows its control when it moves.
  c.second->setFocus(Qt::BacktabFocusReason);
  c.second->move(180, 60);
  EXPECT_EQ(c.LeftOf(c.second), accent);
}

}  // namespace
}  // namespace brevane::ui
