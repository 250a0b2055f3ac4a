// Rescans through `brevane serve --stdio`: the real binary starts its own
// scan command as a child process and relays its progress. A test that
// needs the child to stay busy holds the root's scan lock, as a scan of
// another process would: the child then waits for it, deterministically.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_engine.h"
#include "scan_fixture.h"
#include "serve_client.h"
#include "store/store.h"

namespace brevane::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class RescanE2E : public ::testing::Test {
 protected:
  RescanE2E() {
    store_ = tmp_.path() + "/store";
    home_ = tmp_.path() + "/home";
    fs::create_directories(home_);
    tree_ = MakeTree(tmp_.path(), 3, 2);
  }
  EnvChanges Env() const { return {{"BREVANE_HOME", store_}, {"HOME", home_}}; }
  std::string Scan() {
    Outcome r = RunEngine({"scan", "--json", tree_}, Env());
    EXPECT_EQ(r.status, 0) << r.err;
    auto doc = json::parse(r.out, nullptr, false);
    return doc.is_object() && doc["index"].is_string()
               ? doc["index"].get<std::string>()
               : "";
  }
  // Holds the root's scan lock until released.
  store::RootLock HoldLock() {
    auto lock = store::Store{store_ + "/index"}.LockRoot(tree_, false);
    EXPECT_TRUE(lock) << lock.error().message();
    return std::move(*lock);
  }
  // Reads lines until the reply with this id; events seen on the way are
  // kept in events_.
  json Reply(ServeClient& c, const json& id) {
    while (auto line = c.ReadLine()) {
      json j = json::parse(*line, nullptr, false);
      if (j.contains("event")) {
        events_.push_back(j);
        continue;
      }
      if (j.value("id", json()) == id) return j;
    }
    return nullptr;
  }
  json Ask(ServeClient& c, json request) {
    const json id = request["id"];
    EXPECT_TRUE(c.Send(request.dump()));
    return Reply(c, id);
  }
  // The next event that is not a progress event (progress ones are kept).
  json Final(ServeClient& c) {
    for (json& e : events_) {
      if (e["event"] != "progress" && !e.value("seen", false)) {
        e["seen"] = true;
        json out = e;
        out.erase("seen");
        return out;
      }
    }
    while (auto line = c.ReadLine()) {
      json j = json::parse(*line, nullptr, false);
      events_.push_back(j);
      if (j.value("event", "") != "progress") {
        events_.back()["seen"] = true;
        return j;
      }
    }
    return nullptr;
  }
  // Waits until the process is blocked on a flock (a "->" line of
  // /proc/locks names the waiters).
  static bool WaitBlocked(int pid) {
    const std::string who = " " + std::to_string(pid) + " ";
    for (int i = 0; i < 2000; ++i) {
      std::ifstream locks("/proc/locks");
      for (std::string line; std::getline(locks, line);) {
        if (line.find("-> FLOCK") != std::string::npos &&
            line.find(who) != std::string::npos) {
          return true;
        }
      }
      ::usleep(5000);
    }
    return false;
  }
  static bool Exists(int pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

  TempDir tmp_;
  std::string store_, home_, tree_;
  std::vector<json> events_;
};

TEST_F(RescanE2E, RescanWhileOtherRequestsAreAnswered) {
  const std::string first = Scan();
  ASSERT_FALSE(first.empty());
  fs::create_directories(tree_ + "/d9");
  ServeClient c(BREVANE_BINARY, Env());
  store::RootLock lock = HoldLock();

  json started = Ask(
      c, {{"id", 1}, {"op", "rescan"}, {"root", tree_}, {"throttle", "25%"}});
  ASSERT_EQ(started["ok"], true) << started.dump();
  EXPECT_EQ(started["started"], true);
  EXPECT_EQ(started["root"], tree_);
  const int pid = started["pid"].get<int>();
  EXPECT_GT(pid, 0);
  // The child is the engine itself, with the arguments as a vector.
  std::string want;
  for (const char* a :
       {"scan", "--progress", "--json", "--depth", "0", "--throttle", "25"}) {
    want += a;
    want += '\0';
  }
  // Until the child has run exec its command line is still the server's.
  std::string args;
  for (int tries = 0; tries < 500; ++tries) {
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    args.assign(std::istreambuf_iterator<char>(cmdline), {});
    if (args.find(want) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(args.find(want), std::string::npos) << args;
  EXPECT_EQ(::getpgid(pid), pid) << "its own process group";

  // While it waits, the server answers.
  json tree =
      Ask(c, {{"id", 2}, {"op", "tree"}, {"root", tree_}, {"rings", 1}});
  ASSERT_EQ(tree["ok"], true) << tree.dump();
  EXPECT_EQ(tree["index"], first);
  json again = Ask(c, {{"id", 3}, {"op", "rescan"}, {"root", tree_ + "/"}});
  EXPECT_EQ(again["error"], "rescan: " + tree_ + " is already being scanned");
  fs::create_symlink(tree_, tmp_.path() + "/link");
  again =
      Ask(c, {{"id", 4}, {"op", "rescan"}, {"root", tmp_.path() + "/link"}});
  EXPECT_EQ(again["error"],
            "rescan: " + tmp_.path() + "/link is not a directory");

  json status = Ask(c, {{"id", 6}, {"op", "status"}});
  ASSERT_EQ(status["ok"], true) << status.dump().substr(0, 500);
  ASSERT_EQ(status["scanning"].size(), 1u) << status["scanning"].dump();
  EXPECT_EQ(status["scanning"][0]["pid"], pid);
  EXPECT_EQ(status["scanning"][0]["root"], tree_);
  EXPECT_TRUE(status["scanning"][0]["started"].is_string());

  lock.Close();
  json done = Final(c);
  ASSERT_EQ(done["event"], "indexed") << done.dump();
  EXPECT_EQ(done["root"], tree_);
  const std::string second = done["index"];
  EXPECT_NE(second, first);
  bool progress = false;
  for (const json& e : events_) {
    if (e["event"] != "progress") continue;
    progress = true;
    EXPECT_EQ(e["root"], tree_);
    EXPECT_TRUE(e["dirs"].is_number_integer()) << e.dump();
    EXPECT_TRUE(e.contains("phase")) << e.dump();
  }
  EXPECT_TRUE(progress);
  tree = Ask(c, {{"id", 5}, {"op", "tree"}, {"root", tree_}, {"rings", 1}});
  EXPECT_EQ(tree["index"], second);
  EXPECT_FALSE(Exists(pid));
}

// A session started before an update in place used to fail every rescan
// with "start .../brevane (deleted): no such file or directory". The
// rescan now runs the build the session runs.
TEST_F(RescanE2E, RescanAfterTheEngineFileWasReplaced) {
  const std::string bin = tmp_.path() + "/bin";
  fs::create_directories(bin);
  const std::string engine = bin + "/brevane";
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    fs::copy_file(BREVANE_BINARY, engine, fs::copy_options::overwrite_existing);
    ServeClient c(engine, Env());
    ASSERT_EQ(Ask(c, {{"id", 0}, {"op", "status"}})["ok"], true);
    fs::remove(engine);
    if (replaced) {
      fs::copy_file("/bin/true", bin + "/new");
      fs::rename(bin + "/new", engine);
    }
    json started = Ask(c, {{"id", 1}, {"op", "rescan"}, {"root", tree_}});
    ASSERT_EQ(started["ok"], true) << started.dump();
    json done = Final(c);
    EXPECT_EQ(done["event"], "indexed") << done.dump();
  }
}

// Each finished rescan's relay thread used to stay until serve ended
// (its stack mapped: 200 rescans, 1.7 GB of address space). The thread
// stacks of the server no longer grow with the rescans it ran.
TEST_F(RescanE2E, FinishedRescansLeaveNoThreadsBehind) {
  ServeClient c(BREVANE_BINARY, Env());
  // Private anonymous mappings of a thread stack's default size.
  auto stacks = [&] {
    std::ifstream maps("/proc/" + std::to_string(c.pid()) + "/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);) {
      std::istringstream fields(line);
      std::string range, perms, offset, dev, inode, path;
      fields >> range >> perms >> offset >> dev >> inode >> path;
      const std::size_t dash = range.find('-');
      const auto size = std::stoull(range.substr(dash + 1), nullptr, 16) -
                        std::stoull(range.substr(0, dash), nullptr, 16);
      if (perms == "rw-p" && path.empty() && size == 8u << 20) ++n;
    }
    return n;
  };
  auto rescan = [&](int id) {
    json started = Ask(c, {{"id", id}, {"op", "rescan"}, {"root", tree_}});
    ASSERT_EQ(started["ok"], true) << started.dump();
    ASSERT_EQ(Final(c)["event"], "indexed");
    // A request in between gives the ended relay time to go.
    ASSERT_EQ(Ask(c, {{"id", -id}, {"op", "status"}})["ok"], true);
  };
  for (int id = 1; id <= 3; ++id) rescan(id);
  const int before = stacks();
  for (int id = 4; id <= 15; ++id) rescan(id);
  EXPECT_LE(stacks() - before, 1) << "a stack per finished rescan";
}

TEST_F(RescanE2E, CancelLeavesThePreviousIndex) {
  const std::string first = Scan();
  ServeClient c(BREVANE_BINARY, Env());
  store::RootLock lock = HoldLock();
  json started = Ask(c, {{"id", 1}, {"op", "rescan"}, {"root", tree_}});
  ASSERT_EQ(started["ok"], true) << started.dump();
  json cancelled = Ask(c, {{"id", 2}, {"op", "cancel_scan"}, {"root", tree_}});
  EXPECT_EQ(
      cancelled,
      (json{{"cancelled", true}, {"id", 2}, {"ok", true}, {"root", tree_}}));
  EXPECT_EQ(Final(c), (json{{"event", "scan_cancelled"}, {"root", tree_}}));
  EXPECT_EQ(
      Ask(c, {{"id", 3}, {"op", "cancel_scan"}, {"root", tree_}})["error"],
      "cancel_scan: " + tree_ + " is not being scanned");
  lock.Close();
  json tree = Ask(c, {{"id", 4}, {"op", "tree"}, {"root", tree_}});
  EXPECT_EQ(tree["index"], first);
  EXPECT_FALSE(Exists(started["pid"].get<int>()));
}

TEST_F(RescanE2E, ChildKilledFromOutside) {
  ServeClient c(BREVANE_BINARY, Env());
  store::RootLock lock = HoldLock();
  json started = Ask(c, {{"id", 1}, {"op", "rescan"}, {"root", tree_}});
  ASSERT_EQ(started["ok"], true) << started.dump();
  const int pid = started["pid"].get<int>();
  // Its waiting line is on its standard error before it blocks.
  ASSERT_TRUE(WaitBlocked(pid));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  json failed = Final(c);
  ASSERT_EQ(failed["event"], "scan_failed") << failed.dump();
  EXPECT_EQ(failed["root"], tree_);
  EXPECT_EQ(failed["error"], "scan: signal 9 (SIGKILL)");
  EXPECT_NE(failed["stderr"].get<std::string>().find(
                "waiting for another brevane scan of " + tree_),
            std::string::npos)
      << failed.dump();
}

TEST_F(RescanE2E, InputClosedWhileRescanning) {
  ServeClient c(BREVANE_BINARY, Env());
  store::RootLock lock = HoldLock();
  json started = Ask(c, {{"id", 1}, {"op", "rescan"}, {"root", tree_}});
  ASSERT_EQ(started["ok"], true) << started.dump();
  const int pid = started["pid"].get<int>();
  c.CloseInput();
  json last = Final(c);
  EXPECT_EQ(last["event"], "scan_failed") << last.dump();
  // As docs/serve-protocol.md says: stopped by the SIGTERM, early or late.
  EXPECT_THAT(
      last["error"].get<std::string>(),
      ::testing::AnyOf("scan: signal 15 (SIGTERM)", "scan: exit status 1",
                       "scan: signal 9 (SIGKILL)"))
      << last.dump();
  EXPECT_EQ(last["root"], tree_);
  EXPECT_EQ(c.Wait(), 0);
  EXPECT_FALSE(Exists(pid)) << "no child left behind";
}

TEST_F(RescanE2E, RefusedRequests) {
  ServeClient c(BREVANE_BINARY, Env());
  struct Case {
    json request;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"op", "rescan"}}, "rescan: root required"},
      {{{"op", "rescan"}, {"root", tree_}, {"throttle", "30"}},
       "rescan: throttle \"30\": 10, 25, 50, 75 or none"},
      {{{"op", "rescan"}, {"root", tree_ + "/missing"}},
       "rescan: " + tree_ + "/missing is not a directory"},
      {{{"op", "rescan"}, {"root", tree_ + "/d0/f0"}},
       "rescan: " + tree_ + "/d0/f0 is not a directory"},
      {{{"op", "cancel_scan"}, {"root", tree_}},
       "cancel_scan: " + tree_ + " is not being scanned"},
  };
  int id = 0;
  for (const Case& k : cases) {
    json req = k.request;
    req["id"] = ++id;
    json r = Ask(c, req);
    EXPECT_EQ(r["ok"], false) << r.dump();
    EXPECT_EQ(r["error"], k.error) << req.dump();
  }
}

}  // namespace
}  // namespace brevane::e2e
