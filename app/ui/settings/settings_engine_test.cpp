// The form over the real engine in a store of the test's own: each
// control's change reaches the engine's settings and comes back through
// the controller's reload; a budget set from the command line shows as an
// entry of its own; a refusal shows in red; choosing what is already
// chosen sends nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QTest>
#include <functional>
#include <string>

#include "app/format/format.h"
#include "app/ui/settings/settings_test_rig.h"
#include "app/ui/settings/settings_view.h"
#include "app/ui/settings/switch.h"
#include "app/ui/settings/throttle_picker.h"
#include "proc/runner.h"
#include "proc/scoped_env.h"

namespace brevane::ui {
namespace {

using testing::Rig;

class SettingsEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.config = std::make_unique<model::ConfigController>(BREVANE_BINARY,
                                                            rig_.env, false);
    rig_.agent->preview.reset();
    view_ = &rig_.View();
    // Shown: the refreshes of a show read the engine's settings.
    view_->show();
    ASSERT_TRUE(Settled()) << view_->problems().join("\n").toStdString();
  }

 public:
  // Waits until the controller has settings and no change runs.
  bool Settled() {
    return QTest::qWaitFor(
        [&] { return rig_.config->settings() && !rig_.config->busy(); },
        120'000);
  }
  const kit::AgentSettings& S() const { return *rig_.config->settings(); }
  QComboBox& Picker(const char* name) {
    return *qobject_cast<QComboBox*>(view_->control(name));
  }
  // Chooses the entry with this tag, as a click on it would.
  void Choose(const char* picker, const QString& tag) {
    QComboBox& c = Picker(picker);
    const int index = c.findData(tag);
    ASSERT_GE(index, 0) << picker << " has no " << tag.toStdString();
    c.setCurrentIndex(index);
    emit c.activated(index);
  }
  // Runs the engine's command line on the test's store.
  void Engine(std::vector<std::string> args) {
    proc::RunSpec run;
    run.argv = {BREVANE_BINARY};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.env = std::vector<std::string>{"HOME=" + rig_.home,
                                       "BREVANE_HOME=" + rig_.store};
    run.limit = std::chrono::minutes(1);
    ASSERT_TRUE(proc::Output(run).has_value());
  }

  Rig rig_{true};
  // The engine the controller runs inherits this process's environment.
  proc::ScopedEnv homeVar_{"HOME", rig_.home};
  proc::ScopedEnv storeVar_{"BREVANE_HOME", rig_.store};
  SettingsView* view_ = nullptr;
};

TEST_F(SettingsEngineTest, EachControlChangesTheEngineSetting) {
  const struct {
    const char* step;
    std::function<void(SettingsEngineTest&)> act;
    std::function<bool(const kit::AgentSettings&)> holds;
  } steps[] = {
      {"interval 12h", [](auto& t) { t.Choose("interval", "12h"); },
       [](const auto& s) { return s.scanEveryText == "12h"; }},
      {"throttle 25 %",
       [](auto& t) {
         QTest::mouseClick(
             &t.view_->throttlePicker()->segment(kit::Throttle::p25),
             Qt::LeftButton);
       },
       [](const auto& s) { return s.throttleText == "25"; }},
      {"battery off",
       [](auto& t) {
         QTest::mouseClick(t.view_->control("battery"), Qt::LeftButton);
       },
       [](const auto& s) { return !s.batteryMin; }},
      {"battery on",
       [](auto& t) {
         QTest::keyClick(t.view_->control("battery"), Qt::Key_Space);
       },
       [](const auto& s) { return s.batteryMin == 30; }},
      {"budget 2 GB", [](auto& t) { t.Choose("budget", "2GB"); },
       [](const auto& s) { return s.historyBudget == 2'000'000'000u; }},
      {"budget default", [](auto& t) { t.Choose("budget", "default"); },
       [](const auto& s) { return s.historyBudget == 0u; }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    step.act(*this);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return !rig_.config->busy() && rig_.config->settings() &&
                 step.holds(S());
        },
        120'000));
    EXPECT_TRUE(view_->problems().isEmpty())
        << view_->problems().join("\n").toStdString();
  }
  // The form shows what the engine holds now.
  EXPECT_EQ(Picker("interval").currentData().toString(), "12h");
  EXPECT_EQ(view_->throttlePicker()->selected(), kit::Throttle::p25);
  EXPECT_EQ(qobject_cast<Switch*>(view_->control("battery"))->value(), "on");
}

TEST_F(SettingsEngineTest, ABudgetSetElsewhereShowsAsItself) {
  Engine({"config", "set", "history-budget", "3000000000B"});
  view_->hide();
  view_->show();  // the next show reads it
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return S().historyBudget == 3'000'000'000u; }, 120'000));
  QComboBox& budget = Picker("budget");
  EXPECT_EQ(budget.count(), 7);
  EXPECT_EQ(budget.currentData().toString(), "3000000000B");
  EXPECT_EQ(budget.currentText(),
            QString::fromStdString(kit::Format::size(3'000'000'000)));
}

TEST_F(SettingsEngineTest, ARefusalShowsInRedAndKeepsTheValue) {
  ASSERT_TRUE(rig_.RunToEnd(rig_.config->set("scan-every", "2h")));
  ASSERT_EQ(view_->problems().size(), 1);
  EXPECT_TRUE(view_->problems()[0].contains("\"2h\" is not one of"))
      << view_->problems()[0].toStdString();
  EXPECT_EQ(Picker("interval").currentData().toString(), "1h");
}

TEST_F(SettingsEngineTest, ChoosingWhatIsChosenSendsNothing) {
  bool sent = false;
  QObject::connect(rig_.config.get(), &model::ConfigController::changed,
                   [&] { sent |= rig_.config->busy(); });
  Choose("interval", Picker("interval").currentData().toString());
  Choose("budget", Picker("budget").currentData().toString());
  QTest::mouseClick(&view_->throttlePicker()->segment(kit::Throttle::p50),
                    Qt::LeftButton);
  // A change would start on the event loop's next turns.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(sent);
  EXPECT_FALSE(rig_.config->busy());
}

}  // namespace
}  // namespace brevane::ui
