#include "store/root_key.h"

#include "gtest/gtest.h"

namespace brevane::store {
namespace {

TEST(RootKey, IsTheFirstEightBytesOfTheSha256InLowerCaseHex) {
  // Expected values from `printf %s PATH | sha256sum`.
  struct Case {
    std::string_view root;
    std::string_view key;
  } cases[] = {
      {"/", "8a5edab282632443"},
      {"/Users/jorvin", "a479d90345863d06"},
      {"/home/user/Documents", "11464d3b53f1b9e8"},
  };
  for (const auto& c : cases) EXPECT_EQ(RootKey(c.root), c.key) << c.root;
}

TEST(RootKey, TakesTheBytesExactlyAsGiven) {
  // Not cleaned: callers pass canonical roots.
  EXPECT_NE(RootKey("/a/b"), RootKey("/a/b/"));
  std::string binary("/x\0\xff", 4);
  EXPECT_EQ(RootKey(binary).size(), 16u);
  EXPECT_NE(RootKey(binary), RootKey("/x"));
}

}  // namespace
}  // namespace brevane::store
