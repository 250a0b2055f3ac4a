// The engine settings controller over the real engine in a store of the
// test's own (the child inherits this process's environment, as the app's
// does); a scripted engine only for loads whose replies cross.
#include "app/model/config_controller.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/model/testing/test_support.h"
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

class ConfigControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  // A development build whose engine writes to the test's scratch store.
  std::unique_ptr<ConfigController> Make(std::string program = BREVANE_BINARY,
                                         bool scratch = true) {
    // This map only decides whether the controller may write. The child reads the process's
    // environment, where storeVar_ names the scratch store either way, so with scratch false an
    // engine run by mistake would still write inside dir_.
    std::map<std::string, std::string> env;
    if (scratch) env["BREVANE_HOME"] = store_;
    return std::make_unique<ConfigController>(std::move(program),
                                              kit::EnvOf(env), false);
  }
  bool Run(Task<void> task) { return RunToEnd(scope_, std::move(task)); }
  bool ConfigExists() const { return fs::exists(store_ + "/config.json"); }

  // The order of the members matters: store_ and both ScopedEnv members are built from dir_, and
  // destruction in reverse ends scope_ first, while the folder and the variables still stand.
  TempDir dir_;
  std::string store_ = dir_.path() + "/store";
  proc::ScopedEnv homeVar_{"HOME", dir_.path()};
  proc::ScopedEnv storeVar_{"BREVANE_HOME", store_};
  TaskScope scope_;
};

TEST_F(ConfigControllerTest, ASetChangesTheEngineAndARefusalKeepsItsMessage) {
  auto config = Make();
  EXPECT_TRUE(config->canWrite());
  ASSERT_TRUE(Run(config->load()));
  ASSERT_TRUE(config->settings()) << config->problem().value_or("");
  EXPECT_EQ(config->settings()->scanEvery(), kit::ScanEvery::h1);
  EXPECT_EQ(config->settings()->path, store_ + "/config.json");

  ASSERT_TRUE(Run(config->set("scan-every", "6h")));
  EXPECT_EQ(config->problem(), std::nullopt);
  EXPECT_EQ(config->settings()->scanEvery(), kit::ScanEvery::h6);
  EXPECT_FALSE(config->busy());

  // The reload inside set() succeeds and clears the problem, so the message is here only because
  // set() puts it back afterwards.
  ASSERT_TRUE(Run(config->set("scan-every", "2h")));
  ASSERT_TRUE(config->problem());
  EXPECT_EQ(*config->problem(),
            "brevane: scan-every: \"2h\" is not one of manual, 1h, 6h, 12h, "
            "24h, 1w")
      << "the engine's own words, trimmed, after a reload that worked";
  EXPECT_EQ(config->settings()->scanEvery(), kit::ScanEvery::h6);
  EXPECT_FALSE(config->busy());
}

TEST_F(ConfigControllerTest, ABusyOrReadOnlySetStartsNothing) {
  auto readOnly = Make(BREVANE_BINARY, false);
  EXPECT_FALSE(readOnly->canWrite());
  EXPECT_FALSE(readOnly->editable());
  ASSERT_TRUE(Run(readOnly->set("battery-min", "off")));
  EXPECT_FALSE(readOnly->busy());
  EXPECT_FALSE(ConfigExists()) << "no engine ran";

  auto config = Make();
  // Spawned rather than run to its end, so the first set is still waiting for its child when the
  // second is tried.
  const TaskHandle first = scope_.spawn(config->set("throttle", "25"));
  ASSERT_TRUE(SpinUntil([&] { return config->busy(); }));
  ASSERT_TRUE(Run(config->set("throttle", "75")));
  EXPECT_TRUE(config->busy()) << "the second set returned at once";
  ASSERT_TRUE(SpinUntil([&] { return first.done(); }));
  EXPECT_FALSE(config->busy());
  ASSERT_TRUE(config->settings());
  // 25, not 75: the second set was dropped, not queued.
  EXPECT_EQ(config->settings()->throttle(), kit::Throttle::p25);
}

TEST_F(ConfigControllerTest, APreviewRunsNothingAndAMissingEngineSaysWhy) {
  const std::string missing = dir_.path() + "/no-engine";
  auto preview = Make(missing);
  // With no engine at this path, a child started by mistake would leave a problem, and none is
  // expected. settings() stays empty because the preview is held apart from what load() reads.
  preview->preview = kit::AgentSettings{};
  EXPECT_TRUE(preview->editable());
  EXPECT_FALSE(preview->canWrite());
  ASSERT_TRUE(Run(preview->load()));
  ASSERT_TRUE(Run(preview->set("throttle", "25")));
  EXPECT_EQ(preview->problem(), std::nullopt);
  EXPECT_EQ(preview->settings(), std::nullopt);

  auto config = Make(missing);
  ASSERT_TRUE(Run(config->load()));
  ASSERT_TRUE(config->problem());
  EXPECT_TRUE(config->problem()->starts_with("Couldn't read the settings: "))
      << *config->problem();
  // Longer than the prefix alone: cli() passes on the reason the child did not start, and load()
  // appends it.
  EXPECT_GT(config->problem()->size(),
            std::string("Couldn't read the settings: ").size());
}

// The first `config get` waits for a go file; every later one answers at
// once. Each names its turn in the settings' path.
constexpr char kScripted[] = R"(#!/bin/sh
n=$(cat "$FAKE_DIR/count" 2>/dev/null || echo 0)
n=$((n + 1))
echo $n > "$FAKE_DIR/count"
if [ $n = 1 ]; then
  while [ ! -e "$FAKE_DIR/go" ]; do sleep 0.05; done
fi
printf '{"scan_every":"1h","auto_update":true,"roots":[],"path":"%s"}\n\n' $n
)";

// Two loads cross: the older child is held at its go file while the newer one answers with path 2.
// Once released, the older prints path 1, but its number no longer matches loads_ and the result
// is dropped.
TEST_F(ConfigControllerTest, AnOlderLoadLandingLastIsDropped) {
  const std::string engine = dir_.path() + "/engine";
  WriteText(engine, kScripted);
  fs::permissions(engine, fs::perms::owner_all);
  proc::ScopedEnv fakeDir("FAKE_DIR", dir_.path());
  auto config = Make(engine);
  const TaskHandle older = scope_.spawn(config->load());
  ASSERT_TRUE(SpinUntil([&] { return fs::exists(dir_.path() + "/count"); }));
  ASSERT_TRUE(Run(config->load()));
  ASSERT_TRUE(config->settings());
  EXPECT_EQ(config->settings()->path, "2");
  WriteText(dir_.path() + "/go", "");
  ASSERT_TRUE(SpinUntil([&] { return older.done(); }));
  EXPECT_EQ(config->settings()->path, "2");
  EXPECT_EQ(config->problem(), std::nullopt);
}

TEST_F(ConfigControllerTest, OutputThatIsNoSettingsIsShownTrimmed) {
  const std::string engine = dir_.path() + "/engine";
  // The shell's printf turns \377 into the byte 0xFF, which is not valid UTF-8 and comes back as
  // U+FFFD. The script exits with 0, so it is the decoding that fails; trimming takes the blank
  // line at the end but keeps the break before {}.
  WriteText(engine, "#!/bin/sh\nprintf 'warning: \\377 odd\\n{}\\n\\n'\n");
  fs::permissions(engine, fs::perms::owner_all);
  auto config = Make(engine);
  ASSERT_TRUE(Run(config->load()));
  EXPECT_EQ(config->problem(),
            "Couldn't read the settings: warning: \uFFFD odd\n{}");
}

}  // namespace
}  // namespace brevane::model
