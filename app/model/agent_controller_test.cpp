// The controller against the real engine, whose `agent` commands talk to a
// fake user manager: a `systemctl` first on PATH that keeps the enabled
// units as files, can hold back its answer, and can refuse to disable.
#include "app/model/agent_controller.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/model/testing/fake_user_manager.h"
#include "app/model/testing/test_support.h"
#include "app/privacy/full_disk_access_note.h"
#include "files/temp_dir_for_test.h"
#include "proc/scoped_env.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;
using files::testing::TempDir;
using files::testing::WriteText;
using testing::App;
using testing::RunToEnd;
using testing::SpinUntil;

class AgentControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    fs::create_directories(home_);
    fs::create_directories(manager_);
    testing::InstallFakeSystemctl(dir_.path() + "/bin");
  }
  kit::EnvLookup Env() const {
    return kit::EnvOf({{"HOME", home_},
                       {"BREVANE_HOME", store_},
                       {"PATH", dir_.path() + "/bin:/usr/bin:/bin"}});
  }
  std::unique_ptr<AgentController> Make(
      std::optional<std::string> helper = BREVANE_BINARY) {
    return std::make_unique<AgentController>(std::move(helper), defaults_,
                                             Env());
  }
  bool Run(Task<void> task) { return RunToEnd(scope_, std::move(task)); }
  bool Loaded(const AgentController& c) {
    return c.status() && c.status()->loaded;
  }

  TempDir dir_;
  std::string home_ = dir_.path() + "/home";
  std::string store_ = dir_.path() + "/store";
  std::string manager_ = dir_.path() + "/manager";
  std::shared_ptr<kit::UserDefaults> defaults_ =
      std::make_shared<kit::UserDefaults>(dir_.path() + "/defaults.json");
  // The engine runs with this process's environment, as the app's does;
  // its PATH comes from the lookup.
  proc::ScopedEnv homeVar_{"HOME", home_};
  proc::ScopedEnv storeVar_{"BREVANE_HOME", store_};
  proc::ScopedEnv managerVar_{"FAKE_MANAGER", manager_};
  proc::ScopedEnv dataVar_{"XDG_DATA_HOME", nullptr};
  proc::ScopedEnv configVar_{"XDG_CONFIG_HOME", nullptr};
  TaskScope scope_;
};

TEST_F(AgentControllerTest, TurnsTheAgentOnAndOff) {
  auto agent = Make();
  kit::FullDiskAccessNote note(Env(), defaults_);
  ASSERT_TRUE(defaults_->setText(note.key(), "inode:1"));
  ASSERT_TRUE(Run(agent->refresh()));
  ASSERT_TRUE(agent->status()) << "the engine's status reads";
  EXPECT_FALSE(agent->status()->loaded);
  EXPECT_EQ(agent->status()->samples, 0);

  // Held: nothing runs and the offer stays unanswered.
  agent->setHeld(true);
  ASSERT_TRUE(Run(agent->turnOn()));
  EXPECT_FALSE(Loaded(*agent));
  EXPECT_EQ(defaults_->boolean(AgentController::kAnsweredKey), std::nullopt);
  agent->setHeld(false);

  bool sawBusy = false;
  QObject::connect(agent.get(), &AgentController::busyChanged,
                   [&] { sawBusy = sawBusy || agent->busy(); });
  ASSERT_TRUE(Run(agent->turnOn()));
  EXPECT_TRUE(sawBusy);
  EXPECT_FALSE(agent->busy());
  EXPECT_EQ(agent->problem(), std::nullopt);
  EXPECT_TRUE(Loaded(*agent));
  EXPECT_EQ(defaults_->boolean(AgentController::kAnsweredKey), true);
  EXPECT_EQ(defaults_->text(note.key()), std::nullopt)
      << "turning on clears the note's dismissal";

  // Held does not stop turning off.
  agent->setHeld(true);
  ASSERT_TRUE(Run(agent->turnOff()));
  EXPECT_EQ(agent->problem(), std::nullopt);
  ASSERT_TRUE(agent->status());
  EXPECT_FALSE(agent->status()->loaded);
}

TEST_F(AgentControllerTest, AFailedTurnOffSaysWhyAndRefreshes) {
  auto agent = Make();
  agent->setHeld(false);
  ASSERT_TRUE(Run(agent->turnOn()));
  ASSERT_TRUE(Loaded(*agent));
  WriteText(manager_ + "/refuse", "");
  ASSERT_TRUE(Run(agent->turnOff()));
  ASSERT_TRUE(agent->problem());
  EXPECT_TRUE(
      agent->problem()->starts_with("Could not turn off background watching: "))
      << *agent->problem();
  EXPECT_NE(agent->problem()->find("Access denied"), std::string::npos)
      << *agent->problem();
  EXPECT_TRUE(Loaded(*agent)) << "the real state, after the failure";
  // The next success clears it.
  fs::remove(manager_ + "/refuse");
  ASSERT_TRUE(Run(agent->turnOff()));
  EXPECT_EQ(agent->problem(), std::nullopt);
}

// A refresh that answers after a later one has begun drops its answer: the
// agent turned on meanwhile does not read as off.
TEST_F(AgentControllerTest, AnOlderRefreshNeverOverwritesANewerOne) {
  auto agent = Make();
  WriteText(manager_ + "/hold", "");
  TaskHandle older = scope_.spawn(agent->refresh());
  ASSERT_TRUE(SpinUntil([&] { return fs::exists(manager_ + "/holding"); }));
  WriteText(manager_ + "/app.brevane.agent.timer", "");
  ASSERT_TRUE(Run(agent->refresh()));
  ASSERT_TRUE(Loaded(*agent));
  WriteText(manager_ + "/release", "");
  ASSERT_TRUE(SpinUntil([&] { return scope_.size() == 0; }));
  EXPECT_TRUE(Loaded(*agent));
}

TEST_F(AgentControllerTest, WithoutAnEngineNothingRuns) {
  auto agent = Make(std::nullopt);
  EXPECT_FALSE(agent->canInstall());
  ASSERT_TRUE(Run(agent->refresh()));
  ASSERT_TRUE(Run(agent->turnOn()));
  ASSERT_TRUE(Run(agent->turnOff()));
  EXPECT_EQ(agent->status(), std::nullopt);
  EXPECT_EQ(agent->problem(), std::nullopt);
  EXPECT_EQ(defaults_->boolean(AgentController::kAnsweredKey), std::nullopt);
}

// No user manager at all: the status is unknown, and no problem is set.
TEST_F(AgentControllerTest, WithoutAUserManagerTheStatusIsUnknown) {
  fs::remove(dir_.path() + "/bin/systemctl");
  auto agent = Make();
  ASSERT_TRUE(Run(agent->refresh()));
  EXPECT_EQ(agent->status(), std::nullopt);
  EXPECT_EQ(agent->problem(), std::nullopt);
}

}  // namespace
}  // namespace brevane::model
