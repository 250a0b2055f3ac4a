// The background-watch card: forced by a preview, and over the real
// controller (the real engine, a fake user manager first on PATH): shown
// while the agent is off and the offer unanswered, put away for good by
// "Not now" (a relaunch included), and turning watching on with "Turn
// on" or Return.
#include "app/ui/main/background_watch_card.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/entry/test_support.h"
#include "app/model/agent_controller.h"
#include "app/model/testing/fake_user_manager.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/panel_button.h"
#include "files/temp_dir_for_test.h"
#include "proc/scoped_env.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using files::testing::TempDir;
using Status = model::AgentController::Status;

// Gives each test its own home, store, defaults file and fake manager in one temporary directory,
// so nothing touches the user's real agent. A relaunch is played by building a new controller over
// the same files.
class BackgroundWatchCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_);
    fs::create_directories(manager_);
    model::testing::InstallFakeSystemctl(dir_.path() + "/bin");
  }
  kit::EnvLookup Env() const {
    // The fake systemctl's directory comes first on PATH and so wins over a real one; the system
    // directories stay for other tools.
    return kit::EnvOf({{"HOME", home_},
                       {"BREVANE_HOME", store_},
                       {"PATH", dir_.path() + "/bin:/usr/bin:/bin"}});
  }
  // A launch: a controller over the defaults file as it is now.
  std::unique_ptr<model::AgentController> Launch(
      std::optional<std::string> helper = BREVANE_BINARY) {
    // Opens the defaults file anew each time, so an answer from an earlier launch counts only if
    // it was saved. A helper of std::nullopt stands for a build without the tool.
    return std::make_unique<model::AgentController>(
        std::move(helper),
        std::make_shared<kit::UserDefaults>(dir_.path() + "/defaults.json"),
        Env());
  }
  std::unique_ptr<BackgroundWatchCard> Card(model::AgentController& agent) {
    return std::make_unique<BackgroundWatchCard>(
        agent, kit::Tokens::dark,
        [this](model::Task<void> task) { scope_.spawn(std::move(task)); },
        Env());
  }
  bool Refreshed(model::AgentController& agent) {
    // The refresh runs as a task, so the wait keeps events going until a status arrives, for up to
    // a minute. A controller that already has a status passes at once, without waiting for the new
    // one.
    scope_.spawn(agent.refresh());
    return QTest::qWaitFor([&] { return agent.status().has_value(); }, 60'000);
  }
  // Gives null when no button has the title, which includes a card that has nothing to offer.
  PanelButton* Button(const BackgroundWatchCard& card, const QString& title) {
    for (PanelButton* b : card.buttons()) {
      if (b->title() == title) return b;
    }
    return nullptr;
  }

  // Declared first because the paths below are built from it, and so removed last.
  TempDir dir_;
  std::string home_ = dir_.path() + "/home";
  std::string store_ = dir_.path() + "/store";
  std::string manager_ = dir_.path() + "/manager";
  // Env() reaches only the code it is handed to; these set the same places in the process's own
  // environment.
  proc::ScopedEnv homeVar_{"HOME", home_};
  proc::ScopedEnv storeVar_{"BREVANE_HOME", store_};
  proc::ScopedEnv managerVar_{"FAKE_MANAGER", manager_};
  proc::ScopedEnv dataVar_{"XDG_DATA_HOME", nullptr};
  proc::ScopedEnv configVar_{"XDG_CONFIG_HOME", nullptr};
  model::TaskScope scope_;
};

TEST_F(BackgroundWatchCardTest, APreviewForcesTheCard) {
  const struct {
    const char* name;
    model::AgentController::Preview preview;
    bool busy;
    // The second pose has no status, which without a preview would keep the card away; the third
    // has the first one's status and is still hidden.
    bool shows;
  } poses[] = {
      {"card", {true, Status{false, std::nullopt, 0}}, false, true},
      {"card-no-status", {true, std::nullopt}, false, true},
      {"no-card", {false, Status{false, std::nullopt, 0}}, false, false},
  };
  for (const auto& p : poses) {
    SCOPED_TRACE(p.name);
    // Without the tool: only the preview can show it.
    auto agent = Launch(std::nullopt);
    agent->preview = p.preview;
    auto card = Card(*agent);
    EXPECT_EQ(card->shows(), p.shows);
    if (!p.shows) {
      EXPECT_TRUE(card->buttons().empty());
      continue;
    }
    EXPECT_TRUE(card->texts().contains("Watch your disk in the background?"));
    ASSERT_NE(Button(*card, "Not now"), nullptr);
    ASSERT_NE(Button(*card, "Turn on"), nullptr);
    EXPECT_TRUE(Button(*card, "Turn on")->style().primary);
    // As tall as its texts need at the width.
    card->resize(760, card->hasHeightForWidth() ? card->heightForWidth(760)
                                                : card->sizeHint().height());
    QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Colour(kit::Tokens::dark.bg));
    // DrawChildren leaves out the card's own background, so the fill stays visible wherever the
    // box does not paint.
    card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Row 0 is the box's border and row 4 its surface, still above the content, which begins after
    // a margin of 12.
    EXPECT_EQ(image.pixelColor(card->width() / 2, 0),
              Colour(kit::Tokens::dark.rule));
    EXPECT_EQ(image.pixelColor(card->width() / 2, 4),
              Colour(kit::Tokens::dark.surface));
    testing::SaveRender(image, std::string("watch-card-") + p.name + ".png");
  }
}

TEST_F(BackgroundWatchCardTest, NotNowPutsTheOfferAwayForGood) {
  auto agent = Launch();
  auto card = Card(*agent);
  EXPECT_FALSE(card->shows()) << "no card before the status is known";
  ASSERT_TRUE(Refreshed(*agent));
  ASSERT_FALSE(agent->status()->loaded);
  ASSERT_TRUE(card->shows());
  Button(*card, "Not now")->click();
  // Checked with no wait: the click must put the card away before it returns.
  EXPECT_FALSE(card->shows());
  EXPECT_TRUE(card->isHidden());

  // The next launch reads the answer again.
  card.reset();
  agent = Launch();
  card = Card(*agent);
  ASSERT_TRUE(Refreshed(*agent));
  // The agent is still off, so it is the saved answer that hides the card and not a running agent.
  EXPECT_FALSE(agent->status()->loaded);
  EXPECT_FALSE(card->shows());
}

TEST_F(BackgroundWatchCardTest, TurnOnAndReturnTurnWatchingOn) {
  for (const bool byReturn : {false, true}) {
    SCOPED_TRACE(byReturn ? "Return" : "click");
    // The round before leaves a loaded agent and a saved answer, and either would keep the card
    // from showing.
    fs::remove_all(manager_);
    fs::create_directories(manager_);
    fs::remove(dir_.path() + "/defaults.json");
    auto agent = Launch();
    QWidget window;
    // The window takes ownership. It is declared after the controller, so it deletes the card
    // while the controller still exists.
    auto* card = Card(*agent).release();
    card->setParent(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The card was built without a parent and is still hidden; the status arriving now makes it
    // show itself in the window.
    ASSERT_TRUE(Refreshed(*agent));
    ASSERT_TRUE(card->shows());
    if (byReturn) {
      // Sent to the window and not to the button, to check that Return finds the default action by
      // itself.
      QTest::keyClick(&window, Qt::Key_Return);
    } else {
      Button(*card, "Turn on")->click();
    }
    // Waits for busy to end as well as for the agent to load, so the checks below see the finished
    // turn-on.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return !agent->busy() && agent->status() && agent->status()->loaded;
        },
        60'000));
    // Turning on counts as an answer too, so the offer does not depend on the agent staying loaded
    // to remain away.
    EXPECT_TRUE(agent->answered());
    EXPECT_FALSE(card->shows());
    EXPECT_EQ(agent->problem(), std::nullopt);
  }
}

}  // namespace
}  // namespace brevane::ui
