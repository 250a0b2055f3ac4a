/*
 * Pins the size and ends of the folder tables, then checks path by path which folder holds a path
 * and whether the app may look at it. Home is passed in, so the cases don't depend on the account
 * that runs them.
 */
#include "app/privacy/protected_folders.h"

#include <gtest/gtest.h>

namespace brevane::kit::ProtectedFolders {
namespace {

// Adding or removing a folder in the engine's tables fails here, so these counts have to change
// with them.
TEST(ProtectedFoldersTest, TablesAreTheEnginesUnfiltered) {
  // The app's copy is the engine's, whatever the engine's switch says.
  EXPECT_EQ(tcc().size(), 14u);
  EXPECT_EQ(tcc().front(), "Desktop");
  EXPECT_EQ(tcc().back(), "Library/Caches/com.apple.Music");
  ASSERT_EQ(cloud().size(), 2u);
  EXPECT_EQ(cloud()[0], "Library/Mobile Documents");
}

// Covers the folder itself, paths that need cleaning before they match, and near misses: Desktop2
// only begins like an entry, and /Users/other is another home.
TEST(ProtectedFoldersTest, Holding) {
  const std::string home = "/Users/u";
  struct Case {
    const char* path;
    std::optional<Holding> want;
  } cases[] = {
      {"/Users/u/Desktop", std::nullopt},  // the folder itself
      {"/Users/u/Desktop/", std::nullopt},
      {"/Users/u/Desktop/a", Holding{"~/Desktop", false}},
      {"/Users/u/Desktop/a/", Holding{"~/Desktop", false}},
      {"/Users/u//Desktop/./a", Holding{"~/Desktop", false}},
      {"/Users/u/x/../Desktop/a", Holding{"~/Desktop", false}},
      {"~/Documents/r", Holding{"~/Documents", false}},
      {"/Users/u/Desktop/../b", std::nullopt},
      {"/Users/u/Library/CloudStorage/x",
       Holding{"~/Library/CloudStorage", true}},
      {"/Users/u/Library/Mobile Documents/x/y",
       Holding{"~/Library/Mobile Documents", true}},
      {"/Users/u/Library/Caches/com.apple.TVx/y", std::nullopt},
      {"/Users/u/Library/Mail/x", Holding{"~/Library/Mail", false}},
      {"/Users/u/Desktop2/x", std::nullopt},
      {"/Users/other/Desktop/x", std::nullopt},
      {"/srv/Desktop/x", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(holding(c.path, home), c.want) << c.path;
}

// The first two rows keep a cloud folder closed despite Full Disk Access, even with its own label
// allowed. Labels are compared as written: "~/Documents" opens the folder, "/home/u/Documents"
// doesn't.
TEST(ProtectedFoldersTest, MayLook) {
  const std::string home = "/home/u";
  struct Case {
    const char* path;
    bool fullDiskAccess;
    Labels allowed;
    bool want;
  } cases[] = {
      {"/home/u/Library/Mobile Documents/a", true, {}, false},
      {"/home/u/Library/CloudStorage/a",
       true,
       {"~/Library/CloudStorage"},
       false},
      {"/home/u/Documents/a", true, {}, true},
      {"/home/u/Documents/a", false, {"~/Documents"}, true},
      {"/home/u/Documents/a", false, {"~/Desktop"}, false},
      {"/home/u/Documents/a", false, {"/home/u/Documents"}, false},
      {"/home/u/Documents", false, {}, true},
      {"/home/u/src/a", false, {}, true},
      {"/etc/x", false, {}, true},
  };
  for (const Case& c : cases) {
    // Several rows share a path, so the message adds the flag.
    EXPECT_EQ(mayLook(c.path, c.fullDiskAccess, c.allowed, home), c.want)
        << c.path << " fda " << c.fullDiskAccess;
  }
}

}  // namespace
}  // namespace brevane::kit::ProtectedFolders
