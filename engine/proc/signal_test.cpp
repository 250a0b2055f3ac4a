/*
 * Checks that a signal is delivered only when id, start time and user all match. One spawned sleep
 * serves the whole test: mismatched identities must leave it running, the right one must end it,
 * and once it is reaped the same call must fail.
 */
#include "proc/signal.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "proc/process.h"

extern char** environ;

namespace brevane::proc {
namespace {

TEST(SignalSame, OnlyTheSameProcessOfTheSameUser) {
  std::vector<std::string> args = {"sleep", "30"};
  std::vector<char*> argv = {args[0].data(), args[1].data(), nullptr};
  pid_t child;
  ASSERT_EQ(
      posix_spawnp(&child, "sleep", nullptr, nullptr, argv.data(), environ), 0);
  auto start = StartTime(child);
  ASSERT_TRUE(start) << start.error().message();
  const uid_t me = getuid();
  int status = 0;

  // Another start time (the id reused by a later process) or another user:
  // nothing is sent.
  for (auto [at, uid] : {std::pair{*start + std::chrono::seconds(1), me},
                         std::pair{*start - std::chrono::milliseconds(10), me},
                         std::pair{*start, me + 1}}) {
    // Start times are compared for equality, so even 10 ms off counts as another process.
    Status st = SignalSame(child, at, uid, SIGTERM);
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().Is(ErrNoSuchProcess()));
  }
  // Gives a wrongly sent SIGTERM time to act; waitpid returning 0 then means the child is still
  // running.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);

  ASSERT_TRUE(SignalSame(child, *start, me, SIGTERM));
  // Until this reaps it, the ended child would keep its id.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);

  // Gone and reaped.
  Status gone = SignalSame(child, *start, me, SIGTERM);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().Is(ErrNoSuchProcess()));
  // Id 0 is refused up front; to kill it would mean the caller's whole process group.
  EXPECT_FALSE(SignalSame(0, *start, me, SIGTERM));
}

}  // namespace
}  // namespace brevane::proc
