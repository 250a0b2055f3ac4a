// The agent's tick as the service manager runs it: a real store and tree,
// a fake clock, a private session bus with a notification server, and the
// scheduled scan as a real detached child that writes its index.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "forecast/samples.h"
#include "notify/test_bus.h"
#include "run_engine.h"
#include "scan_fixture.h"

namespace brevane::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kNow = 1'900'000'000;  // 2030-03-17T17:46:40Z

// The Data volume's figures, fixed so that how full this machine's disk is
// cannot change the warning's severity between two ticks.
constexpr std::uint64_t kCapacity = 1'000'000'000'000;
constexpr std::uint64_t kAvail = 400'000'000'000;
constexpr char kVolume[] = "1000000000000,400000000000,400000000000";

std::string FakeNow(std::int64_t t) {
  const std::time_t tt = t;
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&tt));
  return buf;
}

std::vector<std::string> IndexFiles(const std::string& store) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(store + "/index", ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() == ".bvx" &&
        it->path().filename().string()[0] != '.') {
      out.push_back(it->path().string());
    }
  }
  return out;
}

class AgentTick : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string store_ = dir_.path() + "/store";
  std::string home_ = dir_.path() + "/home";
  std::string tree_;

  void SetUp() override {
    fs::create_directories(store_);
    fs::create_directories(home_);
    tree_ = MakeTree(dir_.path(), 3, 4);
    std::ofstream(store_ + "/config.json")
        << "{\"roots\":[\"" << tree_
        << "\"],\"scanEvery\":\"1h\",\"defaultRootsVersion\":2}";
  }
  Outcome Tick(std::int64_t t, const std::string& bus) {
    return RunEngine({"agent", "tick"}, {{"BREVANE_HOME", store_},
                                         {"HOME", home_},
                                         {"BREVANE_FAKE_NOW", FakeNow(t)},
                                         {"BREVANE_FAKE_DATA_VOLUME", kVolume},
                                         {"DBUS_SESSION_BUS_ADDRESS", bus}});
  }
  std::size_t Samples() {
    auto s = forecast::ReadSamples(store_, 0);
    return s ? s->size() : 0;
  }
};

TEST_F(AgentTick, SamplesWarnsOnceScansAndSkipsWhileLocked) {
  notify::testing::TestBus bus(dir_.path());
  if (!bus.ok()) GTEST_SKIP() << "dbus-daemon is not installed";
  ASSERT_TRUE(bus.StartServer());

  // An hour ago half the volume's size more was available: the space fell
  // by more than a tenth of the capacity within a day, which warns, while
  // what is left stays above the reserve.
  const std::uint64_t before = kAvail + kCapacity / 2;
  ASSERT_TRUE(
      forecast::appendRecord(store_, forecast::kSamplesFile,
                             forecast::ToRecord(forecast::Sample{
                                 kNow - 3600, kCapacity, before, before, 1})));

  Outcome r = Tick(kNow, bus.address());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("scan " + tree_ + ": started (no index yet)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(" sample t=1900000000 avail="), std::string::npos)
      << r.err;
  EXPECT_EQ(Samples(), 2u);
  auto got = bus.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, "Brevane disk-space warning");
  EXPECT_NE(got[0].body.find(" GB available; reserve "), std::string::npos);

  // The tick did not wait for its scan: the detached child finishes on its
  // own and publishes the index.
  std::vector<std::string> indexes;
  for (int i = 0; i < 3000 && indexes.empty(); ++i) {
    std::this_thread::sleep_for(20ms);
    indexes = IndexFiles(store_);
  }
  ASSERT_EQ(indexes.size(), 1u) << std::ifstream(store_ + "/scan.log").rdbuf();
  std::stringstream log;
  log << std::ifstream(store_ + "/scan.log").rdbuf();
  EXPECT_NE(log.str().find(" scan " + tree_ +
                           " (utility, throttle 50, full: no full scan yet)"),
            std::string::npos)
      << log.str();
  EXPECT_TRUE(fs::exists(store_ + "/volume.json"));
  EXPECT_TRUE(fs::exists(store_ + "/scan-state.json"));

  // Five minutes on: same severity, so no second warning.
  r = Tick(kNow + 300, bus.address());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(bus.received().size(), 1u);
  EXPECT_EQ(Samples(), 3u);

  // While another tick holds the lock, a tick does nothing and says nothing.
  const std::string lock_path = store_ + "/tick.lock";
  const int fd = ::open(lock_path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  r = Tick(kNow + 600, bus.address());
  ::close(fd);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Samples(), 3u);
}

TEST_F(AgentTick, UsageAndServiceErrors) {
  for (auto args : {std::vector<std::string>{"agent"},
                    std::vector<std::string>{"agent", "tick", "x"}}) {
    Outcome r = RunEngine(args, {{"BREVANE_HOME", store_}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "brevane: usage: brevane agent "
              "tick|install|refresh|uninstall|status|notify-test\n");
  }
  Outcome r = RunEngine({"agent", "nope"}, {{"BREVANE_HOME", store_}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "brevane: unknown agent command \"nope\"\n");

  // Without a notification service the test notification fails plainly.
  r = RunEngine(
      {"agent", "notify-test"},
      {{"BREVANE_HOME", store_},
       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_.path() + "/none"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("brevane: notification: ")) << r.err;
}

TEST_F(AgentTick, FailedStatfsWritesNothing) {
  Outcome r = RunEngine({"agent", "tick"},
                        {{"BREVANE_HOME", store_},
                         {"HOME", home_},
                         {"BREVANE_FAKE_DATA_VOLUME", dir_.path() + "/gone"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("brevane: sample Data volume: ")) << r.err;
  EXPECT_FALSE(fs::exists(store_ + "/samples.bin"));
}

// One store for both: copying the engine (and syncing it) is the slow part.
TEST_F(AgentTick, ServiceCommandsWithoutAUserManagerAndInstallCLI) {
  const EnvChanges env = {
      {"BREVANE_HOME", store_},
      {"HOME", home_},
      {"SHELL", "/bin/sh"},
      {"PATH", "/usr/bin:/bin"},
      {"XDG_CONFIG_HOME", dir_.path() + "/config"},
      {"XDG_RUNTIME_DIR", dir_.path() + "/run"},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_.path() + "/none"}};
  // Units an older install left, which uninstall must remove.
  const std::string units = dir_.path() + "/config/systemd/user";
  fs::create_directories(units);
  std::ofstream(units + "/app.brevane.agent.timer") << "[Timer]\n";
  for (const char* word : {"install", "status", "uninstall"}) {
    Outcome r = RunEngine({"agent", word}, env);
    EXPECT_EQ(r.status, 1) << word;
    EXPECT_NE(r.err.find("no systemd user manager is running"),
              std::string::npos)
        << word << ": " << r.err;
    if (std::string(word) == "install") {
      // All or nothing: no copies, and the older units as they were.
      EXPECT_FALSE(fs::exists(store_ + "/bin/brevane"));
      EXPECT_FALSE(fs::exists(store_ + "/bin/brevane-recorder"));
      EXPECT_FALSE(fs::exists(units + "/app.brevane.agent.service"));
      EXPECT_TRUE(fs::exists(units + "/app.brevane.agent.timer"));
    }
  }
  EXPECT_TRUE(fs::is_empty(units)) << "uninstall removed what was there";
  const std::string copy = store_ + "/bin/brevane";
  const std::string link = home_ + "/.local/bin/brevane";
  Outcome r = RunEngine({"install-cli"}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  // The failed install left no copy, so linking makes it first.
  EXPECT_TRUE(r.out.starts_with("Installed " + copy + "\nLinked " + link +
                                " -> " + copy + "\n"))
      << r.out;
  EXPECT_EQ(fs::read_symlink(link), copy);
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
            fs::perms::owner_all);
  r = RunEngine({"agent", "refresh"}, env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Agent copy is current: brevane ")) << r.out;
  r = RunEngine({"install-cli"}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Already linked: " + link + " -> " + copy + "\n");
  r = RunEngine({"install-cli", "extra"}, env);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "brevane: usage: brevane install-cli [--force] [--dir DIR]\n");
}

}  // namespace
}  // namespace brevane::e2e
