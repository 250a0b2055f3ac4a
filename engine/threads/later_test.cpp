#include "threads/later.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

namespace brevane::threads {
namespace {

// The value comes whether or not the system lets the thread start; only
// where the work ran differs.
TEST(Later, GivesTheValueOnAThreadOrInLine) {
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "refused" : "started");
    SetStartHook([refuse](std::string_view what) {
      return refuse && what == "sum" ? EAGAIN : 0;
    });
    std::thread::id ran_on;
    Later<std::string> later("sum", [&] {
      ran_on = std::this_thread::get_id();
      return std::string("forty-two");
    });
    EXPECT_EQ(later.get(), "forty-two");
    EXPECT_EQ(ran_on == std::this_thread::get_id(), refuse);
    SetStartHook(nullptr);
  }
}

}  // namespace
}  // namespace brevane::threads
