// The switch in every pose: what it allows, how strongly it is drawn,
// where its knob sits, what assistive technology hears, and that a flip
// only reports the wish.
#include "app/ui/settings/switch.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui {
namespace {

// The knob's centre, from the capsule's leading edge.
constexpr int kKnobOff = 2 + Switch::kKnob / 2;
// With the header's sizes the centres are 11 for off, 27 for on and 19 for unknown.
constexpr int kKnobOn = Switch::kWidth - 2 - Switch::kKnob / 2;
constexpr int kKnobUnknown = Switch::kWidth / 2;

// Resizing to the hint puts the capsule at 0,0, so an x in the image is an x in the capsule. The
// flags leave out the window background, which keeps the surface colour filled in here behind the
// switch.
QImage Render(Switch& s, Appearance appearance) {
  s.setPalette(PaletteFor(appearance));
  s.resize(s.sizeHint());
  QImage image(s.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Colour(TokensFor(appearance).surface));
  s.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Samples the middle row, where the knob is widest and the capsule's round ends reach furthest
// out.
int Lightness(const QImage& image, int x) {
  return image.pixelColor(x, Switch::kHeight / 2).lightness();
}

TEST(SwitchTest, EveryPoseAllowsDrawsAndSpeaksAsItShould) {
  // Three states, busy or not, enabled or not: twelve poses, of which just two, on and off when
  // idle and enabled, take input.
  const std::optional<bool> states[] = {true, false, std::nullopt};
  for (const std::optional<bool> on : states) {
    for (const bool busy : {false, true}) {
      for (const bool enabled : {true, false}) {
        // Made anew for each pose and declared before the switch, whose callback holds a reference
        // to it.
        std::vector<bool> asked;
        Switch s(
            on, busy, QStringLiteral("Open at login"),
            [&](bool v) { asked.push_back(v); }, enabled);
        const std::string pose =
            std::string(on ? (*on ? "on" : "off") : "unknown") +
            (busy ? "-busy" : "") + (enabled ? "" : "-disabled");
        SCOPED_TRACE(pose);
        const bool allowed = enabled && !busy && on.has_value();
        EXPECT_EQ(s.isEnabled(), allowed);
        EXPECT_DOUBLE_EQ(s.opacity(), allowed ? 1.0 : Switch::kDimmed);
        EXPECT_EQ(s.value(), on ? (*on ? "on" : "off") : "unknown");
        EXPECT_EQ(s.sizeHint(), QSize(38, 22));

        // The factory that answers this query was installed by the switch's own constructor.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&s);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::CheckBox);
        EXPECT_EQ(a->text(QAccessible::Name), "Open at login");
        EXPECT_EQ(a->text(QAccessible::Value), s.value());
        EXPECT_EQ(a->state().checked, on.value_or(false));
        EXPECT_EQ(a->state().disabled, !allowed);

        // Space flips it, the pointer too; neither changes what it shows.
        QTest::keyClick(&s, Qt::Key_Space);
        QTest::mouseClick(&s, Qt::LeftButton);
        if (allowed) {
          // Both flips ask for the same value, since the first did not change the state: a switch
          // that is on collects false, false.
          EXPECT_EQ(asked, std::vector<bool>(2, !*on));
        } else {
          EXPECT_TRUE(asked.empty());
        }
        EXPECT_EQ(s.on(), on);

        for (const Appearance appearance :
             {Appearance::dark, Appearance::light}) {
          const QImage image = Render(s, appearance);
          const char* name = appearance == Appearance::dark ? "dark" : "light";
          testing::SaveRender(image, "switch-" + pose + "-" + name + ".png");
          // The knob is the brightest thing in the capsule, at its end.
          const int knob = !on ? kKnobUnknown : (*on ? kKnobOn : kKnobOff);
          // A point on the bare capsule: where the knob would sit in the opposite state or, for
          // unknown, 11 - 6 = 5, left of a knob that starts at 10.
          const int other = !on ? kKnobOff - 6 : (*on ? kKnobOff : kKnobOn);
          EXPECT_GT(Lightness(image, knob), Lightness(image, other) + 5)
              << name;
          if (on == true && allowed) {
            // At x = 4 the capsule is clear of the knob, which starts at 18 when on, and full
            // strength leaves the accent unblended. Dimmed poses would mix in the surface, hence
            // the condition.
            EXPECT_EQ(image.pixelColor(4, Switch::kHeight / 2),
                      Colour(TokensFor(appearance).signal))
                << "the accent fills an enabled switch that is on";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace brevane::ui
