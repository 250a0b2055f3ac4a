#include "store/index_probe.h"

#include <cstdio>

#include "gtest/gtest.h"
#include "store/test_index.h"

namespace brevane::store {
namespace {

using testing::TempDir;
using testing::WriteText;

TEST(ProbeIndex, ReadsTheHeaderFacts) {
  TempDir dir;
  std::array<std::uint8_t, 16> volume{};
  for (int i = 0; i < 16; ++i) volume[i] = static_cast<std::uint8_t>(i * 7);
  std::string path = dir.path() + "/a.bvx";
  testing::WriteIndex(path, "/Users/jorvin", 1'234'567'890'123, volume);
  auto facts = ProbeIndex(path);
  ASSERT_TRUE(facts.has_value()) << facts.error().message();
  EXPECT_EQ(facts->Root, "/Users/jorvin");
  EXPECT_EQ(facts->Volume, volume);
  EXPECT_EQ(facts->Created, 1'234'567'890'123);
  EXPECT_EQ(facts->Nodes, 1u);
}

TEST(ProbeIndex, DamagedFilesDoNotOpen) {
  TempDir dir;
  std::string path = dir.path() + "/a.bvx";
  const std::string good = testing::IndexBytes("/some/root", 42);
  for (std::size_t n = 0; n < good.size(); ++n) {
    WriteText(path, good.substr(0, n));
    EXPECT_FALSE(ProbeIndex(path).has_value()) << "truncated to " << n;
  }
  // A flip in the header or the root path is caught by the open the store
  // relies on, so such a file is passed over.
  const std::size_t checked = 256 + std::string("/some/root").size();
  for (std::size_t i = 0; i < checked; ++i) {
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ 0x40);
    WriteText(path, bad);
    EXPECT_FALSE(ProbeIndex(path).has_value()) << "flipped byte " << i;
  }
  WriteText(path, good + "trailing");
  EXPECT_FALSE(ProbeIndex(path).has_value());
  EXPECT_FALSE(ProbeIndex(dir.path()).has_value());  // a directory
  EXPECT_FALSE(ProbeIndex(dir.path() + "/missing.bvx").has_value());
}

// A sound file's facts are kept for the next listing, by the file's
// identity: another file put in its place is probed afresh.
TEST(ProbeIndex, AFileReplacedAtItsPathIsProbedAgain) {
  TempDir dir;
  const std::string path = dir.path() + "/a.bvx";
  const std::string next = dir.path() + "/.next";
  testing::WriteIndex(path, "/first", 1, {});
  ASSERT_TRUE(ProbeIndex(path).has_value());
  EXPECT_EQ(ProbeIndex(path)->Root, "/first");

  testing::WriteIndex(next, "/second", 2, {});
  ASSERT_EQ(::rename(next.c_str(), path.c_str()), 0);
  auto second = ProbeIndex(path);
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_EQ(second->Root, "/second");
  EXPECT_EQ(second->Created, 2);

  std::string bad = testing::IndexBytes("/third", 3);
  bad[10] = static_cast<char>(bad[10] ^ 0x40);
  WriteText(next, bad);
  ASSERT_EQ(::rename(next.c_str(), path.c_str()), 0);
  EXPECT_FALSE(ProbeIndex(path).has_value());
  EXPECT_FALSE(ProbeIndex(path).has_value());
}

}  // namespace
}  // namespace brevane::store
