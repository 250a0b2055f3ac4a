/*
 * Checks RunOutput with small system programs: the output it returns, the wording of its errors
 * and its handling of time limits. The tests start real processes, so the ordinary cases get a
 * generous 5 seconds.
 */
#include "ledger/child.h"

#include <gtest/gtest.h>

#include <chrono>

namespace brevane::ledger {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(RunOutputTest, CollectsStandardOutput) {
  bvx::Context ctx;
  auto out = RunOutput({"/bin/echo", "a b", "$HOME;"}, ctx, milliseconds(5000));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "a b $HOME;\n");  // no shell read the arguments
}

TEST(RunOutputTest, Failures) {
  bvx::Context ctx;
  auto exit1 = RunOutput({"/bin/false"}, ctx, milliseconds(5000));
  ASSERT_FALSE(exit1);
  EXPECT_EQ(exit1.error().message(), "/bin/false: exit status 1");

  auto missing = RunOutput({"/nonexistent/prog"}, ctx, milliseconds(5000));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "run /nonexistent/prog: no such file or directory");

  EXPECT_FALSE(RunOutput({}, ctx, milliseconds(5000)));

  // echo prints 11 bytes, the digits and a newline, which is over the limit of 4.
  auto big = RunOutput({"/bin/echo", "0123456789"}, ctx, milliseconds(5000), 4);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), "/bin/echo: output too large");
}

TEST(RunOutputTest, KilledAtTheDeadline) {
  bvx::Context ctx;
  const auto start = steady_clock::now();
  auto slow = RunOutput({"/bin/sleep", "10"}, ctx, milliseconds(200));
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().message(), "/bin/sleep: timed out after 200 ms");
  // The wide bound allows for a busy machine, yet is well under the 10 seconds the child would
  // sleep if it were not killed.
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(5));

  // The context's own deadline comes first.
  bvx::Context soon(steady_clock::now() + milliseconds(100));
  auto ended = RunOutput({"/bin/sleep", "10"}, soon, milliseconds(5000));
  ASSERT_FALSE(ended);
  // The context ends after 100 ms, long before limit, so the error must be the context's own.
  EXPECT_TRUE(bvx::IsContextError(ended.error())) << ended.error().message();

  bvx::Context cancelled;
  // Cancelled before the call, so RunOutput returns at its first context check and starts no
  // child.
  cancelled.Cancel();
  EXPECT_FALSE(RunOutput({"/bin/echo"}, cancelled, milliseconds(5000)));
}

}  // namespace
}  // namespace brevane::ledger
