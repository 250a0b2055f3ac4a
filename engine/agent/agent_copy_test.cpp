#include "agent/agent_copy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "agent/test_dir.h"

namespace brevane::agent {
namespace {

using testing::TempDir;
using testing::WriteText;

TEST(SameFile, ComparesEveryBlockOfTheBytes) {
  // Longer than the block the comparison reads at a time, with the
  // difference in the short last block.
  const std::string base(200'000, 'b');
  std::string last_differs = base;
  last_differs.back() = 'c';
  struct Case {
    const char* what;
    std::string other;
    bool same;
  };
  const Case cases[] = {
      {"the same bytes", base, true},
      {"the last byte differs", last_differs, false},
      {"one byte shorter", base.substr(1), false},
      {"empty", "", false},
  };
  TempDir dir;
  const std::string a = dir.path() + "/a";
  const std::string b = dir.path() + "/b";
  WriteText(a, base);
  for (const Case& c : cases) {
    WriteText(b, c.other);
    auto same = SameFile(a, b);
    ASSERT_TRUE(same.has_value()) << c.what << ": " << same.error().message();
    EXPECT_EQ(*same, c.same) << c.what;
  }
}

TEST(SameFile, ErrorsNameTheFileThatCouldNotBeRead) {
  TempDir dir;
  const std::string a = dir.path() + "/a";
  const std::string missing = dir.path() + "/missing";
  WriteText(a, "x");
  auto same = SameFile(a, missing);
  ASSERT_FALSE(same.has_value());
  EXPECT_EQ(same.error().message(),
            "open " + missing + ": no such file or directory");
  same = SameFile(missing, a);
  ASSERT_FALSE(same.has_value());
  EXPECT_NE(same.error().message().find(missing), std::string::npos);
  // A symbolic link is not followed, as every file of the store's.
  const std::string link = dir.path() + "/link";
  ASSERT_EQ(::symlink(a.c_str(), link.c_str()), 0);
  EXPECT_FALSE(SameFile(a, link).has_value());
}

}  // namespace
}  // namespace brevane::agent
