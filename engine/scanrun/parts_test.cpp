// The parts of a scan run that need no walk: the summary and ledger lines,
// the I/O policy names, the signal catcher and the heartbeat.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "files/eventually_for_test.h"
#include "scanrun/diag.h"
#include "scanrun/output.h"
#include "scanrun/watch.h"

namespace brevane::scanrun {
namespace {

using files::testing::Eventually;
using files::testing::kEventLimit;

TEST(ScanOutput, SummaryLine) {
  scan::Stats s;
  s.Dirs = 5;
  s.Files = 20;
  s.Errors = 1;
  s.SharedObjects = 2;
  s.Entries = 3000;
  s.Elapsed = std::chrono::microseconds(1'500'000);
  EXPECT_EQ(summaryLine(s),
            "5 dirs, 20 files, 1 errors, 2 shared objects, 1.5s, 2000 "
            "entries/s");
  // The duration is rounded to the millisecond, the rate is not.
  s.Elapsed = std::chrono::microseconds(1'500'600);
  EXPECT_EQ(summaryLine(s),
            "5 dirs, 20 files, 1 errors, 2 shared objects, 1.501s, 1999 "
            "entries/s");
  s.TimedOut = 3;
  s.Elapsed = std::chrono::nanoseconds(0);
  EXPECT_EQ(summaryLine(s),
            "5 dirs, 20 files, 1 errors (3 folders didn't answer), 2 shared "
            "objects, 0s, 0 entries/s");
}

TEST(ScanOutput, LedgerLine) {
  ledger::ScanLedger l;
  l.Reason =
      "subtree scan: /a is inside volume /; attribution covers only "
      "part of it";
  EXPECT_EQ(ledgerLine(l), "Ledger: " + l.Reason);
  l.Available = true;
  l.Source = "statfs (blocks - free)";
  l.Equation = {.Consumed = 3072, .Attributed = 4096, .Residual = -1024};
  EXPECT_EQ(ledgerLine(l),
            "Unaccounted: \u22121.0 KiB (3.0 KiB consumed \u2212 4.0 KiB "
            "attributed, source statfs (blocks - free))");
}

TEST(ScanDiag, IOPolicyNames) {
  EXPECT_EQ(ioPolicyName(0), "default");
  EXPECT_EQ(ioPolicyName(1), "important");
  EXPECT_EQ(ioPolicyName(3), "throttle");
  EXPECT_EQ(ioPolicyName(4), "utility");
  EXPECT_EQ(ioPolicyName(5), "standard");
  EXPECT_EQ(ioPolicyName(2), "");
}

TEST(SignalCatcher, FirstSignalCancelsLaterOnesAreAbsorbed) {
  std::atomic<int> calls{0};
  {
    signalCatcher catcher([&] { ++calls; });
    std::raise(SIGTERM);
    ASSERT_TRUE(Eventually([&] { return calls.load() == 1; }));
    std::raise(SIGINT);
    std::raise(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls.load(), 1);
  }
  // The previous disposition is back.
  struct sigaction now = {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  // A catcher after the first one works again.
  signalCatcher second([&] { ++calls; });
  std::raise(SIGINT);
  EXPECT_TRUE(Eventually([&] { return calls.load() == 2; }));
}

// The catcher's thread is not waited for at the end: a signal caught just
// before must still have cancelled by then, once, and nothing after.
TEST(SignalCatcher, SignalJustBeforeTheEndIsHandledByThen) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    int calls = 0;  // on the stack, as the scan's contexts are
    {
      signalCatcher catcher([&] { ++calls; });
      std::raise(SIGINT);
      std::raise(SIGTERM);
    }
    EXPECT_EQ(calls, 1);
  }
}

TEST(Heartbeat, BeatsUntilDestroyed) {
  std::atomic<int> beats{0};
  {
    heartbeat hb([&] { ++beats; }, std::chrono::milliseconds(5));
    ASSERT_TRUE(Eventually([&] { return beats.load() >= 3; }));
  }
  const int stopped = beats.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(beats.load(), stopped);

  // A long period does not hold up the destruction.
  const auto start = std::chrono::steady_clock::now();
  {
    heartbeat slow([] {}, std::chrono::hours(1));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, kEventLimit);
}

}  // namespace
}  // namespace brevane::scanrun
