/*
 * Tests the root lock through Store and the holder functions, with real files in a temporary home.
 * Forked children play the competing scan: they open the lock file themselves and so contend with
 * the parent's lock, and they report back through exit codes and pipes. The remaining tests stay
 * in one process and cover moving and closing a lock, a locks folder that cannot be made,
 * rewriting the holder line, the heartbeat and malformed records.
 */
#include "store/root_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "gtest/gtest.h"
#include "store/root_key.h"
#include "store/store.h"
#include "store/test_index.h"

namespace brevane::store {
namespace {

using testing::TempDir;
using testing::WriteText;
constexpr std::string_view kRoot = "/Users/jorvin";

Micros Seconds(std::int64_t s) { return Micros(std::chrono::seconds(s)); }

// Runs body in a forked child and returns its exit status. The child
// reports what it saw through a pipe, so failures name the cause.
struct ChildResult {
  // Stays -1 when the pipe cannot be made or the child is killed by a signal, so neither passes
  // for an exit code of 0.
  int status = -1;
  std::string said;
};

// The child leaves through _exit, so destructors of objects copied from the parent do not run
// there. The parent closes its own write end before reading, or it would never see the end of the
// pipe, and it collects the child only after reading all it said.
template <class Body>
ChildResult InChild(Body body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string said;
    int code = body(said);
    (void)!::write(fds[1], said.data(), said.size());
    ::_exit(code);
  }
  ::close(fds[1]);
  ChildResult result;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.said.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class RootLockTest : public ::testing::Test {
 protected:
  RootLockTest() : store_{home_.path() + "/index"} {}
  // Declared before store_, because the constructor builds the store's path from it and members
  // are initialised in declaration order.
  TempDir home_;
  Store store_;
};

TEST_F(RootLockTest, LockFileLivesInLocksBesideTheIndexDirectory) {
  EXPECT_EQ(store_.LockPath(kRoot),
            home_.path() + "/locks/" + RootKey(kRoot) + ".lock");
  auto lock = store_.LockRoot(kRoot, false);
  ASSERT_TRUE(lock.has_value()) << lock.error().message();
  struct stat st;
  ASSERT_EQ(::stat((home_.path() + "/locks").c_str(), &st), 0);
  // Only the permission bits are compared; st_mode also holds the file type.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(lock->path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RootLockTest, AnotherProcessCannotTakeAHeldLockAndReadsItsHolder) {
  auto lock = store_.LockRoot(kRoot, false);
  ASSERT_TRUE(lock.has_value()) << lock.error().message();
  ASSERT_TRUE(
      MarkHolder(*lock, 4242,
                 Seconds(1'700'000'000) + std::chrono::microseconds(123456))
          .has_value());

  // The child inherits the parent's locked descriptor, but LockRoot opens the file anew, and flock
  // treats that as a separate, conflicting holder. Each failed check returns its own code, so the
  // exit status tells which one it was.
  ChildResult child = InChild([&](std::string& said) {
    auto second = store_.LockRoot(kRoot, false);
    if (second) return 1;
    said = second.error().message();
    if (!second.error().Is(ErrLockBusy())) return 2;
    if (!store_.RootLocked(kRoot)) return 3;
    auto holder = store_.LockHolder(kRoot);
    if (!holder || holder->PID != 4242) return 4;
    // The 1,700,000,000 seconds and 123,456 microseconds marked above, as one count of
    // microseconds.
    if (holder->Start.time_since_epoch().count() != 1'700'000'000'123'456) {
      return 5;
    }
    // A different root is free.
    if (store_.RootLocked("/elsewhere")) return 6;
    return 0;
  });
  EXPECT_EQ(child.status, 0) << child.said;
  EXPECT_EQ(child.said, "another brevane scan of this root is running");

  // The first child has been waited for, so no inherited copy of the descriptor is left and this
  // close really frees the lock.
  lock->Close();
  child = InChild([&](std::string&) {
    if (store_.RootLocked(kRoot)) return 1;
    // RootLocked must not keep the lock it looks at, or this attempt would find it busy.
    auto taken = store_.LockRoot(kRoot, false);
    return taken ? 0 : 2;
  });
  EXPECT_EQ(child.status, 0);
  // The holder line outlives the lock.
  auto holder = store_.LockHolder(kRoot);
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->PID, 4242);
}

TEST_F(RootLockTest, WaitingLockGetsTheLockOnceItIsReleased) {
  // The child holds the lock until the parent has found it busy and then
  // for a while longer, which the parent spends waiting for it. (A child
  // that let go on a timer of its own released it before the parent
  // looked on a loaded machine.)
  int ready[2];
  // One pipe per direction: ready tells the parent whether the child got the lock, looked tells
  // the child that the parent has seen it busy.
  int looked[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(looked), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    ::close(looked[1]);
    // Taken after the fork, so the child alone holds the lock and its exit is enough to release
    // it.
    auto held = store_.LockRoot(kRoot, false);
    char c = held ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(looked[0], &c, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::_exit(0);  // the system releases the lock
  }
  ::close(ready[1]);
  ::close(looked[0]);
  char c = 0;
  // The parent's copy of the write end is closed by now, so a child that died early gives an end
  // of file here and not a hang.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(c, 'y');
  EXPECT_TRUE(store_.RootLocked(kRoot));
  // Tried while the child is still blocked on its read, so the lock is certainly held; the result
  // is checked only after the child is let go.
  auto busy = store_.LockRoot(kRoot, false);
  // Timed from before the child is let go: its 300 ms then lie inside the
  // wait however long this process is held up before it asks.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(::write(looked[1], "x", 1), 1);
  ::close(looked[1]);
  ASSERT_FALSE(busy.has_value());
  EXPECT_TRUE(busy.error().Is(ErrLockBusy()));

  // Blocks in flock until the child has slept its 300 ms and exited.
  auto waited = store_.LockRoot(kRoot, true);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(waited.has_value()) << waited.error().message();
  EXPECT_GE(took, std::chrono::milliseconds(300));  // it really waited
  ::waitpid(pid, nullptr, 0);
}

TEST_F(RootLockTest, RootLockedIsFalseForOurOwnFreeLockAndAfterClose) {
  EXPECT_FALSE(store_.RootLocked(kRoot));
  auto lock = store_.LockRoot(kRoot, false);
  ASSERT_TRUE(lock.has_value());
  // Held through another open lock file, even in this process.
  EXPECT_TRUE(store_.RootLocked(kRoot));
  // A move hands over the descriptor, so the lock stays held throughout and only closing the new
  // owner frees it.
  RootLock moved = std::move(*lock);
  EXPECT_TRUE(store_.RootLocked(kRoot));
  moved.Close();
  EXPECT_FALSE(store_.RootLocked(kRoot));
}

TEST_F(RootLockTest, LockRootFailsWhenTheLocksFolderCannotBeMade) {
  ::mkdir(home_.path().c_str(), 0700);
  // A plain file takes the folder's name, so making the folder fails before any lock is tried.
  WriteText(home_.path() + "/locks", "a file, not a folder");
  auto lock = store_.LockRoot(kRoot, false);
  ASSERT_FALSE(lock.has_value());
  // Callers must be able to tell a broken setup from a running scan.
  EXPECT_FALSE(lock.error().Is(ErrLockBusy()));
  // With no lock file to open, the root is expected to count as not locked.
  EXPECT_FALSE(store_.RootLocked(kRoot));
}

TEST_F(RootLockTest, MarkHolderReplacesTheLineAndBeatTouchesTheFile) {
  auto lock = store_.LockRoot(kRoot, false);
  ASSERT_TRUE(lock.has_value());
  // The longer line goes first, so the second write has a tail to cut; without the cut the exact
  // comparison below would fail.
  ASSERT_TRUE(MarkHolder(*lock, 123456789, Seconds(99)).has_value());
  ASSERT_TRUE(MarkHolder(*lock, 42, Seconds(5)).has_value());
  auto content = files::ReadFile(lock->path());
  ASSERT_TRUE(content.has_value());
  // Seconds(5) is stored as 5,000,000 microseconds.
  EXPECT_EQ(*content, "brevane-scan pid=42 start=5000000\n");

  // Sets the file's times far back, to 1000 seconds after the epoch, so that the later Beat makes
  // a visible difference.
  struct timespec old_times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, lock->path().c_str(), old_times, 0), 0);
  auto holder = store_.LockHolder(kRoot);
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->PID, 42);
  EXPECT_EQ(holder->Start, Seconds(5));
  // The heartbeat follows the file's time while PID and Start still come from its text.
  EXPECT_EQ(holder->Beat, Time(std::chrono::seconds(1000)));

  ASSERT_TRUE(Beat(*lock).has_value());
  holder = store_.LockHolder(kRoot);
  ASSERT_TRUE(holder.has_value());
  auto age = std::chrono::system_clock::now() - holder->Beat;
  // A wide margin, enough to tell a fresh heartbeat from the backdated one even on a slow machine.
  EXPECT_LT(age, std::chrono::minutes(1));
}

TEST_F(RootLockTest, LockHolderRejectsMissingAndMalformedRecords) {
  EXPECT_FALSE(store_.LockHolder(kRoot).has_value());  // no file
  ::mkdir((home_.path() + "/locks").c_str(), 0700);
  // The accepted cases show that the newline is optional and a negative start is allowed. The
  // rejected ones cover a wrong prefix, a missing or unreadable number, a pid that is not
  // positive, and 99999999999, which does not fit an int.
  struct Case {
    std::string_view content;
    bool ok;
    int pid;
  } cases[] = {
      {"brevane-scan pid=42 start=5000000\n", true, 42},
      {"brevane-scan pid=42 start=5000000", true, 42},  // no newline
      {"brevane-scan pid=7 start=-3\n", true, 7},
      {"", false, 0},
      {"brevane-scan pid=0 start=5\n", false, 0},
      {"brevane-scan pid=-4 start=5\n", false, 0},
      {"brevane-scan pid=42\n", false, 0},
      {"brevane-scan pid=x start=5\n", false, 0},
      {"brevane-scan pid=42 start=\n", false, 0},
      {"other pid=42 start=5\n", false, 0},
      {"brevane-scan pid=99999999999 start=5\n", false, 0},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same lock file; no lock is taken, since reading a holder needs
    // none.
    WriteText(store_.LockPath(kRoot), c.content);
    auto holder = store_.LockHolder(kRoot);
    EXPECT_EQ(holder.has_value(), c.ok) << c.content;
    if (holder) {
      EXPECT_EQ(holder->PID, c.pid) << c.content;
    }
  }
}

}  // namespace
}  // namespace brevane::store
