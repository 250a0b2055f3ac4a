// The model over the engine built in this tree, run as its child over real
// stores: one with history (`brevane query fixture --history`, the model's
// clock set to its now) and one with two small trees scanned by
// `brevane scan`, one of them named by bytes that are not UTF-8.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/client/engine_test_env.h"
#include "app/model/app_model.h"
#include "app/model/testing/test_support.h"
#include "app/settings/window_state.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;
using kit::engine_env::EnvWith;
using kit::engine_env::RunEngine;
using testing::App;
using testing::Await;
using testing::RunToEnd;

constexpr char kNow[] = "2026-03-01T12:00:00Z";
constexpr char kJorvin[] = "/Users/jorvin";

class AppModelEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/brevane-model-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    base_ = new fs::path(dir);
    for (const char* sub : {"history", "scanned", "home", "config"}) {
      fs::create_directories(*base_ / sub);
    }
    history_ = new kit::Engine::Environment(
        EnvWith({{"BREVANE_HOME", (*base_ / "history").string()},
                 {"HOME", (*base_ / "home").string()},
                 {"BREVANE_FAKE_NOW", kNow}}));
    RunEngine({"query", "fixture", "--history", "--now", kNow}, *history_);

    const fs::path plain = *base_ / "trees" / "plain";
    const fs::path odd = *base_ / "trees" / "odd\xFF";
    fs::create_directories(plain / "sub");
    fs::create_directories(odd / "inner");
    std::ofstream(plain / "sub" / "f") << std::string(1 << 16, 'x');
    std::ofstream(odd / "inner" / "g") << std::string(1 << 16, 'y');
    scanned_ = new kit::Engine::Environment(
        EnvWith({{"BREVANE_HOME", (*base_ / "scanned").string()},
                 {"HOME", (*base_ / "home").string()}}));
    RunEngine({"scan", "--json", plain.string()}, *scanned_);
    // Scanned last: the newest index, so the fallback root.
    RunEngine({"scan", "--json", odd.string()}, *scanned_);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*base_, ec);
    delete base_;
    delete history_;
    delete scanned_;
  }

  static std::shared_ptr<EngineLink> Engine(
      const kit::Engine::Environment& env) {
    return std::make_shared<EngineProcess>(
        BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"}, env);
  }

  // A model on the given engine whose clock stands at the fixture's now.
  std::unique_ptr<AppModel> Model(std::shared_ptr<EngineLink> engine,
                                  std::string root,
                                  std::vector<std::string> args = {"Brevane"}) {
    App();
    AppModel::Surroundings s;
    s.clock = std::make_shared<ManualClock>(*kit::ParseRFC3339(kNow));
    s.env = [](const char*) { return std::optional<std::string>(); };
    s.defaults = defaults;
    s.arguments = std::move(args);
    s.release = true;
    return std::make_unique<AppModel>(std::move(engine), std::move(root),
                                      std::move(s));
  }

  void SetUp() override {
    defaults = std::make_shared<kit::UserDefaults>(
        (*base_ / "config" /
         (std::string(
              ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
          ".json"))
            .string());
  }

  std::shared_ptr<kit::UserDefaults> defaults;
  TaskScope scope;
  static fs::path* base_;
  static kit::Engine::Environment* history_;
  static kit::Engine::Environment* scanned_;
};

fs::path* AppModelEngineTest::base_ = nullptr;
kit::Engine::Environment* AppModelEngineTest::history_ = nullptr;
kit::Engine::Environment* AppModelEngineTest::scanned_ = nullptr;

TEST_F(AppModelEngineTest, StartShowsTheDiskViewWithItsHistoryBar) {
  auto model = Model(Engine(*history_), kJorvin);
  ASSERT_TRUE(RunToEnd(scope, model->start()));
  EXPECT_TRUE(model->diskView());
  ASSERT_TRUE(model->tree());
  EXPECT_EQ((*model->tree())[model->focusID()].role, kit::DiskRole::volume);
  ASSERT_TRUE(model->history()) << "the disk's stops document has a bar";
  EXPECT_EQ(model->historySelector, (kit::Json{{"disk", true}}));
  ASSERT_EQ(model->stops().size(), 2u);
  EXPECT_EQ(model->stops()[1].label, "Now");
  EXPECT_EQ(model->t(), 1.0);
  EXPECT_EQ(model->tree()->frames(), 2);
  EXPECT_TRUE(model->above().empty());
  EXPECT_FALSE(model->message());
  EXPECT_TRUE(model->refreshTask);
  EXPECT_TRUE(model->eventsTask);
}

TEST_F(AppModelEngineTest, LoadsARootWithTwoGenerations) {
  auto model = Model(Engine(*history_), "/");
  ASSERT_TRUE(RunToEnd(scope, model->load(kJorvin)));
  EXPECT_EQ(model->root(), kJorvin);
  EXPECT_FALSE(model->diskView());
  EXPECT_FALSE(model->noIndex());
  ASSERT_TRUE(model->tree());
  EXPECT_EQ(model->tree()->frames(), 2);
  EXPECT_EQ(model->focusID(), model->tree()->root);
  ASSERT_EQ(model->stops().size(), 2u);
  // The compared stop is the one nearest to a day before now; its base is the
  // engine's own identifier of that stop.
  EXPECT_EQ(model->stops()[0].label, "26 h ago");
  EXPECT_EQ(model->compareBase(), model->stops()[0].base);
  ASSERT_TRUE(model->compareBase());
  EXPECT_EQ(*model->compareBase(), "2026-02-28T10:00:00Z");
  EXPECT_TRUE(model->lastIndexDirs);
  EXPECT_TRUE(model->above().empty()) << "the root is its index's root";
}

TEST_F(AppModelEngineTest, AMissingRootFallsBackToTheNewestIndexedRoot) {
  // A folder that is there but not indexed is shown as itself, to be
  // scanned.
  const std::string unindexed = (*base_ / "home").string();
  auto model = Model(Engine(*history_), "/");
  ASSERT_TRUE(RunToEnd(scope, model->load(unindexed)));
  EXPECT_EQ(model->root(), unindexed);
  EXPECT_TRUE(model->noIndex());
  EXPECT_FALSE(model->tree());
  EXPECT_FALSE(model->message()) << model->message().value_or("");

  // A folder that is not there has nothing to scan: the newest indexed
  // root is shown instead.
  ASSERT_TRUE(RunToEnd(scope, model->load("/nowhere")));
  EXPECT_EQ(model->root(), kJorvin);
  EXPECT_EQ(model->message(),
            "There is no folder /nowhere; showing /Users/jorvin.");
  ASSERT_TRUE(model->tree());
  EXPECT_EQ((*model->tree())[model->tree()->root].name, kJorvin);
}

TEST_F(AppModelEngineTest, AMissingRootWithoutAnyIndexSaysSo) {
  auto empty = kit::engine_env::EnvWith(
      {{"BREVANE_HOME", (*base_ / "empty-store").string()},
       {"HOME", (*base_ / "home").string()}});
  auto model = Model(Engine(empty), "/");
  ASSERT_TRUE(RunToEnd(scope, model->load((*base_ / "gone").string())));
  EXPECT_TRUE(model->noIndex());
  EXPECT_TRUE(model->rootMissing());
  ASSERT_TRUE(RunToEnd(scope, model->load((*base_ / "home").string())));
  EXPECT_TRUE(model->noIndex());
  EXPECT_FALSE(model->rootMissing()) << "there, only not scanned";
}

TEST_F(AppModelEngineTest, AFallbackRootKeepsItsBytes) {
  // The newest index is of a folder whose name is not UTF-8: the model
  // keeps its bytes and asks for it in the engine's Base64 form.
  const std::string odd = (*base_ / "trees" / "odd\xFF").string();
  auto model = Model(Engine(*scanned_), "/");
  ASSERT_TRUE(RunToEnd(scope, model->load("/nowhere")));
  EXPECT_EQ(model->root(), odd);
  ASSERT_TRUE(model->tree()) << model->message().value_or("");
  ASSERT_TRUE(model->message());
  EXPECT_NE(model->message()->find("odd\xEF\xBF\xBD"), std::string::npos)
      << "the message shows the name repaired: " << *model->message();
  // Without history: the probes find no earlier scan, so one stop.
  ASSERT_EQ(model->stops().size(), 1u);
  EXPECT_EQ(model->stops()[0], Stop::now());
}

// An engine link that forwards to the real engine until broken, then to a
// fake that answers every request in one broken way.
class BreakingEngine : public EngineLink {
 public:
  BreakingEngine(std::shared_ptr<EngineLink> good,
                 std::unique_ptr<kit::Engine> fake)
      : good_(std::move(good)), fake_(std::move(fake)) {}
  void request(std::string_view op, kit::Json args,
               kit::Engine::Done done) override {
    if (broken) {
      fake_->request(op, std::move(args), std::move(done));
    } else {
      good_->request(op, std::move(args), std::move(done));
    }
  }
  kit::EventStream& events() override { return good_->events(); }
  std::optional<std::string> lastErrorLine() const override {
    return fake_->lastErrorLine();
  }
  bool broken = false;

 private:
  std::shared_ptr<EngineLink> good_;
  std::unique_ptr<kit::Engine> fake_;
};

// Engines whose replies cannot be read: the tree on screen stays, and one
// plain message says so with the engine's last error line.
TEST_F(AppModelEngineTest, ABrokenEngineKeepsTheTreeAndSaysSo) {
  struct Case {
    const char* what;
    // Answers one request line $l with id $id.
    const char* answer;
  };
  const Case cases[] = {
      {"invalid", R"(printf 'not json\n')"},
      {"truncated", R"(printf '{"id":%s,"ok":tr\n' "$id")"},
      {"a refused number",
       R"(printf '{"id":%s,"ok":true,"node":{"name":"r","alloc":-1}}\n' "$id")"},
      {"a number out of range",
       R"(printf '{"id":%s,"ok":true,"avail":1e400}\n' "$id")"},
      {"a fractional id", R"(printf '{"id":%s.0,"ok":true}\n' "$id")"},
      {"the id twice", R"(printf '{"id":%s,"id":%s,"ok":true}\n' "$id" "$id")"},
      {"a folder repeating an id",
       R"(printf '{"id":%s,"ok":true,"node":{"h":"i:1","name":"r","kind":"root","alloc":10,"children":[{"h":"i:2","name":"a","kind":"dir","alloc":5,"children":[{"h":"i:1","name":"r","kind":"dir","alloc":5}]}]}}\n' "$id")"},
      {"oversized", R"(head -c 3000000 /dev/zero)"},
      {"silent", R"(sleep 600)"},
  };
  const std::string root = (*base_ / "trees" / "plain").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script =
        std::string(
            "echo 'brevane: index damaged' >&2\n"
            "while read -r l; do id=${l#*\"id\":}; id=${id%%[,}]*}\n") +
        c.answer + "\ndone";
    auto link = std::make_shared<BreakingEngine>(
        Engine(*scanned_),
        std::make_unique<kit::Engine>(
            "/bin/sh", std::vector<std::string>{"-c", script}, std::nullopt,
            [](const std::string&) {},
            kit::EngineLimits{.maxLine = 1 << 20,
                              .silence = std::chrono::seconds(1)}));
    auto model = Model(link, "/");
    ASSERT_TRUE(RunToEnd(scope, model->load(root)));
    ASSERT_TRUE(model->tree()) << model->message().value_or("");
    const kit::VTree shown = *model->tree();
    EXPECT_FALSE(model->message());

    link->broken = true;
    ASSERT_TRUE(RunToEnd(scope, model->load(root)));
    EXPECT_EQ(model->message(),
              "The engine's replies can't be read. It last said: brevane: "
              "index damaged");
    ASSERT_TRUE(model->tree()) << "the last good tree stays";
    EXPECT_EQ(model->tree()->root, shown.root);
    EXPECT_EQ(model->tree()->order, shown.order);
    EXPECT_FALSE(model->noIndex());
    EXPECT_EQ(model->root(), root);
  }
}

TEST_F(AppModelEngineTest, AMissingEngineSaysWhy) {
  auto model =
      Model(std::make_shared<EngineProcess>(
                (*base_ / "no-such-engine").string(),
                std::vector<std::string>{"serve", "--stdio"}, *scanned_),
            "/");
  ASSERT_TRUE(RunToEnd(scope, model->load("/x")));
  EXPECT_TRUE(model->noIndex());
  EXPECT_FALSE(model->tree());
  EXPECT_EQ(model->root(), "/x");
  ASSERT_TRUE(model->message()) << "not a bare \"no index\"";
  EXPECT_NE(model->message()->find("no-such-engine"), std::string::npos)
      << *model->message();
}

TEST_F(AppModelEngineTest, StartRestoresTheSavedRootModeAndFocus) {
  const std::string plain = (*base_ / "trees" / "plain").string();
  const kit::WindowState saved{plain, "rings", plain + "/sub"};
  ASSERT_TRUE(saved.save(*defaults, std::nullopt));
  auto model = Model(Engine(*scanned_), "/", {"Brevane", "--root"});
  ASSERT_TRUE(RunToEnd(scope, model->start()));
  EXPECT_EQ(model->root(), plain);
  EXPECT_EQ(model->mode(), kit::Instrument::Mode::rings);
  EXPECT_FALSE(model->diskView()) << "--root loads the root, not the disk";
  ASSERT_TRUE(model->tree());
}

}  // namespace
}  // namespace brevane::model
