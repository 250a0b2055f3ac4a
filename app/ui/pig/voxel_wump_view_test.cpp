/*
 * Drives the view through a model fixture and checks its caption, chips, timer and pictures.
 * Fullness and forecast are set on the model, whose signals update the caption at once, while the
 * fallen state moves on only when the view is painted; a test that depends on it therefore grabs
 * the view first. Most views are built without animation, so a single paint shows the end state.
 */
#include "app/ui/pig/voxel_wump_view.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/model/testing/chart_fixture.h"
#include "app/ui/pig/horizon_chips.h"
#include "app/ui/style/spin_driver.h"
#include "app/ui/style/view_render.h"

namespace brevane::ui {
namespace {

using model::testing::ChartModel;

// A model whose disk is that full.
void Fill(ChartModel& m, double full) {
  constexpr std::uint64_t kCapacity = 1'000'000'000'000;
  m->setCapacity(kCapacity);
  // The cast drops fractions of a byte. For 0.9 the product falls just short of 100'000'000'000,
  // so one byte less is free and the disk is not below the falling threshold.
  m->setAvail(static_cast<std::uint64_t>(kCapacity * (1 - full)));
}

void Filling(ChartModel& m, double etaHours) {
  kit::Forecast forecast;
  forecast.filling = true;
  forecast.etaFullS = etaHours * 3600;
  m->setForecast(forecast);
}

TEST(VoxelWumpViewTest, ChipsChooseTheHorizonTheCaptionSays) {
  ChartModel m;
  Fill(m, 0.5);
  Filling(m, 48);
  VoxelWumpView view(*m, false, kit::Tokens::dark, nullptr, 1);
  view.resize(900, 600);
  view.show();
  const auto& chips = view.chips().chips();
  ASSERT_EQ(chips.size(), 5u);
  EXPECT_EQ(chips[0]->text(), "now");
  EXPECT_TRUE(chips[0]->isChecked());
  EXPECT_EQ(view.caption(), "50 % full, lean");

  QTest::mouseClick(chips[2], Qt::LeftButton);
  EXPECT_EQ(m->wumpHorizon(), 24);
  // Half the disk is free and fills in 48 h, so 24 h take half of that: 50 + 25 = 75 %.
  EXPECT_EQ(view.caption(), "In 24 h: 75 % full, plump");
  EXPECT_EQ(view.accessibleName(),
            "The pig as blocks: In 24 h: 75 % full, plump");
  for (std::size_t i = 0; i < chips.size(); ++i)
    EXPECT_EQ(chips[i]->isChecked(), i == 2) << i;
  // Pressing the chosen chip again keeps it chosen.
  QTest::mouseClick(chips[2], Qt::LeftButton);
  EXPECT_TRUE(chips[2]->isChecked());

  // A horizon no chip offers: none is checked, the caption names it.
  m->setWumpHorizon(12);
  for (const HorizonChip* chip : chips) EXPECT_FALSE(chip->isChecked());
  // A quarter of the 48 h fills a quarter of the free half: 62.5 %, shown as 63.
  EXPECT_EQ(view.caption(), "In 12 h: 63 % full, plump");
  EXPECT_EQ(view.chips().accessibleName(), "Forecast horizon");

  // Without a forecast the pig shows now under the horizon's name.
  m->setForecast(std::nullopt);
  EXPECT_EQ(view.caption(), "In 12 h: 50 % full, lean");
}

TEST(VoxelWumpViewTest, TheCaptionFollowsThePigThatHasFallen) {
  ChartModel m;
  Fill(m, 0.9);
  VoxelWumpView view(*m, false, kit::Tokens::dark, nullptr, 1);
  view.resize(600, 400);
  // Nothing has been painted yet, so the motion still stands; the caption takes this state from
  // the fullness alone.
  EXPECT_EQ(view.caption(), "90 % full, keeled over");
  (void)view.grab();
  ASSERT_TRUE(view.motion().fallen());
  Fill(m, 0.87);
  // 87 % lies between the rising threshold of 86 and the falling one of 90, so the pig keeps its
  // earlier state and the caption needs the motion to know it.
  EXPECT_EQ(view.caption(), "87 % full, keeled over");
  // At 86 % the pig may rise, but the motion learns this only in the next paint, hence the grab
  // before the caption is checked.
  Fill(m, 0.86);
  (void)view.grab();
  EXPECT_EQ(view.caption(), "86 % full, fat");
}

TEST(VoxelWumpViewTest, RunsNoTimerWhileStill) {
  ChartModel m;
  Fill(m, 0.5);
  bool reduced = true;
  // Captured by reference, so the test can flip the setting later; the flip alone notifies nobody,
  // which is why the signal is emitted by hand below.
  m->reduceMotion = [&] { return reduced; };
  VoxelWumpView moving(*m, true, kit::Tokens::dark, nullptr, 1);
  moving.resize(600, 400);
  moving.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&moving));
  QCoreApplication::processEvents();
  EXPECT_TRUE(moving.still());
  EXPECT_FALSE(moving.driver().running());
  // The desktop lets it move again.
  reduced = false;
  emit m->reduceMotionChanged();
  EXPECT_FALSE(moving.still());
  EXPECT_TRUE(moving.driver().running());
  moving.hide();
  QCoreApplication::processEvents();
  EXPECT_FALSE(moving.driver().running());

  // Off screen it never moves.
  VoxelWumpView render(*m, false, kit::Tokens::dark, nullptr, 1);
  render.resize(600, 400);
  render.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(render.still());
  EXPECT_FALSE(render.driver().running());
}

TEST(VoxelWumpViewTest, Renders) {
  const struct {
    double full, hours;
    QSize size;
    const char* name;
  } cases[] = {
      {0.5, 24, {1200, 800}, "wump-view-50-24h.png"},
      {0.9, 0, {900, 560}, "wump-view-fallen-90.png"},
      {0.97, 0, {700, 420}, "wump-view-bursting-97.png"},
      {0.3, 168, {320, 220}, "wump-view-small.png"},
  };
  // A new model and view per case keep a fallen pig from carrying over into the next picture.
  for (const auto& c : cases) {
    ChartModel m;
    Fill(m, c.full);
    Filling(m, 48);
    m->setWumpHorizon(c.hours);
    VoxelWumpView view(*m, false, kit::Tokens::dark, nullptr, 1);
    view.resize(c.size);
    testing::RenderAlike(view, c.name);
  }
}

}  // namespace
}  // namespace brevane::ui
