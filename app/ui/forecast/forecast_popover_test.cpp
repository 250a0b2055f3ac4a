/*
 * Runs the popover against a real AppModel, first without a series and then with one read from a
 * fixture file. WriteThreeDays writes the file and ReadSeriesFrom swaps in a model that reads it,
 * which must happen before a popover takes its reference to the model. Loads finish only while the
 * event loop runs, so the tests wait for the card, whereas load counts and window changes are
 * checked at once.
 */
#include "app/ui/forecast/forecast_popover.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/entry/test_support.h"
#include "app/model/testing/chart_fixture.h"
#include "app/ui/forecast/forecast_graph.h"
#include "app/ui/forecast/forecast_test_series.h"
#include "app/ui/forecast/picker2.h"
#include "app/ui/style/qt_warnings_fail.h"

namespace brevane::ui {
namespace {

using model::ForecastWindow;
using model::testing::ChartModel;

// Three days of history, filling at 1 GB per hour, as the engine's
// series reply.
void WriteThreeDays(const std::filesystem::path& file) {
  testing::SeriesSpec spec;
  spec.window = "all";
  spec.history(testing::kForecastNow, 3 * 86400, 600, 4e11, 1e9);
  spec.slopes = {{"6h", 1e9}, {"24h", 1e9}, {"7d", 1e9}};
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // model reads it.
  std::ofstream(file) << testing::SeriesJson(spec);
}

// A fresh model of the fixture's whose series come from the file.
void ReadSeriesFrom(ChartModel& model, const std::filesystem::path& file) {
  model::AppModel::Surroundings s = model::HeadlessSurroundings(model.clock);
  s.env = [file](const char* name) -> std::optional<std::string> {
    // The view compares the characters; comparing the two pointers would not.
    if (std::string_view(name) == "BREVANE_FORECAST_FIXTURE")
      return file.string();
    return std::nullopt;
  };
  // Destroys the fixture's earlier model, so references to that one are no longer valid.
  model.model = std::make_unique<model::AppModel>(nullptr, "/r", s);
}

TEST(ForecastPopoverTest, SaysItLoadsOrWhyItFailedWhileThereIsNoSeries) {
  testing::QtWarningsFail strict;
  ChartModel model(std::nullopt);
  // Inside a window: the offscreen platform has no size hints for a
  // top-level popup.
  QWidget window;
  // Declared after the window, so it is destroyed first and leaves its parent before the window
  // deletes its children. It becomes visible along with the window, which starts the load.
  ForecastPopover popover(*model, nullptr, &window);
  window.show();
  EXPECT_EQ(popover.graph(), nullptr);
  EXPECT_EQ(popover.message()->text().toStdString(), "Loading the forecast…");
  EXPECT_EQ(popover.width(), ForecastPopover::kTextWidth);
  // 48 is the message's padding of 24 above and below, so the text must add height of its own.
  EXPECT_GT(popover.height(), 48) << "the padding is lost";
  testing::SaveRender(popover.grab().toImage(), "forecast-popover-loading.png");

  model->setForecastSeriesError(
      "The forecast graph needs a newer engine (forecast_series): unknown "
      "op <b>forecast_series</b>");
  EXPECT_EQ(popover.message()->textFormat(), Qt::PlainText);
  EXPECT_EQ(popover.message()->text().toStdString(),
            "The forecast graph needs a newer engine (forecast_series): "
            "unknown op <b>forecast_series</b>");
  EXPECT_GE(popover.height(),
            48 + 2 * popover.message()->fontMetrics().height())
      << "the two lines do not fit";
  testing::SaveRender(popover.grab().toImage(), "forecast-popover-error.png");
}

TEST(ForecastPopoverTest, LoadsOnShowAndOnEveryWindowAndClosesTheBinding) {
  testing::QtWarningsFail strict;
  const std::filesystem::path file =
      testing::RenderDir() / "forecast-popover-series.json";
  WriteThreeDays(file);

  ChartModel model(std::nullopt);
  ReadSeriesFrom(model, file);
  // Set beforehand so that the clearing on hide can be seen at the end.
  model->setShowForecast(true);
  QWidget window;
  ForecastPopover popover(*model, nullptr, &window);
  window.show();
  EXPECT_EQ(popover.loads(), 1);
  QTRY_VERIFY(popover.graph() != nullptr);
  EXPECT_FALSE(popover.message()->isVisible());
  // The file says "all", yet the loaded series carries the window the model has chosen.
  EXPECT_EQ(model->forecastSeries()->window, "24h");
  EXPECT_EQ(popover.width(), ForecastGraph::kWidth);

  Picker2& windows = popover.graph()->windowPicker();
  // The click passes from the picker through the card to the model and back to the popover, all
  // before the call returns, so the second load is already counted below.
  QTest::mouseClick(&windows, Qt::LeftButton, {},
                    windows.optionRect(2).center().toPoint());
  EXPECT_EQ(model->forecastWindow(), ForecastWindow::d7);
  EXPECT_EQ(popover.loads(), 2);
  QTRY_COMPARE(model->forecastSeries()->window, std::string("7d"));
  EXPECT_EQ(popover.graph()->window(), ForecastWindow::d7);

  // The model's window moved elsewhere (a menu, say): the card follows.
  model->setForecastWindow(ForecastWindow::h6);
  EXPECT_EQ(popover.graph()->window(), ForecastWindow::h6);
  EXPECT_EQ(popover.loads(), 3);

  popover.hide();
  EXPECT_FALSE(model->showForecast());
  std::filesystem::remove(file);
}

// The app hands the popover no wish of its own: the card asks the model's.
TEST(ForecastPopoverTest, TheCardFollowsTheModelsReducedMotion) {
  const std::filesystem::path file =
      testing::RenderDir() / "forecast-popover-motion.json";
  WriteThreeDays(file);
  for (bool reduced : {true, false}) {
    ChartModel model(std::nullopt);
    ReadSeriesFrom(model, file);
    // Must be in place before the window change, when the card asks whether to animate.
    model->reduceMotion = [reduced] { return reduced; };
    model->setShowForecast(true);
    QWidget window;
    ForecastPopover popover(*model, nullptr, &window);
    window.show();
    QTRY_VERIFY(popover.graph() != nullptr);
    model->setForecastWindow(ForecastWindow::h6);
    // Read without running the event loop in between, so a fade that has started can't have ended
    // yet.
    EXPECT_EQ(popover.graph()->chart().fading(), !reduced) << reduced;
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace brevane::ui
