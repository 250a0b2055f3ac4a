// The event recorder on a real tree: the real brevane-recorder watches the
// store's roots (inotify as an unprivileged user; fanotify as root where
// the kernel allows it), ordinary file operations change the tree, and
// `brevane scan --incremental` must run incrementally and save the index a
// full scan saves, record for record. A recorder killed with SIGKILL, or a
// burst of changes larger than the kernel's queue, must make the next
// rescan run in full, never miss a change.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bridge/events.h"
#include "run_engine.h"
#include "scan/incremental_base.h"
#include "scan/incremental_test_util.h"
#include "scan_fixture.h"
#include "store/root_key.h"
#include "store/store.h"

extern char** environ;

namespace brevane::e2e {
namespace {

namespace fs = std::filesystem;
namespace t = scan::testing;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

constexpr char kSetpriv[] = "/usr/bin/setpriv";

enum class Backend { inotify, fanotify };

// Whether fanotify with file-system marks and directory-entry names starts
// here; the reason when it does not.
std::string FanotifyUnavailable(const std::string& dir) {
  if (::geteuid() != 0) return "needs root (CAP_SYS_ADMIN)";
  const int fd = ::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME, 0);
  if (fd < 0) return std::string("fanotify_init: ") + std::strerror(errno);
  const int marked = ::fanotify_mark(fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM,
                                     FAN_CREATE, AT_FDCWD, dir.c_str());
  const int err = errno;
  ::close(fd);
  if (marked != 0) return std::string("fanotify_mark: ") + std::strerror(err);
  return "";
}

class RecorderTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    ::chmod(tmp_.path().c_str(), 0777);
    // As root the inotify recorder and the scans run as nobody, so that
    // the watches are an unprivileged user's.
    unprivileged_ = GetParam() == Backend::inotify && ::geteuid() == 0;
    if (GetParam() == Backend::fanotify) {
      if (std::string why = FanotifyUnavailable(tmp_.path()); !why.empty()) {
        GTEST_SKIP() << "fanotify: " << why;
      }
    }
    store_ = tmp_.path() + "/store";
    other_ = tmp_.path() + "/full";
    events_ = tmp_.path() + "/events";
    root_ = tmp_.path() + "/root";
    sentinel_ = tmp_.path() + "/sentinel";
    for (const std::string& d : {root_, sentinel_}) {
      fs::create_directories(d);
      ::chmod(d.c_str(), 0777);
    }
    ::setenv("BREVANE_EVENTS_DIR", events_.c_str(), 1);
    struct stat st {};
    ASSERT_EQ(::lstat(root_.c_str(), &st), 0);
    dev_ = static_cast<std::uint64_t>(st.st_dev);
  }
  void TearDown() override {
    Stop(SIGTERM);
    ::unsetenv("BREVANE_EVENTS_DIR");
  }

  std::vector<std::string> As(std::vector<std::string> argv) const {
    if (!unprivileged_) return argv;
    argv.insert(argv.begin(),
                {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
    return argv;
  }
  EnvChanges Env(const std::string& store) const {
    return {{"BREVANE_HOME", store},
            {"HOME", tmp_.path()},
            {"BREVANE_EVENTS_DIR", events_}};
  }

  void Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {RECORDER_BINARY,
                                     "--backend",
                                     !backend_.empty() ? backend_
                                     : GetParam() == Backend::inotify
                                         ? "inotify"
                                         : "fanotify",
                                     "--flush-interval",
                                     "100ms",
                                     "--roots-interval",
                                     "200ms"};
    if (recorderAs_.empty()) {
      argv = As(std::move(argv));
    } else {
      argv.insert(argv.begin(), recorderAs_.begin(), recorderAs_.end());
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const auto& [k, v] : Env(store_)) env.push_back(k + "=" + *v);
    std::vector<char*> av, ev;
    for (std::string& a : argv) av.push_back(a.data());
    for (std::string& e : env) ev.push_back(e.data());
    av.push_back(nullptr);
    ev.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string log = tmp_.path() + "/recorder.log";
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    started_ = log_size();
    ASSERT_EQ(posix_spawn(&pid_, av[0], &fa, nullptr, av.data(), ev.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
  }
  void Stop(int sig) {
    if (pid_ <= 0) return;
    ::kill(pid_, sig);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string Log() const {
    std::ifstream in(tmp_.path() + "/recorder.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t log_size() const { return Log().size(); }
  // What the running recorder logged.
  std::string RunLog() const { return Log().substr(started_); }

  // Waits for the recorder started last to begin a history of its own
  // (not the one an earlier run left) and to record.
  ::testing::AssertionResult Recording(const std::string& old_uuid) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      auto uuid = bridge::EventsUUID(dev_);
      if (uuid && *uuid != old_uuid) return Settle();
      std::this_thread::sleep_for(20ms);
    }
    return ::testing::AssertionFailure() << "no new history; log:\n" << Log();
  }

  // A base scan, a change, and a rescan that must run incrementally.
  void ExpectIncremental(const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Scan({root_}, store_).status, 0);
    ASSERT_TRUE(t::WriteBytes(root_ + "/" + name, 3000));
    ASSERT_TRUE(t::MakeDir(root_ + "/" + name + ".d"));
    ASSERT_TRUE(Settle());
    Outcome inc = Scan({"--incremental", root_}, store_);
    ASSERT_EQ(inc.status, 0) << inc.err;
    EXPECT_THAT(inc.err, ::testing::Not(HasSubstr("full scan instead")))
        << Log();
    ASSERT_FALSE(Runs().empty());
    EXPECT_EQ(Runs().back()["mode"], "incremental");
  }

  Outcome Scan(std::vector<std::string> args, const std::string& store) const {
    args.insert(args.begin(), {BREVANE_BINARY, "scan"});
    return RunProgram(As(args), Env(store));
  }

  // Waits until the recorder has appended everything it saw before now: a
  // change in the sentinel root, seen after every earlier change, reaches
  // the journal.
  ::testing::AssertionResult Settle() {
    const std::uint64_t before = bridge::CurrentEventID();
    std::string poke;
    auto nextPoke = std::chrono::steady_clock::now();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      // A recorder that has just started may not watch the sentinel yet:
      // poke again now and then until one is seen.
      if (std::chrono::steady_clock::now() >= nextPoke) {
        poke = sentinel_ + "/poke" + std::to_string(++pokes_);
        std::ofstream(poke) << "x";
        nextPoke += 1s;
      }
      auto events = bridge::ReplayEvents(sentinel_, before, 5s);
      if (events) {
        for (const bridge::Event& e : *events) {
          // A drop stands for every change before it, the poke included.
          if (e.Path == sentinel_ || (e.Flags & bridge::kEventKernelDropped)) {
            return ::testing::AssertionSuccess();
          }
        }
      }
      std::this_thread::sleep_for(20ms);
    }
    return ::testing::AssertionFailure()
           << "the recorder did not record " << poke << "; its log:\n"
           << Log();
  }

  // Starts the recorder and has it watch the sentinel and the root, with a
  // base of the root in the store that a rescan may build on.
  void StartWatching(std::vector<std::string> extra = {}) {
    // Both roots are in the store before the recorder starts, so it takes
    // them up together: a root it found later would open with a rescan of
    // the whole root, which could land after a test's base scan.
    ASSERT_EQ(Scan({sentinel_}, store_).status, 0);
    ASSERT_EQ(Scan({root_}, store_).status, 0);
    Start(std::move(extra));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!bridge::EventsUUID(dev_) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(bridge::EventsUUID(dev_)) << Log();
    ASSERT_TRUE(Settle());
  }

  // The root's allocated bytes, files and folders as the JSON result says.
  static nlohmann::json Totals(const Outcome& r) {
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    return {doc["tree"]["alloc"],  doc["tree"]["logical"],
            doc["tree"]["naive"],  doc["tree"]["exclusive"],
            doc["stats"]["Files"], doc["stats"]["Dirs"]};
  }

  std::string Latest(const std::string& store) const {
    store::Store st;
    st.Base = store + "/index";
    return st.Latest(root_).value_or("");
  }

  std::vector<nlohmann::json> Runs() const {
    std::ifstream in(store_ + "/history/" + store::RootKey(root_) + ".jsonl");
    std::vector<nlohmann::json> out;
    for (std::string line; std::getline(in, line);) {
      out.push_back(nlohmann::json::parse(line));
    }
    return out;
  }

  TempDir tmp_;
  bool unprivileged_ = false;
  std::string store_, other_, events_, root_, sentinel_;
  std::uint64_t dev_ = 0;
  pid_t pid_ = -1;
  std::size_t started_ = 0;
  std::string backend_;  // the recorder's -backend; by the parameter if empty
  std::vector<std::string> recorderAs_;  // runs the recorder as this prefix
  int pokes_ = 0;
};

struct Change {
  const char* name;
  // Also run with fanotify (the whole table runs with inotify; fanotify,
  // which sees every change of the volume, gets the moves and new
  // folders, to keep the test short).
  bool fanotify;
  std::function<bool(const std::string& tree)> apply;
  // nullptr: incremental and equal to a full scan; else a text of the
  // reason the rescan runs in full.
  const char* fullReason = nullptr;
};

bool Move(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}
bool Link(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) == 0;
}

std::vector<Change> Changes() {
  return {
      {"no change", false, [](const std::string&) { return true; }},
      {"create a file", true,
       [](const std::string& r) {
         return t::WriteBytes(r + "/p3/q1/new", 5000);
       }},
      {"create a large file three levels down", false,
       [](const std::string& r) {
         return t::WriteBytes(r + "/p6/q2/r1/newbig", 90 << 10);
       }},
      {"grow a small file", false,
       [](const std::string& r) {
         return t::WriteBytes(r + "/p5/q0/r1/f3", 150 << 10);
       }},
      {"shrink a large file", false,
       [](const std::string& r) {
         return ::truncate((r + "/wide/bigw").c_str(), 10) == 0;
       }},
      {"delete a file deep down", false,
       [](const std::string& r) {
         return ::unlink((r + "/" + t::DeepPath(30) + "/f").c_str()) == 0;
       }},
      {"rename a file across folders", false,
       [](const std::string& r) {
         return Move(r + "/p0/q0/r1/f2", r + "/p7/q3/r5/moved");
       }},
      {"rename a folder across folders", true,
       [](const std::string& r) {
         return Move(r + "/p1/q2", r + "/p6/q1/moved");
       }},
      // The kernel names only the new link's folder; the rescan sees a
      // new hard link with a name in a folder it did not list.
      {"new hard link", false,
       [](const std::string& r) {
         return Link(r + "/p2/q2/r0/f1", r + "/p6/q3/r1/lnk");
       },
       "has links in folders not re-listed"},
      {"link count falls to 1", false,
       [](const std::string& r) {
         return ::unlink((r + "/p2/q0/r3/x2").c_str()) == 0;
       }},
      {"a third name for a link pair", false,
       [](const std::string& r) {
         return Link(r + "/p0/q1/r1/x1", r + "/p7/q0/r0/x3");
       }},
      {"new folder filled at once", true,
       [](const std::string& r) {
         return t::MakeDir(r + "/p4/new") && t::MakeDir(r + "/p4/new/sub") &&
                t::WriteBytes(r + "/p4/new/a", 3000) &&
                t::WriteBytes(r + "/p4/new/sub/big", 80 << 10) &&
                Link(r + "/p4/new/a", r + "/p4/new/sub/a2");
       }},
      {"delete a subtree", true,
       [](const std::string& r) {
         std::error_code ec;
         return fs::remove_all(r + "/p1/q0", ec) > 0;
       }},
      {"folder replaced by another of the same name", true,
       [](const std::string& r) {
         std::error_code ec;
         return fs::remove_all(r + "/p5/q1", ec) > 0 &&
                t::MakeDir(r + "/p5/q1") &&
                t::WriteBytes(r + "/p5/q1/only", 4000);
       }},
      {"a .git folder appears", false,
       [](const std::string& r) {
         return t::MakeDir(r + "/p5/q2/.git") &&
                t::WriteBytes(r + "/p5/q2/.git/HEAD", 23);
       }},
      {"folder made unreadable", true,
       [](const std::string& r) {
         return ::chmod((r + "/p6/q2/r3").c_str(), 0) == 0;
       }},
      // No event names the other name's folder: the rescan notices.
      {"grow a hard-linked file through one of its names", false,
       [](const std::string& r) {
         return t::WriteBytes(r + "/p0/q1/r1/x1", 100 << 10);
       },
       "changed size without an event"},
  };
}

TEST_P(RecorderTest, RescansEqualFullScansForEveryChange) {
  StartWatching();
  int k = 0;
  for (const Change& c : Changes()) {
    if (GetParam() == Backend::fanotify && !c.fanotify) continue;
    SCOPED_TRACE(c.name);
    // fanotify watches the whole file system, so a burst of writes by
    // other programs (tests running beside this one) can overflow its
    // queue; the rescan then rightly falls back to a full scan, which says
    // nothing about the change. Such a round runs again on a fresh tree.
    std::string tree;
    Outcome inc;
    for (int round = 0; round < 3; ++round) {
      tree = root_ + "/t" + std::to_string(k);
      if (k > 0) fs::remove_all(root_ + "/t" + std::to_string(k - 1));
      ++k;
      ASSERT_TRUE(t::MakeSampleTree(tree));
      ASSERT_TRUE(Settle());
      ASSERT_EQ(Scan({root_}, store_).status, 0);

      ASSERT_TRUE(c.apply(tree));
      ASSERT_TRUE(Settle());
      inc = Scan({"--incremental", root_}, store_);
      if (GetParam() != Backend::fanotify ||
          inc.err.find("event journal dropped events") == std::string::npos) {
        break;
      }
      ::chmod((tree + "/p6/q2/r3").c_str(), 0755);
    }
    ASSERT_EQ(inc.status, 0) << inc.err;
    if (c.fullReason != nullptr) {
      EXPECT_THAT(inc.err, HasSubstr(c.fullReason));
      continue;
    }
    EXPECT_THAT(inc.err, ::testing::Not(HasSubstr("full scan instead")))
        << Log();
    ASSERT_FALSE(Runs().empty());
    EXPECT_EQ(Runs().back()["mode"], "incremental");
    ASSERT_EQ(Scan({root_}, other_).status, 0);
    auto want = t::DumpIndex(Latest(other_));
    auto got = t::DumpIndex(Latest(store_));
    ASSERT_TRUE(want && got);
    EXPECT_TRUE(got->HasInc);
    got->IncHeader = want->IncHeader;  // positions differ, rows must not
    std::string diffs;
    for (const std::string& d : t::DiffIndexes(*want, *got)) diffs += d + "\n";
    EXPECT_EQ(diffs, "");
    ::chmod((tree + "/p6/q2/r3").c_str(), 0755);
  }
}

// A mistyped store path used to be created whole, and the recorder ran
// recording for nobody. Like the agent, it makes a store only inside a
// folder that exists.
TEST_P(RecorderTest, AStoreWithoutItsParentFolderIsRefused) {
  const std::string store = tmp_.path() + "/nonexistent/x";
  EnvChanges env = Env(store);
  env["BREVANE_EVENTS_DIR"] = std::nullopt;  // the store's own events
  Outcome r =
      RunProgram({"timeout", "-s", "KILL", "20", RECORDER_BINARY, "--backend",
                  GetParam() == Backend::inotify ? "inotify" : "fanotify"},
                 env);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "brevane-recorder: mkdir " + store +
                       ": no such file or directory\n");
  EXPECT_FALSE(fs::exists(tmp_.path() + "/nonexistent"));
}

TEST_P(RecorderTest, KilledRecorderMeansAFullScan) {
  StartWatching();
  ASSERT_TRUE(t::WriteBytes(root_ + "/a", 100));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Scan({root_}, store_).status, 0);
  auto expectFull = [&](int files, std::string_view reason) {
    Outcome r = Scan({"--incremental", "--json", root_}, store_);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("full scan instead: " + std::string(reason)));
    EXPECT_EQ(Runs().back()["mode"], "full");
    EXPECT_EQ(nlohmann::json::parse(r.out)["stats"]["Files"], files);
  };

  // Killed, then running again: a new history, which the base doesn't
  // belong to.
  Stop(SIGKILL);
  ASSERT_TRUE(t::WriteBytes(root_ + "/b", 5000));  // nobody sees this
  Start();
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!bridge::EventsUUID(dev_) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(Settle());
  expectFull(2, scan::kNewHistory);

  // Killed and not running: the history can't be trusted at all.
  Stop(SIGKILL);
  ASSERT_TRUE(t::WriteBytes(root_ + "/c", 5000));
  expectFull(3, scan::kNoRecorder);
}

TEST_P(RecorderTest, BurstBeyondTheKernelQueueMeansAFullScan) {
  StartWatching();
  ASSERT_TRUE(t::MakeDir(root_ + "/burst"));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Scan({root_}, store_).status, 0);
  ::kill(pid_, SIGSTOP);
  // More events than the kernel's default queue holds (16,384) while the
  // recorder can't read. inotify's queue overflows; the fanotify recorder
  // runs with CAP_SYS_ADMIN and asks for an unlimited queue, so it loses
  // nothing and the rescan stays incremental.
  for (int i = 0; i < 20000; ++i) {
    const std::string p = root_ + "/burst/f" + std::to_string(i);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  ::kill(pid_, SIGCONT);
  ASSERT_TRUE(Settle());
  Outcome inc = Scan({"--incremental", "--json", root_}, store_);
  ASSERT_EQ(inc.status, 0) << inc.err;
  if (GetParam() == Backend::inotify) {
    EXPECT_THAT(inc.err,
                HasSubstr("full scan instead: event journal dropped events"));
  } else {
    EXPECT_THAT(inc.err, ::testing::Not(HasSubstr("full scan instead")))
        << Log();
  }
  EXPECT_EQ(nlohmann::json::parse(inc.out)["stats"]["Files"], 20000);
}

// The root's own folder goes and a folder is back at its path within one
// pass over the roots. The first rescan runs in full; the ones after it
// must still see every change under the root, however the loss happened.
TEST_P(RecorderTest, ARootLostAndBackIsWatchedAgain) {
  StartWatching();
  const std::string spare = tmp_.path() + "/spare";  // in no root
  auto open = [](const std::string& dir) {
    return ::chmod(dir.c_str(), 0777) == 0;
  };
  struct Loss {
    const char* name;
    std::function<bool(const std::string& root, const std::string& spare)>
        apply;
  };
  const Loss losses[] = {
      {"moved away and back",
       [](const std::string& root, const std::string& other) {
         return Move(root, other) && Move(other, root);
       }},
      {"deleted and made again",
       [&](const std::string& root, const std::string&) {
         std::error_code ec;
         fs::remove_all(root, ec);
         return t::MakeDir(root) && open(root);
       }},
      {"swapped with another folder",
       [&](const std::string& root, const std::string& other) {
         return t::MakeDir(other) && open(other) &&
                t::WriteBytes(other + "/came-with-it", 7000) &&
                ::renameat2(AT_FDCWD, root.c_str(), AT_FDCWD, other.c_str(),
                            RENAME_EXCHANGE) == 0;
       }},
  };
  for (const Loss& loss : losses) {
    SCOPED_TRACE(loss.name);
    std::error_code ec;
    fs::remove_all(spare, ec);
    ASSERT_TRUE(t::WriteBytes(root_ + "/before", 1000));
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Scan({root_}, store_).status, 0);
    ASSERT_TRUE(loss.apply(root_, spare));
    ASSERT_TRUE(t::MakeDir(root_ + "/sub") && open(root_ + "/sub") &&
                t::WriteBytes(root_ + "/sub/grows", 1000));
    ASSERT_TRUE(Settle());
    Outcome first = Scan({"--incremental", root_}, store_);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_THAT(first.err, HasSubstr("full scan instead"));
    // Written in place: no folder's entries change, so only the journal
    // can tell.
    for (int round = 1; round <= 2; ++round) {
      ASSERT_TRUE(t::WriteBytes(root_ + "/sub/grows", round * (3 << 20)));
      ASSERT_TRUE(Settle());
      Outcome inc = Scan({"--incremental", "--json", root_}, store_);
      ASSERT_EQ(inc.status, 0) << inc.err;
      Outcome full = Scan({"--json", root_}, other_);
      ASSERT_EQ(full.status, 0) << full.err;
      EXPECT_EQ(Totals(inc), Totals(full))
          << "round " << round << ": " << inc.err << "\n"
          << Log();
    }
  }
}

// Out of watches: what no watch covers is listed by every rescan, so the
// rescan stays incremental and still sees changes deep in it.
TEST_P(RecorderTest, UnwatchedFoldersAreNeverMissed) {
  if (GetParam() != Backend::inotify) GTEST_SKIP() << "inotify only";
  StartWatching({"--max-watches", "40"});
  const std::string tree = root_ + "/t";
  ASSERT_TRUE(t::MakeSampleTree(tree));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Scan({root_}, store_).status, 0);
  EXPECT_THAT(Log(), HasSubstr("can't be watched"));

  ASSERT_TRUE(t::WriteBytes(tree + "/" + t::DeepPath(39) + "/new", 7000));
  ASSERT_TRUE(t::WriteBytes(tree + "/p7/q3/r5/f0", 20000));
  ASSERT_TRUE(t::MakeDir(tree + "/p7/q3/r5/sub"));
  ASSERT_TRUE(Settle());
  Outcome inc = Scan({"--incremental", root_}, store_);
  ASSERT_EQ(inc.status, 0) << inc.err;
  EXPECT_THAT(inc.err, ::testing::Not(HasSubstr("full scan instead")));
  EXPECT_EQ(Runs().back()["mode"], "incremental");
  ASSERT_EQ(Scan({root_}, other_).status, 0);
  auto want = t::DumpIndex(Latest(other_));
  auto got = t::DumpIndex(Latest(store_));
  ASSERT_TRUE(want && got);
  got->IncHeader = want->IncHeader;
  std::string diffs;
  for (const std::string& d : t::DiffIndexes(*want, *got)) diffs += d + "\n";
  EXPECT_EQ(diffs, "");
}

// As the user unit runs it: an unprivileged recorder left to choose may
// start fanotify (Linux 5.13 and later) but not mark a file system; it
// watches with inotify instead, and rescans run incrementally.
TEST_P(RecorderTest, UnprivilegedAutoWatchesWithInotify) {
  if (GetParam() != Backend::inotify || ::geteuid() != 0) {
    GTEST_SKIP() << "runs once, as root, with the recorder as nobody";
  }
  backend_ = "auto";
  StartWatching();
  EXPECT_THAT(RunLog(), HasSubstr("watching with inotify"));
  EXPECT_THAT(RunLog(), HasSubstr("fanotify can't record here"));
  ExpectIncremental("auto");
  EXPECT_THAT(RunLog(), ::testing::Not(HasSubstr("can't watch device")));
}

// The system unit for a user's store (0700, the user's): the recorder runs
// as the store's owner with the unit's two capabilities and watches with
// fanotify; the journal is the owner's, so the owner's rescans read it and
// the owner's own recorder takes over from it. A recorder started as full
// root for that store (an older unit, sudo) becomes the owner too.
TEST_P(RecorderTest, SystemRecorderWritesForTheStoreOwner) {
  if (GetParam() != Backend::fanotify) GTEST_SKIP() << "fanotify as root";
  unprivileged_ = true;  // the scans are the owner's
  ASSERT_TRUE(fs::create_directories(store_));
  ASSERT_EQ(::chown(store_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(store_.c_str(), 0700), 0);
  events_ = store_ + "/events";  // where it is by default
  ::setenv("BREVANE_EVENTS_DIR", events_.c_str(), 1);

  Outcome unit =
      RunProgram({RECORDER_BINARY, "-unit", "-system", "-home", store_});
  ASSERT_EQ(unit.status, 0) << unit.err;
  const passwd* nobody = ::getpwuid(65534);
  ASSERT_NE(nobody, nullptr);
  EXPECT_THAT(unit.out, HasSubstr(std::string("\nUser=") + nobody->pw_name +
                                  "\nAmbientCapabilities=CAP_SYS_ADMIN "
                                  "CAP_DAC_READ_SEARCH\n"));
  // What systemd does with those lines.
  recorderAs_ = {kSetpriv,
                 "--reuid=65534",
                 "--regid=65534",
                 "--clear-groups",
                 "--inh-caps=-all,+sys_admin,+dac_read_search",
                 "--ambient-caps=+sys_admin,+dac_read_search",
                 "--bounding-set=-all,+sys_admin,+dac_read_search"};
  backend_ = "auto";
  StartWatching();
  EXPECT_THAT(RunLog(), HasSubstr("watching with fanotify"));
  ExpectIncremental("system");
  for (const auto& e : fs::directory_iterator(events_)) {
    struct stat st {};
    ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << e.path();
  }

  // The owner's own recorder (the user unit) takes over.
  std::string uuid = bridge::EventsUUID(dev_).value_or("");
  Stop(SIGTERM);
  recorderAs_.clear();
  Start();
  ASSERT_TRUE(Recording(uuid));
  EXPECT_THAT(RunLog(), HasSubstr("watching with inotify"));
  ExpectIncremental("user");

  // Full root for the same store.
  uuid = bridge::EventsUUID(dev_).value_or("");
  Stop(SIGTERM);
  recorderAs_ = {"/usr/bin/env"};
  Start();
  ASSERT_TRUE(Recording(uuid));
  EXPECT_THAT(RunLog(), HasSubstr("running as uid 65534"));
  EXPECT_THAT(RunLog(), HasSubstr("watching with fanotify"));
  ExpectIncremental("root");
  for (const auto& e : fs::recursive_directory_iterator(store_)) {
    struct stat st {};
    ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << e.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, RecorderTest,
                         ::testing::Values(Backend::inotify, Backend::fanotify),
                         [](const auto& param_info) {
                           return param_info.param == Backend::inotify
                                      ? std::string("inotify")
                                      : std::string("fanotify");
                         });

}  // namespace
}  // namespace brevane::e2e
