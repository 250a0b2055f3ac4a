#include "scan/supervise.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevane::scan {
namespace {

// The folder that crosses the limit stops the walk with exactly the
// folders up to it, even when another worker abandons one more between
// its count and its stop (here: from inside the log line of the 17th).
TEST(Supervision, StallNamesExactlyTheFoldersThatStoppedTheWalk) {
  auto sup = supervision::New(2, [] {});
  Options opt;
  bool raced = false;
  opt.Logf = [&](const std::string& line) {
    if (!raced && line.find("/d16:") != std::string::npos) {
      raced = true;
      sup->abandoned("/late", opt);
    }
  };
  std::vector<std::string> expected;
  for (int i = 0; i <= kDefaultMaxAbandoned; ++i) {
    expected.push_back("/d" + std::to_string(i));
    sup->abandoned(expected.back(), opt);
  }
  ASSERT_TRUE(raced);
  auto stopped = sup->failureDetail();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->Paths, expected);
  EXPECT_EQ(stopped->Reason, "17 folders stopped answering (more than 16)");
  ASSERT_TRUE(sup->failure());
  EXPECT_TRUE(sup->failure()->Is(ErrStalled()));
}

TEST(Supervision, AFailureKeepsItsOwnErrorAndCancels) {
  int cancelled = 0;
  auto sup = supervision::New(1, [&] { ++cancelled; });
  Options opt;
  sup->fail(Error("scan: start lister: resource temporarily unavailable"), opt);
  sup->abandoned("/x", opt);
  opt.MaxAbandoned = 1;
  sup->abandoned("/y", opt);  // a stop after the failure changes nothing
  ASSERT_TRUE(sup->failure());
  EXPECT_EQ(sup->failure()->message(),
            "scan: start lister: resource temporarily unavailable");
  EXPECT_FALSE(sup->failure()->Is(ErrStalled()));
  EXPECT_EQ(cancelled, 1);
}

}  // namespace
}  // namespace brevane::scan
