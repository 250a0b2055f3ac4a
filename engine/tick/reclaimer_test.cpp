// The reclaimer against real processes, lock files and histories: scans
// that a test starts as child processes holding a root's lock, stale or
// fresh, as the same process or not, as this user or another.
#include "tick/reclaimer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "history/file.h"
#include "proc/process.h"
#include "store/root_key.h"
#include "store/store.h"
#include "store/test_index.h"

namespace brevane::tick {
namespace {

using std::chrono::minutes;

// A stand-in for a scan: a shell under the name brevane whose command line
// reads "brevane -c 'read _' brevane scan --throttle 25 ROOT" and which
// waits for a line on its standard input (it ends when the test closes
// that). It holds the root's lock through the descriptor it inherits, as a
// scan holds it through its open lock file, and it acts on SIGQUIT as a scan
// does: it ends and so releases the lock.
class FakeScan {
 public:
  // Starts it; as_nobody runs it as uid 65534 through setpriv.
  FakeScan(const std::string& exe, const std::string& root, int lock_fd,
           bool as_nobody = false, const std::string& name = "brevane") {
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      // Whatever the test was started with (a shell's background job
      // ignores SIGQUIT), the stand-in acts on signals as a scan started
      // by the engine's own spawn does.
      for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::dup2(in[0], 0);
      // dup2 clears close-on-exec, but does nothing when the lock already
      // is descriptor 3: then the flag must be cleared by hand.
      if (lock_fd == 3) {
        ::fcntl(3, F_SETFD, 0);
      } else if (lock_fd >= 0) {
        ::dup2(lock_fd, 3);
      }
      std::vector<std::string> args;
      if (as_nobody) {
        args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                "--clear-groups", exe};
      } else {
        args = {exe};
      }
      for (const char* a :
           {"-c", "read _", "brevane", "scan", "--throttle", "25"}) {
        args.emplace_back(a);
      }
      args.push_back(root);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    stdin_ = in[1];
    // Running once the kernel shows the final program and its arguments.
    for (int i = 0; i < 1000; ++i) {
      auto info = proc::Get(pid_);
      if (info && info->Name == name && !info->Args.empty() &&
          info->Args.back() == root) {
        start_ = info->Start;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the fake scan did not start";
  }
  ~FakeScan() {
    ::close(stdin_);
    if (!reaped_) ::waitpid(pid_, nullptr, 0);
  }
  FakeScan(const FakeScan&) = delete;
  FakeScan& operator=(const FakeScan&) = delete;

  int pid() const { return pid_; }
  proc::Micros start() const { return start_; }
  bool Alive() {
    int status = 0;
    return ::waitpid(pid_, &status, WNOHANG) == 0;
  }
  // The signal that ended it, after waiting for it to end; 0 if it exited.
  // One that was never stopped is killed after a minute, so that the
  // failure shows instead of a hang.
  int Reap() {
    int status = 0;
    for (int i = 0; i < 6000; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the fake scan was never stopped";
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  bool reaped_ = false;
  proc::Micros start_{};
};

class ReclaimReal : public ::testing::Test {
 protected:
  store::testing::TempDir dir_;
  const std::string home_ = dir_.path() + "/store";
  const std::string root_ = dir_.path() + "/data";
  const std::string exe_ = dir_.path() + "/bin/brevane";
  store::Store store_{home_ + "/index"};

  void SetUp() override {
    std::filesystem::create_directories(root_);
    std::filesystem::create_directories(dir_.path() + "/bin");
    std::filesystem::copy_file("/bin/sh", exe_);
    ::chmod(exe_.c_str(), 0755);
  }

  // The root's lock, taken for a fake scan to inherit.
  store::RootLock Lock() {
    auto lock = store_.LockRoot(root_, false);
    EXPECT_TRUE(lock) << lock.error().message();
    return std::move(*lock);
  }

  // Writes the holder line and sets the heartbeat to age ago.
  void Mark(const store::RootLock& lock, int pid, proc::Micros start,
            std::chrono::nanoseconds age) {
    ASSERT_TRUE(store::MarkHolder(lock, pid, start));
    SetBeat(lock, age);
  }
  void SetBeat(const store::RootLock& lock, std::chrono::nanoseconds age) {
    const auto t = std::chrono::system_clock::now() - age;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        t.time_since_epoch())
                        .count();
    const timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000},
                               {ns / 1'000'000'000, ns % 1'000'000'000}};
    ASSERT_EQ(::futimens(lock.fd(), times), 0);
  }

  // The reclaimer of the test's store, quick to settle.
  agent::Reclaimer Reclaimer() {
    agent::Reclaimer r = reclaimer(store_.Base);
    r.settle = std::chrono::milliseconds(10);
    r.lock_wait = std::chrono::seconds(5);
    return r;
  }

  std::vector<history::Run> History() {
    history::Runs runs = history::Read(home_, store::RootKey(root_));
    EXPECT_TRUE(runs.status);
    return runs.runs;
  }
};

TEST_F(ReclaimReal, HungScanIsStoppedAndRecorded) {
  store::RootLock lock = Lock();
  FakeScan scan(exe_, root_, lock.fd());
  Mark(lock, scan.pid(), scan.start(), minutes(12));
  lock.Close();  // the scan alone holds it now
  ASSERT_TRUE(store_.RootLocked(root_));

  agent::Reclaimed got = agent::Reclaim(Reclaimer(), root_);
  const std::string reason = "its scan (PID " + std::to_string(scan.pid()) +
                             ") has made no progress for 12m0s";
  EXPECT_TRUE(got.reclaimed) << got.text;
  EXPECT_EQ(got.text, "took over: " + reason + "; stopped it with SIGQUIT");
  EXPECT_EQ(scan.Reap(), SIGQUIT);
  EXPECT_FALSE(store_.RootLocked(root_));

  std::vector<history::Run> runs = History();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Outcome, "stalled");
  EXPECT_EQ(runs[0].Error, "stopped by the agent: " + reason);
  EXPECT_EQ(runs[0].Root, root_);
  EXPECT_EQ(runs[0].Throttle, "25");
  EXPECT_EQ(runs[0].StartedBy, "foreground");
  EXPECT_EQ(runs[0].Mode, "full");
  EXPECT_EQ(runs[0].Start, cli::Time(scan.start()));
  EXPECT_GT(runs[0].DurationS, 0);
}

TEST_F(ReclaimReal, AScanThatRecordedItsEndIsNotRecordedAsStalled) {
  store::RootLock lock = Lock();
  FakeScan scan(exe_, root_, lock.fd());
  Mark(lock, scan.pid(), scan.start(), minutes(12));
  lock.Close();

  agent::Reclaimer r = Reclaimer();
  // The scan records its end just as the signal is sent.
  r.signal = [&, send = r.signal](int pid, proc::Micros start, uid_t uid,
                                  int sig) {
    if (sig == SIGQUIT) {
      history::Run done;
      done.Root = root_;
      done.Start = cli::Time(scan.start()) + std::chrono::milliseconds(5);
      done.Outcome = "done";
      EXPECT_TRUE(history::Append(home_, store::RootKey(root_), done));
    }
    return send(pid, start, uid, sig);
  };
  agent::Reclaimed got = agent::Reclaim(r, root_);
  EXPECT_TRUE(got.reclaimed) << got.text;
  EXPECT_EQ(got.text, "its scan (PID " + std::to_string(scan.pid()) +
                          ") finished on its own as it was being taken over");
  scan.Reap();
  std::vector<history::Run> runs = History();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Outcome, "done");
}

TEST_F(ReclaimReal, LiveOrOtherProcessesAreNeverSignalled) {
  const std::string not_it_suffix =
      ", which is no longer that scan; not touching it";
  struct Case {
    const char* what;
    std::chrono::nanoseconds beat_age;
    std::chrono::microseconds start_shift;  // the record's start vs the real
    bool as_nobody;
    bool other_program;
    bool not_it;  // the not-touching-it text, else an empty one
  };
  const Case cases[] = {
      {"fresh heartbeat", minutes(0), {}, false, false, false},
      {"heartbeat 9 minutes old", minutes(9), {}, false, false, false},
      {"pid reused: another start time", minutes(12), std::chrono::seconds(1),
       false, false, true},
      {"another program", minutes(12), {}, false, true, true},
      {"another user's scan", minutes(12), {}, true, false, true},
  };
  for (const Case& c : cases) {
    if (c.as_nobody && ::geteuid() != 0) {
      std::cout << "skipped (needs root): " << c.what << "\n";
      continue;
    }
    if (c.as_nobody) {
      // uid 65534 must be able to reach and run the stand-in.
      ::chmod(dir_.path().c_str(), 0755);
      ::chmod((dir_.path() + "/bin").c_str(), 0755);
    }
    std::string exe = exe_;
    std::string name = "brevane";
    if (c.other_program) {
      exe = dir_.path() + "/bin/shell";
      std::filesystem::copy_file("/bin/sh", exe,
                                 std::filesystem::copy_options::skip_existing);
      ::chmod(exe.c_str(), 0755);
      name = "shell";
    }
    store::RootLock lock = Lock();
    FakeScan scan(exe, root_, lock.fd(), c.as_nobody, name);
    Mark(lock, scan.pid(), scan.start() + c.start_shift, c.beat_age);
    lock.Close();
    ASSERT_TRUE(store_.RootLocked(root_)) << c.what;

    agent::Reclaimed got = agent::Reclaim(Reclaimer(), root_);
    EXPECT_FALSE(got.reclaimed) << c.what;
    EXPECT_EQ(got.text, c.not_it
                            ? "the lock names PID " +
                                  std::to_string(scan.pid()) + not_it_suffix
                            : "")
        << c.what;
    EXPECT_TRUE(scan.Alive()) << c.what;
    EXPECT_TRUE(store_.RootLocked(root_)) << c.what;
  }
  EXPECT_TRUE(History().empty());
}

TEST_F(ReclaimReal, OldScanWithoutAHolderRecord) {
  store::RootLock lock = Lock();
  FakeScan scan(exe_, root_, lock.fd());
  SetBeat(lock, minutes(60));
  lock.Close();
  ASSERT_FALSE(store_.LockHolder(root_));

  // Younger than the limit (3 hours by default): left alone.
  agent::Reclaimed got = agent::Reclaim(Reclaimer(), root_);
  EXPECT_FALSE(got.reclaimed);
  EXPECT_EQ(got.text, "");
  EXPECT_TRUE(scan.Alive());

  agent::Reclaimer quick = Reclaimer();
  quick.old_after = std::chrono::milliseconds(1);
  got = agent::Reclaim(quick, root_);
  EXPECT_TRUE(got.reclaimed) << got.text;
  EXPECT_TRUE(got.text.starts_with("took over: its scan (PID " +
                                   std::to_string(scan.pid()) +
                                   ", from before 0.1.2) has run for 0s"))
      << got.text;
  EXPECT_EQ(scan.Reap(), SIGQUIT);
  ASSERT_EQ(History().size(), 1u);
}

TEST(StalledRun, LaunchAndTimes) {
  const proc::Micros start{std::chrono::seconds(1'750'000'000)};
  const cli::Time now = cli::Time(start) + std::chrono::milliseconds(90'500);
  history::Run run = stalledRun("/r", 9, "brevane", start,
                                {"brevane", "scan", "--scheduled", "utility",
                                 "--throttle", "25", "--incremental", "/r"},
                                "why", now);
  EXPECT_EQ(run.Mode, "incremental");
  EXPECT_EQ(run.StartedBy, "scheduled");
  EXPECT_EQ(run.Throttle, "25");
  EXPECT_EQ(run.DurationS, 90.5);
  EXPECT_EQ(run.Outcome, "stalled");
  EXPECT_EQ(run.Error, "stopped by the agent: why");
  EXPECT_EQ(run.Workers, 0);
  EXPECT_EQ(run.Bytes, 0u);
  EXPECT_FALSE(run.DiskWrittenBytes);
}

}  // namespace
}  // namespace brevane::tick
