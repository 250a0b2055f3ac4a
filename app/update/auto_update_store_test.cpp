/*
 * Runs the store on real files: where it lives, how odd values read, the exact text it writes, and
 * a race between a forked child and the engine's command. Tests that touch the disk make their own
 * temporary folder, so nothing carries over from one to the next. Within a test the order matters,
 * as later steps often start from the file an earlier one left.
 */
#include "app/update/auto_update_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "files/temp_dir_for_test.h"
#include "proc/runner.h"

namespace brevane::kit {
namespace {

using namespace std::chrono_literals;
using files::testing::ReadText;
using files::testing::TempDir;
using files::testing::WriteText;

TEST(AutoUpdateStore, LivesInTheEnginesStoreFolder) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::string want;
  };
  // An absolute BREVANE_HOME is used as it is; a relative one is passed over for XDG_DATA_HOME,
  // which must be absolute too, and then for .local/share under home. So "relative" with "/x"
  // gives /x/brevane.
  const Case cases[] = {
      {{{"BREVANE_HOME", "/srv/b"}}, "/srv/b"},
      {{{"BREVANE_HOME", "relative/b"}}, "/home/u/.local/share/brevane"},
      {{{"BREVANE_HOME", "relative"}, {"XDG_DATA_HOME", "/x"}}, "/x/brevane"},
      {{{"XDG_DATA_HOME", "rel"}}, "/home/u/.local/share/brevane"},
      {{}, "/home/u/.local/share/brevane"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AutoUpdateStore::live(c.env, "/home/u").dir(), c.want);
  }
  const auto s = AutoUpdateStore::live({{"BREVANE_HOME", "/srv/b"}}, "/h");
  EXPECT_EQ(s.configURL(), "/srv/b/config.json");
  EXPECT_EQ(s.stateURL(), "/srv/b/update-state.json");
}

TEST(AutoUpdateStore, OnUnlessTheFileSaysFalse) {
  TempDir dir;
  const AutoUpdateStore store(dir.path());
  EXPECT_TRUE(store.enabled());
  struct Case {
    const char* text;
    bool on;
  };
  // 0 and "false" look like off but are not the JSON literal, and [false] is no object, so all
  // three read as on.
  const Case cases[] = {
      {R"({"autoUpdate": false})", false},
      {R"({"autoUpdate": true})", true},
      {R"({"autoUpdate": 0})", true},
      {R"({"autoUpdate": "false"})", true},
      {R"([false])", true},
      {"not json", true},
      {R"({})", true},
  };
  for (const Case& c : cases) {
    WriteText(store.configURL(), c.text);
    EXPECT_EQ(store.enabled(), c.on) << c.text;
  }
}

TEST(AutoUpdateStore, SetEnabledKeepsEveryOtherKey) {
  TempDir dir;
  // Neither new nor store exists yet, so the write has to make both levels.
  const AutoUpdateStore store(dir.path() + "/new/store");
  ASSERT_TRUE(store.setEnabled(false));
  EXPECT_EQ(ReadText(store.configURL()), "{\n  \"autoUpdate\": false\n}\n");
  WriteText(store.configURL(),
            R"({"roots": ["~"], "autoUpdate": false, "zz": {"k": 1}})");
  EXPECT_FALSE(store.enabled());
  ASSERT_TRUE(store.setEnabled(true));
  // The file is written anew from the parsed object, so keys come out sorted and indented:
  // autoUpdate now precedes roots, though the text above had them the other way round.
  EXPECT_EQ(ReadText(store.configURL()),
            "{\n  \"autoUpdate\": true,\n  \"roots\": [\n    \"~\"\n  ],\n"
            "  \"zz\": {\n    \"k\": 1\n  }\n}\n");
  struct stat st {};
  ASSERT_EQ(::stat(store.configURL().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(store.dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(AutoUpdateStore, RefusesToReplaceAFileThatIsNotAnObject) {
  TempDir dir;
  const AutoUpdateStore store(dir.path());
  // Valid JSON of the wrong type and broken JSON must get the same answer, and enabled must still
  // say on after the refused change to off.
  for (const char* text : {"[1, 2]", "{broken", "\"text\""}) {
    WriteText(store.configURL(), text);
    auto r = store.setEnabled(false);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().description(),
              store.configURL() + " is not a JSON object; fix or remove it");
    EXPECT_EQ(ReadText(store.configURL()), text);
    EXPECT_TRUE(store.enabled());
  }
}

TEST(AutoUpdateStore, RecordsChecksInWholeSeconds) {
  TempDir dir;
  const AutoUpdateStore store(dir.path());
  EXPECT_EQ(store.lastCheck(), std::nullopt);
  // The 600 ms round up to the next second, ending in 1; the 400 ms further down round away,
  // leaving 5.
  const auto at = AutoUpdateStore::Time() + 1760000000s + 600ms;
  ASSERT_TRUE(store.recordCheck(at));
  EXPECT_EQ(store.lastCheck(), AutoUpdateStore::Time() + 1760000001s);
  EXPECT_EQ(ReadText(store.stateURL()), "{\n  \"lastCheck\": 1760000001\n}\n");

  // A wrong type under lastCheck is not damage: the file is still an object, so the next record
  // replaces that key and keeps the other one.
  WriteText(store.stateURL(), R"({"other": "kept", "lastCheck": "x"})");
  EXPECT_EQ(store.lastCheck(), std::nullopt);
  ASSERT_TRUE(store.recordCheck(AutoUpdateStore::Time() + 5s + 400ms));
  EXPECT_EQ(ReadText(store.stateURL()),
            "{\n  \"lastCheck\": 5,\n  \"other\": \"kept\"\n}\n");
  WriteText(store.stateURL(), "[broken");
  const auto refused = store.recordCheck(AutoUpdateStore::Time() + 7s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().description(),
            store.stateURL() + " is not a JSON object; fix or remove it");
  EXPECT_EQ(ReadText(store.stateURL()), "[broken") << "left as it is";
  EXPECT_EQ(store.lastCheck(), std::nullopt);
  // Removing the file, as the message advises, ends the refusal.
  std::filesystem::remove(store.stateURL());
  ASSERT_TRUE(store.recordCheck(AutoUpdateStore::Time() + 7s));
  EXPECT_EQ(store.lastCheck(), AutoUpdateStore::Time() + 7s);
}

// The app and `brevane config set` change config.json at the same moments
// from two processes; with the settings lock neither change is lost. The
// app's side writes again and again for as long as the command runs.
TEST(AutoUpdateStore, RacingTheEnginesConfigCommandLosesNothing) {
  TempDir dir;
  const AutoUpdateStore store(dir.path());
  for (int round = 1; round <= 4; ++round) {
    // Rounds alternate off and on, and the round number is the battery value, so a lost change
    // from the second round on shows up as the value of the round before.
    const bool on = round % 2 == 0;
    int done[2];
    // The pipe only signals the end and carries no bytes. O_CLOEXEC keeps both ends out of the
    // command that is run below.
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(done[1]);
      ::fcntl(done[0], F_SETFL, O_NONBLOCK);
      char c;
      // With the parent's end open the read fails with EAGAIN and the loop goes on; once that end
      // is closed it returns 0. The child must have closed its own write end first, or that 0
      // would never come.
      while (::read(done[0], &c, 1) < 0 && errno == EAGAIN) {
        // _exit skips the test framework's cleanup, which belongs to the parent; the code 1
        // reaches the status check below.
        if (!store.setEnabled(on)) ::_exit(1);
        ::usleep(2000);  // flock is not fair: let the command in
      }
      ::_exit(0);
    }
    ::close(done[0]);
    proc::RunSpec spec;
    spec.argv = {BREVANE_BINARY, "config", "set", "battery-min",
                 std::to_string(round)};
    spec.env = std::vector<std::string>{"BREVANE_HOME=" + dir.path(),
                                        "HOME=" + dir.path()};
    spec.limit = 60s;
    auto run = proc::Run(spec);
    ::close(done[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked only after waitpid, so a failing assertion can't leave the child behind.
    ASSERT_TRUE(run && run->exited && run->code == 0) << run->err;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto config = nlohmann::json::parse(ReadText(store.configURL()));
    // The fallbacks, 0 here and the opposite of on below, can't equal the wanted values, so a
    // missing key fails as a wrong one does.
    ASSERT_EQ(config.value("minBatteryPercent", 0), round) << config.dump();
    ASSERT_EQ(config.value("autoUpdate", !on), on) << config.dump();
  }
}

}  // namespace
}  // namespace brevane::kit
