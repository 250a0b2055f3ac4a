// The model's fields start as the running app expects, every published
// field's setter signals, and start-up of a model without an engine does
// nothing but mark it started.
#include "model/app_model.h"

#include <gtest/gtest.h>

#include "model/test_support.h"

namespace brevane::model {
namespace {

using testing::App;
using testing::RunToEnd;

AppModel::Surroundings Quiet() {
  AppModel::Surroundings s;
  s.clock = std::make_shared<ManualClock>(kit::Time{});
  s.env = [](const char*) { return std::optional<std::string>(); };
  s.defaults = std::make_shared<kit::UserDefaults>("/nonexistent/defaults");
  s.arguments = {"Brevane"};
  s.release = false;
  return s;
}

TEST(AppModelTest, StartsWithTheInitialState) {
  App();
  AppModel model(nullptr, "/somewhere", Quiet());
  EXPECT_EQ(model.root(), "/somewhere");
  ASSERT_EQ(model.stops().size(), 1u);
  EXPECT_EQ(model.stops()[0], Stop::now());
  EXPECT_EQ(model.mode(), kit::Instrument::Mode::flame);
  EXPECT_EQ(model.forecastWindow(), ForecastWindow::h24);
  EXPECT_EQ(model.lastSize, QSizeF(1000, 600));
  EXPECT_EQ(AppModel::shared(), &model);
}

TEST(AppModelTest, SettersSignalEveryAssignmentAlsoOfTheSameValue) {
  App();
  AppModel model(nullptr, "/r", Quiet());
  int changes = 0;
  QObject::connect(&model, &AppModel::messageChanged, [&] { ++changes; });
  model.setMessage("x");
  model.setMessage("x");
  EXPECT_EQ(changes, 2);
}

TEST(AppModelTest, StartWithoutEngineOnlyMarksStarted) {
  App();
  AppModel model(nullptr, "/r", Quiet());
  TaskScope scope;
  ASSERT_TRUE(RunToEnd(scope, model.start()));
  EXPECT_TRUE(model.started);
  EXPECT_FALSE(model.refreshTask);
  EXPECT_FALSE(model.eventsTask);
  EXPECT_FALSE(model.tree());
}

}  // namespace
}  // namespace brevane::model
