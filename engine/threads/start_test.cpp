/*
 * Checks that a start runs its function, and that a start refused through the hook gives an error
 * and leaves the function unrun.
 */
#include "threads/start.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

namespace brevane::threads {
namespace {

TEST(Start, RunsTheFunctionOrReportsTheRefusal) {
  std::atomic<int> ran{0};
  auto t = Start("helper", [&] { ran = 1; });
  ASSERT_TRUE(t) << t.error().message();
  t->join();
  EXPECT_EQ(ran, 1);

  SetStartHook(
      [](std::string_view what) { return what == "helper" ? EAGAIN : 0; });
  auto refused = Start("helper", [&] { ran = 2; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "start helper: resource temporarily unavailable");
  EXPECT_EQ(refused.error().sys_errno(), EAGAIN);
  // The hook refuses by name, so other still starts while it is set.
  ASSERT_TRUE(Detach("other", [] {}));
  SetStartHook(nullptr);
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace brevane::threads
