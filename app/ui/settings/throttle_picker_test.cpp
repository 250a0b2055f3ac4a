// The throttle picker reports presses of other levels and the pointer's
// comings and goings, and draws the selected level over the hovered one.
#include "app/ui/settings/throttle_picker.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <optional>
#include <vector>

#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui {
namespace {

using kit::Throttle;

// Holds what the picker's two callbacks delivered, in the order it came. A nullopt in hovers is a
// report that no level is hovered, which differs from an empty list, meaning no report at all.
struct Reports {
  std::vector<std::optional<Throttle>> hovers;
  std::vector<Throttle> sets;
};

// Builds a picker whose callbacks append to r. They hold r by reference, so r must be declared
// before the picker and outlive it. The picker is returned as a temporary and so is constructed
// directly in the caller's variable, without a copy or move.
ThrottlePicker Make(Reports& r, Throttle selected,
                    std::optional<Throttle> hovered, bool enabled = true) {
  return ThrottlePicker(
      selected, hovered,
      [&r](std::optional<Throttle> l) { r.hovers.push_back(l); },
      [&r](Throttle l) { r.sets.push_back(l); }, enabled);
}

// sendEvent delivers before it returns, so the report can be checked on the next line without an
// event loop or a real pointer.
void Enter(QWidget& w) {
  QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(&w, &event);
}

void Leave(QWidget& w) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(&w, &event);
}

TEST(ThrottlePickerTest, PressesOfOtherLevelsAreReportedOnce) {
  Reports r;
  ThrottlePicker picker = Make(r, Throttle::p50, std::nullopt);
  QTest::mouseClick(&picker.segment(Throttle::p75), Qt::LeftButton);
  // A press of the level already selected adds nothing to sets, so the expected list goes straight
  // from p75 to none.
  QTest::mouseClick(&picker.segment(Throttle::p50), Qt::LeftButton);
  QTest::keyClick(&picker.segment(Throttle::none), Qt::Key_Space);
  EXPECT_EQ(r.sets, (std::vector<Throttle>{Throttle::p75, Throttle::none}));
  EXPECT_EQ(picker.selected(), Throttle::p50) << "the owner selects";
  EXPECT_TRUE(picker.segment(Throttle::p50).isChecked());
  EXPECT_FALSE(picker.segment(Throttle::p75).isChecked());

  Reports off;
  // The same picker built with enabled set to false: a press of another level, which would be
  // reported above, must leave sets empty.
  ThrottlePicker disabled = Make(off, Throttle::p50, std::nullopt, false);
  QTest::mouseClick(&disabled.segment(Throttle::p10), Qt::LeftButton);
  EXPECT_TRUE(off.sets.empty());
}

TEST(ThrottlePickerTest, ALeaveAfterTheNextEnterKeepsTheNextOne) {
  // Moving from p25 to p50 can deliver p50's enter before p25's leave. By then the owner holds
  // p50, so the late leave must report p50 again and not clear it. Only leaving the level that is
  // still hovered reports nullopt.
  const struct {
    std::optional<Throttle> hovered;  // as the owner keeps it
    Throttle left;
    std::optional<Throttle> reported;
  } cases[] = {
      {Throttle::p25, Throttle::p25, std::nullopt},
      {Throttle::p50, Throttle::p25, Throttle::p50},
      {std::nullopt, Throttle::p10, std::nullopt},
  };
  for (const auto& c : cases) {
    Reports r;
    ThrottlePicker picker = Make(r, Throttle::p75, c.hovered);
    Leave(picker.segment(c.left));
    // Comparing whole lists also checks that a leave makes exactly one report, even in the third
    // case, where nothing was hovered.
    EXPECT_EQ(r.hovers, std::vector<std::optional<Throttle>>{c.reported});
  }
  Reports r;
  ThrottlePicker picker = Make(r, Throttle::p75, std::nullopt);
  Enter(picker.segment(Throttle::p10));
  EXPECT_EQ(r.hovers, std::vector<std::optional<Throttle>>{Throttle::p10});
}

TEST(ThrottlePickerTest, SelectedWinsOverHoveredAndSegmentsAreNamed) {
  for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
    Reports r;
    // The same level is both selected and hovered, so the sampled pixel shows which of the two
    // states wins.
    ThrottlePicker picker = Make(r, Throttle::p50, Throttle::p50);
    picker.setPalette(PaletteFor(appearance));
    picker.resize(picker.sizeHint());
    QImage image(picker.size(), QImage::Format_ARGB32_Premultiplied);
    const QColor surface = Colour(TokensFor(appearance).surface);
    image.fill(surface);
    // DrawChildren alone leaves out the picker's own background, so wherever no segment paints,
    // the image keeps the surface colour it was filled with.
    picker.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRect selected = picker.segment(Throttle::p50).geometry();
    EXPECT_EQ(image.pixelColor(selected.left() + 2, selected.top() + 3),
              Colour(TokensFor(appearance).signal));
    // Another level hovered is shaded, not filled.
    picker.setHovered(Throttle::p10);
    // Rendering paints over what the image already holds, so it is filled again to remove the
    // first drawing before the shade is compared with the bare surface.
    image.fill(surface);
    picker.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRect hovered = picker.segment(Throttle::p10).geometry();
    const QColor shade =
        image.pixelColor(hovered.left() + 6, hovered.top() + 3);
    EXPECT_NE(shade, surface);
    EXPECT_NE(shade, Colour(TokensFor(appearance).signal));
    testing::SaveRender(
        image, std::string("throttle-picker-") +
                   (appearance == Appearance::dark ? "dark" : "light") +
                   ".png");
  }
  Reports r;
  ThrottlePicker picker = Make(r, Throttle::p50, std::nullopt);
  // Qt's accessibility cache owns the interface, so the test doesn't delete it.
  QAccessibleInterface* a =
      QAccessible::queryAccessibleInterface(&picker.segment(Throttle::none));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), "Use up to No limit");
}

}  // namespace
}  // namespace brevane::ui
