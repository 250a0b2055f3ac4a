/*
 * Checks the look and the size of the panel button, and the fading of its notice sibling. The look
 * is tested by grabbing a host widget and comparing one pixel of the button's fill with the colour
 * that blending over the ground should give. The size tests compare hints and need no pixels.
 */
#include "app/ui/style/panel_button.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTest>

#include "app/ui/style/app_palette.h"
#include "app/ui/style/dimmed_when_disabled.h"
#include "app/ui/style/notice_button.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/scan_views_fixture.h"

namespace brevane::ui {
namespace {

// The colour a fully covered pixel gets: the fill over bg at an opacity.
QRgb Over(const kit::RGB& top, double opacity) {
  const QColor a = Colour(kit::Tokens::dark.bg), b = Colour(top);
  const auto mix = [&](int x, int y) {
    // Moves a channel from the ground towards the fill: from 20 to 220 at 0.7 gives 20 + 200 * 0.7
    // = 160.
    return static_cast<int>(std::lround(x + (y - x) * opacity));
  };
  return qRgb(mix(a.red(), b.red()), mix(a.green(), b.green()),
              mix(a.blue(), b.blue()));
}

// Allows two levels a channel for rounding while blending; alpha is not compared.
bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 2 &&
         std::abs(qGreen(a) - qGreen(b)) <= 2 &&
         std::abs(qBlue(a) - qBlue(b)) <= 2;
}

// A primary button on the window's ground, as the host shows it.
struct OnGround {
  // Declared before the button because the button's constructor takes it as parent. As the parent
  // it also deletes the button.
  QWidget host;
  PanelButton* button;
  explicit OnGround(bool primary, const QString& title = "Scan now")
      : button(new PanelButton(title, {kit::Tokens::dark, primary}, &host)) {
    QPalette palette;
    palette.setColor(QPalette::Window, Colour(kit::Tokens::dark.bg));
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    // The extra 8 leaves 4 pixels of ground on each side once the button is moved to (4, 4).
    host.resize(button->sizeHint() + QSize(8, 8));
    button->move(4, 4);
    button->resize(button->sizeHint());
  }
  // Grabs anew at each call, so it shows the button's present state. The point is (3, 2) within
  // the button, past the 1 px outline and short of the text, which starts after padding of 8 and
  // 5.
  QRgb Fill() {
    // A point of the lozenge clear of the text: its top-left inner corner.
    return host.grab().toImage().pixel(4 + 3, 4 + 2);
  }
};

TEST(PanelButtonTest, PressedShowsAt70AndDisabledAt40PercentOfItsLook) {
  testing::QtWarningsFail strict;
  OnGround shown(true);
  EXPECT_TRUE(Near(shown.Fill(), Over(kit::Tokens::dark.ink, 1)));
  shown.button->setDown(true);
  EXPECT_TRUE(Near(shown.Fill(), Over(kit::Tokens::dark.ink, 0.7)));
  shown.button->setDown(false);
  EXPECT_TRUE(Near(shown.Fill(), Over(kit::Tokens::dark.ink, 1)))
      << "full again on release";
  // Disabled by its host, not by itself: the look still follows.
  shown.host.setEnabled(false);
  EXPECT_TRUE(Near(shown.Fill(), Over(kit::Tokens::dark.ink, 0.4)));
  testing::SaveRender(shown.host.grab().toImage(),
                      "panel-button-primary-disabled.png");
  EXPECT_DOUBLE_EQ(DimmedWhenDisabled::opacity(*shown.button), 0.4);
}

TEST(PanelButtonTest, KeepsItsTextWholeAndTakesNoMnemonic) {
  const QString title = "Scan R&D now, all of it, however long it takes";
  PanelButton button(title, {kit::Tokens::dark, false});
  const QSize size = button.sizeHint();
  EXPECT_EQ(size, button.style().sizeFor(title));
  EXPECT_GT(size.width(), 250) << "not truncated";
  // In a layout too narrow for it, it keeps its size.
  QWidget narrow;
  auto* row = new QHBoxLayout(&narrow);
  row->addWidget(new PanelButton(title, {kit::Tokens::dark, false}));
  narrow.resize(100, 40);
  // Lays the row out now, without an event loop. The button's minimum hint equals its size hint,
  // so the row cannot ask for less than the whole title.
  row->activate();
  EXPECT_GE(narrow.minimumSizeHint().width(), size.width());
  EXPECT_EQ(button.title(), title);
  EXPECT_TRUE(button.shortcut().isEmpty()) << "'&' is text, not a shortcut";
  testing::SaveRender(testing::Render(button), "panel-button-long.png");
}

TEST(NoticeButtonTest, OnlyTheDimmingKindFadesWhenDisabled) {
  QWidget host;
  auto* dims = new NoticeButton("Scan now", true, kit::Tokens::dark, &host);
  auto* keeps = new NoticeButton("Scan now", false, kit::Tokens::dark, &host);
  // Disabling the host disables both children, so only the flag given at construction can make
  // their opacities differ.
  host.setEnabled(false);
  EXPECT_DOUBLE_EQ(dims->drawnOpacity(), 0.4);
  EXPECT_DOUBLE_EQ(keeps->drawnOpacity(), 1);
  host.setEnabled(true);
  EXPECT_DOUBLE_EQ(dims->drawnOpacity(), 1);
}

}  // namespace
}  // namespace brevane::ui
