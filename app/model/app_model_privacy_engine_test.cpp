// The permissions review's flow through the model against the engine built
// in this tree, over a home and store of the test's own: with the engine's
// consent switch on (a system that guards folders) the first launch
// decides, both routes are walked and a refused scan becomes the review;
// with it off (this platform) nothing is asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/client/engine_test_env.h"
#include "app/model/app_model.h"
#include "app/model/testing/test_support.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;
using testing::App;
using testing::RunToEnd;
using testing::SpinUntil;
using Outcome = kit::FolderOpening::Outcome;
using Route = kit::PrivacyReview::Route;
using State = kit::PrivacyReview::State;

// The drag panel as the model drives it.
struct RecordedPanel : FDADragPanelController {
  void show(const std::string& app,
            const std::optional<std::string>& agent) override {
    shows.push_back(app);
    agentTile = agent;
    shown = true;
  }
  void hide() override { shown = false; }
  static inline std::vector<std::string> shows;
  static inline std::optional<std::string> agentTile;
  static inline bool shown = false;
};

class PrivacyEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/brevane-privacy-flow-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    base_ = dir;
    for (const char* d :
         {"Desktop", "Documents", "Downloads", "Pictures", "Music"}) {
      fs::create_directories(home() / d);
      std::ofstream(home() / d / "f") << std::string(5000, 'x');
    }
    fs::create_directories(home() / "Library" / "CloudStorage" / "Drive");
    fs::create_directories(base_ / "store");
    vars_ = {{"BREVANE_HOME", (base_ / "store").string()},
             {"HOME", home().string()},
             {"BREVANE_TEST_SCOPE", "privacy-flow"}};
    RecordedPanel::shows.clear();
    RecordedPanel::shown = false;
  }
  void TearDown() override {
    model_.reset();
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  fs::path home() const { return base_ / "home"; }

  // A new model over the same store and defaults, started.
  AppModel& Started() {
    App();
    model_.reset();
    AppModel::Surroundings s;
    s.clock = std::make_shared<SystemClock>();
    s.env = [vars = vars_](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
    s.defaults =
        std::make_shared<kit::UserDefaults>((base_ / "defaults.json").string());
    s.arguments = {"Brevane"};
    s.release = true;
    kit::Engine::Environment env = kit::engine_env::EnvWith(vars_);
    env.erase("XDG_DATA_HOME");
    model_ = std::make_unique<AppModel>(
        std::make_shared<EngineProcess>(
            BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"}, env),
        home().string(), s);
    model_->makeFdaPanel = [] { return std::make_unique<RecordedPanel>(); };
    EXPECT_TRUE(RunToEnd(scope_, model_->start()));
    return *model_;
  }
  void Begin(AppModel& model, Route route) {
    kit::PrivacyReview review = *model.review();
    review.begin(route);
    model.setReview(review);
  }
  void Next(AppModel& model) {
    kit::PrivacyReview review = *model.review();
    review.next(false);
    model.setReview(review);
  }
  State StepState(const AppModel& model, std::size_t i) {
    return model.review() ? model.review()->steps.at(i).state : State::notYet;
  }
  bool Decided(const AppModel& model) {
    return !model.privacyMemory->undecided(model.privacy(), 0,
                                           AppModel::privacyIdentity());
  }
  // Waits for the first scan and the reload after it.
  void AwaitScanned(AppModel& model) {
    ASSERT_TRUE(SpinUntil([&] {
      return !model.scan() && model.indexCount == 1 && model.tree();
    }));
  }

  fs::path base_;
  std::map<std::string, std::string> vars_;
  std::unique_ptr<AppModel> model_;
  TaskScope scope_;
};

TEST_F(PrivacyEngineTest, FolderRouteDecidesAndStartsTheFirstScan) {
  kit::engine_env::GuardedConsent guarded;
  AppModel& model = Started();
  ASSERT_TRUE(model.deciding());
  ASSERT_TRUE(model.review());
  EXPECT_TRUE(model.firstLaunch());
  EXPECT_TRUE(model.agent->held());
  model.rescan(std::nullopt, kit::Throttle::none, false);
  EXPECT_FALSE(model.scan()) << "scans wait while deciding";

  Begin(model, Route::folders);
  ASSERT_EQ(model.review()->steps.size(), 3u);
  // Desktop through the real probe; Documents refused; Downloads fails
  // in another way, which is no answer of the user's.
  std::map<std::string, kit::FolderOpening> answers{
      {(home() / "Documents").string(), {Outcome::refused, "denied"}},
      {(home() / "Downloads").string(), {Outcome::failed, "I/O error"}}};
  model.folderProbe = [&](std::string path) -> Task<kit::FolderOpening> {
    if (auto it = answers.find(path); it != answers.end()) co_return it->second;
    co_return co_await AppModel::openFolder(path);
  };
  model.allowStep();
  EXPECT_EQ(StepState(model, 0), State::waiting);
  ASSERT_TRUE(SpinUntil([&] { return StepState(model, 0) == State::granted; }))
      << "root and the owner open their own folder";
  Next(model);
  model.allowStep();
  ASSERT_TRUE(SpinUntil([&] { return StepState(model, 1) == State::denied; }));
  Next(model);
  model.allowStep();
  ASSERT_TRUE(SpinUntil([&] { return model.message().has_value(); }));
  EXPECT_EQ(StepState(model, 2), State::notYet);
  EXPECT_EQ(*model.message(), "I/O error");
  const std::string id = AppModel::privacyIdentity();
  EXPECT_EQ(model.privacyMemory->allowed(id), (kit::Labels{"~/Desktop"}));
  EXPECT_EQ(model.privacyMemory->denied(id), (kit::Labels{"~/Documents"}));
  EXPECT_EQ(model.allowedFolders(), std::vector<std::string>{"~/Desktop"});
  EXPECT_TRUE(model.mayLook((home() / "Desktop" / "f").string()));
  EXPECT_FALSE(model.mayLook((home() / "Documents" / "f").string()));

  Next(model);
  model.scanAllowed();
  EXPECT_FALSE(model.review());
  EXPECT_FALSE(model.deciding());
  EXPECT_FALSE(model.agent->held());
  EXPECT_TRUE(Decided(model));
  ASSERT_TRUE(model.scan()) << "the first scan starts as the review closes";
  AwaitScanned(model);
  // Desktop was measured: only the two folders not allowed are left.
  ASSERT_TRUE(SpinUntil([&] {
    return model.privacy() &&
           model.privacy()->still(model.privacyMemory->allowed(id)).count == 4;
  }));
  EXPECT_TRUE(model.privacyBanner());

  // The next launch does not ask again.
  AppModel& again = Started();
  EXPECT_FALSE(again.deciding());
  EXPECT_FALSE(again.review());
}

TEST_F(PrivacyEngineTest, FullDiskAccessRouteWaitsForTheEngine) {
  kit::engine_env::GuardedConsent guarded;
  AppModel& model = Started();
  ASSERT_TRUE(model.deciding());
  Begin(model, Route::fullDiskAccess);
  ASSERT_TRUE(model.review()->atFullDiskAccess());
  model.allowStep();
  EXPECT_EQ(StepState(model, 0), State::waiting);
  EXPECT_TRUE(model.fdaHelper().shown());
  ASSERT_TRUE(RecordedPanel::shown);
  EXPECT_FALSE(RecordedPanel::agentTile) << "no agent copy in the store";

  // The engine's probe finds a place it can open; a poll reports it.
  fs::create_directories(home() / "Library" / "Mail");
  ASSERT_TRUE(SpinUntil([&] { return StepState(model, 0) == State::granted; }));
  EXPECT_FALSE(model.fdaHelper().shown());
  EXPECT_FALSE(RecordedPanel::shown) << "the panel closes on the grant";
  EXPECT_TRUE(model.allowedFolders().empty());
  Next(model);
  model.scanAllowed();
  EXPECT_TRUE(Decided(model));
  ASSERT_TRUE(model.scan());
  AwaitScanned(model);
  EXPECT_EQ(RecordedPanel::shows.size(), 1u);
}

TEST_F(PrivacyEngineTest, RefusedScansAndThePlainReview) {
  kit::engine_env::GuardedConsent guarded;
  AppModel& model = Started();
  // Dismissed without a route: decided, and the first scan runs.
  model.closeReview();
  EXPECT_TRUE(Decided(model));
  AwaitScanned(model);

  // A rescan of a folder the engine guards: the review opens, no decision.
  model.setMessage("old");
  model.rescan((home() / "Documents").string(), kit::Throttle::none, false);
  ASSERT_TRUE(SpinUntil([&] { return model.review().has_value(); }));
  EXPECT_FALSE(model.message());
  EXPECT_FALSE(model.deciding());
  model.closeReview();
  EXPECT_FALSE(model.scan()) << "a plain review starts no scan";

  model.rescan((home() / "Library" / "CloudStorage" / "Drive").string(),
               kit::Throttle::none, false);
  ASSERT_TRUE(SpinUntil([&] { return model.message().has_value(); }));
  EXPECT_EQ(*model.message(),
            "That's a cloud folder. Brevane doesn't scan it, so no files "
            "download.");
  EXPECT_FALSE(model.review());
}

// This platform: the engine reports access granted, so nothing is asked
// and no banner shows; a review opened by hand grants everything.
TEST_F(PrivacyEngineTest, SwitchOffAsksNothing) {
  AppModel& model = Started();
  ASSERT_TRUE(model.privacy());
  EXPECT_FALSE(model.deciding());
  EXPECT_FALSE(model.review());
  EXPECT_FALSE(model.privacyBanner());
  EXPECT_TRUE(model.allowedFolders().empty());
  model.openReview();
  ASSERT_TRUE(model.review());
  // The same status again (as every poll brings it) changes nothing the
  // views follow, so none of them is rebuilt under the pointer.
  int changes = 0;
  for (auto signal : {&AppModel::privacyChanged, &AppModel::reviewChanged,
                      &AppModel::privacyBannerChanged,
                      &AppModel::agentAccessFromServeChanged}) {
    QObject::connect(&model, signal, [&] { ++changes; });
  }
  ASSERT_TRUE(RunToEnd(scope_, model.refreshStatus()));
  EXPECT_EQ(changes, 0);
  ASSERT_EQ(model.review()->rows().size(), 1u);
  EXPECT_EQ(model.review()->rows()[0].state, State::granted);
  Begin(model, Route::fullDiskAccess);
  model.allowStep();  // nothing to wait for: the step is granted
  EXPECT_FALSE(RecordedPanel::shown);
  model.closeReview();
  EXPECT_FALSE(model.scan());
}

}  // namespace
}  // namespace brevane::model
