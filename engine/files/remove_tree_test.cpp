#include "files/remove_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "files/temp_dir_for_test.h"

namespace brevane::files {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteText;

// Links inside the tree go as links: what they point at stays.
TEST(RemoveTree, RemovesTheTreeAndNothingALinkPointsAt) {
  TempDir dir;
  const std::string outside = dir.path() + "/outside";
  fs::create_directories(outside + "/keep");
  WriteText(outside + "/keep/file", "kept");
  const std::string tree = dir.path() + "/tree";
  fs::create_directories(tree + "/a/b/c");
  WriteText(tree + "/a/b/c/file", "x");
  ::chmod((tree + "/a/b").c_str(), 0500);  // owner may not write: root may
  fs::create_symlink(outside, tree + "/a/to-outside");
  fs::create_symlink(outside + "/keep/file", tree + "/file-link");

  if (::geteuid() != 0) ::chmod((tree + "/a/b").c_str(), 0700);
  ASSERT_TRUE(RemoveTree(tree));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_TRUE(fs::exists(outside + "/keep/file"));

  // A link named as the tree itself is removed, not followed.
  fs::create_symlink(outside, tree);
  ASSERT_TRUE(RemoveTree(tree));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_TRUE(fs::exists(outside + "/keep/file"));

  EXPECT_TRUE(RemoveTree(dir.path() + "/missing"));
  WriteText(tree, "a plain file");
  EXPECT_TRUE(RemoveTree(tree));
  EXPECT_FALSE(fs::exists(tree));
}

}  // namespace
}  // namespace brevane::files
