/*
 * Checks the picker from outside, through its pixels and its signal. Each picker is grabbed into
 * an image, and an option counts as drawn selected when enough ink pixels lie in its box. Clicks
 * go to the centres of the same optionRect boxes while a spy records what the picker emits. A
 * table covers matching by text, and a second test compares one picker before and after it is
 * disabled.
 */
#include "app/ui/forecast/picker2.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/qt_warnings_fail.h"

namespace brevane::ui {
namespace {

const kit::Tokens::Palette& kPickerPalette = kit::Tokens::dark;

// Pixels of the selected fill (ink) inside each option's box.
std::vector<bool> DrawnSelected(Picker2& picker) {
  const QImage image = picker.grab().toImage();
  std::vector<bool> out;
  for (std::size_t i = 0; i < picker.options().size(); ++i) {
    const QRect box =
        picker.optionRect(i).toAlignedRect().adjusted(2, 2, -2, -2);
    // The box is shrunk by 2 on each side to keep the outline out of the count. A third is enough
    // because the option's own text covers part of the fill: a box of 30 by 18 needs more than 180
    // ink pixels.
    out.push_back(
        testing::CountColour(image, box, Colour(kPickerPalette.ink).rgb()) >
        box.width() * box.height() / 3);
  }
  return out;
}

TEST(Picker2Test, SelectionIsByTextAndClicksReportTheirOwnIndex) {
  testing::QtWarningsFail strict;
  struct Case {
    const char* name;
    std::vector<QString> options;
    QString selected;
    std::vector<bool> drawn;
  };
  const std::vector<Case> cases{
      {"window",
       {"6 h", "24 h", "7 d", "all"},
       "24 h",
       {false, true, false, false}},
      {"none matches", {"Used", "Free"}, "used", {false, false}},
      {"repeated text", {"x", "y", "x"}, "x", {true, false, true}},
      {"empty", {}, "x", {}},
  };
  for (const Case& c : cases) {
    Picker2 picker(c.options, c.selected, kPickerPalette);
    picker.show();
    EXPECT_EQ(DrawnSelected(picker), c.drawn) << c.name;
    QSignalSpy picked(&picker, &Picker2::picked);
    for (std::size_t i = 0; i < c.options.size(); ++i) {
      QTest::mouseClick(&picker, Qt::LeftButton, {},
                        picker.optionRect(i).center().toPoint());
    }
    // Asserted before the loop below indexes the spy, which would otherwise read past its end.
    ASSERT_EQ(picked.size(), static_cast<qsizetype>(c.options.size()))
        << c.name;
    for (std::size_t i = 0; i < c.options.size(); ++i) {
      EXPECT_EQ(picked[static_cast<qsizetype>(i)][0].toInt(),
                static_cast<int>(i));
    }
    // The picker never selects on its own.
    EXPECT_EQ(picker.selected(), c.selected) << c.name;
    if (c.options.empty()) {
      // Only the outline of an empty row.
      EXPECT_LE(picker.width(), 2);
    }
  }
}

TEST(Picker2Test, DisabledIsDimAndInert) {
  Picker2 picker({"Used", "Free"}, "Used", kPickerPalette);
  picker.show();
  const QImage enabled = picker.grab().toImage();
  picker.setEnabled(false);
  const QImage disabled = picker.grab().toImage();
  testing::SaveRender(enabled, "picker2-enabled.png");
  testing::SaveRender(disabled, "picker2-disabled.png");
  const QRgb ink = Colour(kPickerPalette.ink).rgb();
  // The enabled picture must hold ink first, or the zero for the disabled one would prove nothing.
  EXPECT_GT(testing::CountColour(enabled, enabled.rect(), ink), 50);
  EXPECT_EQ(testing::CountColour(disabled, disabled.rect(), ink), 0)
      << "the selected fill is not dimmed";
  QSignalSpy picked(&picker, &Picker2::picked);
  QTest::mouseClick(&picker, Qt::LeftButton, {},
                    picker.optionRect(1).center().toPoint());
  EXPECT_EQ(picked.size(), 0);
}

}  // namespace
}  // namespace brevane::ui
