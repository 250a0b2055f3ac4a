/*
 * Checks how root paths are made absolute, cleaned and resolved, using real folders and links in a
 * temporary directory. The first tests go through the overload that takes the home folder from the
 * environment; the fixture's tests pass the home folder and the protected-folder lookup
 * themselves. Some tests change state of the whole process (HOME, the consent switch, the working
 * directory) and put it back before checking results, because a failed ASSERT leaves the test at
 * once.
 */
#include "store/canonical.h"

#include <unistd.h>

#include <filesystem>

#include "agent/consent.h"
#include "gtest/gtest.h"
#include "store/test_index.h"

namespace brevane::store {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(AbsolutePath, CleansAndAnchorsAtTheWorkingDirectory) {
  EXPECT_EQ(AbsolutePath("/a//b/./c/../").value(), "/a/b");
  // ".." at the root stays at the root.
  EXPECT_EQ(AbsolutePath("/../..").value(), "/");
  std::string cwd = fs::current_path();
  // A working directory of "/" already ends in the slash, so adding "/x" would give "//x".
  EXPECT_EQ(AbsolutePath("x/./y/..").value(), cwd == "/" ? "/x" : cwd + "/x");
  EXPECT_EQ(AbsolutePath("").value(), cwd);
}

TEST(Canonical, UsesTheUsersHomeAndThePrivacyFolders) {
  // Where folders are guarded by consent, a link below a privacy folder is
  // not followed (resolving it would open the folder); Linux guards none, so
  // there every link resolves.
  for (const bool guarded : {true, false}) {
    // The setter returns the former value, which is restored once both paths are computed.
    const bool previous = agent::SetConsentGuarded(guarded);
    TempDir dir;
    const std::string home = dir.path() + "/home";
    fs::create_directories(home);
    fs::create_directories(dir.path() + "/elsewhere/real");
    // Documents and Other lead to the same folder, so only the name under home can make their
    // results differ. Following "inner" ends in elsewhere/real; leaving it alone ends in
    // elsewhere/inner.
    fs::create_directory_symlink(dir.path() + "/elsewhere",
                                 home + "/Documents");
    fs::create_directory_symlink(dir.path() + "/elsewhere/real",
                                 dir.path() + "/elsewhere/inner");
    fs::create_directory_symlink(dir.path() + "/elsewhere", home + "/Other");
    const char* saved = std::getenv("HOME");
    // Copied because a later setenv may invalidate the pointer from getenv.
    std::string old = saved != nullptr ? saved : "";
    ::setenv("HOME", home.c_str(), 1);
    auto inside = Canonical(home + "/Documents/inner");
    auto outside = Canonical(home + "/Other/inner");
    if (saved != nullptr) {
      ::setenv("HOME", old.c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    agent::SetConsentGuarded(previous);
    ASSERT_TRUE(inside.has_value());
    EXPECT_EQ(*inside,
              dir.path() + (guarded ? "/elsewhere/inner" : "/elsewhere/real"))
        << guarded;
    ASSERT_TRUE(outside.has_value());
    // Other is no privacy folder, so its links are followed in both rounds.
    EXPECT_EQ(*outside, dir.path() + "/elsewhere/real");
  }
}

TEST(Canonical, WithTheUsersHomeResolvesAsUsual) {
  auto root = Canonical("/");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(*root, "/");
  TempDir dir;
  // "a" need not exist: "a/.." is removed as text before the file system is asked.
  auto tail = Canonical(dir.path() + "/a/../missing/");
  ASSERT_TRUE(tail.has_value());
  EXPECT_EQ(*tail, dir.path() + "/missing");
}

class CanonicalTest : public ::testing::Test {
 protected:
  // Expected paths are built from the temporary directory's own path, so they match only if that
  // path holds no links itself.
  std::string Under(std::string_view rel) {
    return dir_.path() + "/" + std::string(rel);
  }
  Result<std::string> Canon(const std::string& path) {
    // An empty home and an empty lookup skip the protected-folder step and leave plain resolution.
    return Canonical(path, "", ProtectedFolderOf());
  }
  TempDir dir_;
};

TEST_F(CanonicalTest, ResolvesLinksOfAnExistingPath) {
  fs::create_directories(Under("real/sub"));
  fs::create_directory_symlink(Under("real"), Under("link"));
  auto canon = Canon(Under("link/./sub/"));
  ASSERT_TRUE(canon.has_value()) << canon.error().message();
  EXPECT_EQ(*canon, Under("real/sub"));
}

TEST_F(CanonicalTest, MissingTailStaysUnderNearestResolvedAncestor) {
  fs::create_directories(Under("real"));
  fs::create_directory_symlink(Under("real"), Under("link"));
  // The walk upward passes "deeper" and "missing", then finds "link", which resolves to "real";
  // the collected tail missing/deeper/tail is joined to that.
  auto canon = Canon(Under("link/missing/deeper//tail"));
  ASSERT_TRUE(canon.has_value()) << canon.error().message();
  EXPECT_EQ(*canon, Under("real/missing/deeper/tail"));
}

TEST_F(CanonicalTest, NothingResolvesBelowTheRootLeavesThePathAlone) {
  // The only ancestor below "/" is missing, so the walk reaches the root and the cleaned path
  // comes back unchanged.
  auto canon = Canon("/no-such-top-level-dir-xyz/a/../b");
  ASSERT_TRUE(canon.has_value());
  EXPECT_EQ(*canon, "/no-such-top-level-dir-xyz/b");
}

TEST_F(CanonicalTest, RelativePathsAreTakenFromTheWorkingDirectory) {
  fs::create_directories(Under("wd/x"));
  std::string old = fs::current_path();
  ASSERT_EQ(::chdir(Under("wd").c_str()), 0);
  auto canon = Canon("x/../x/new");
  ASSERT_EQ(::chdir(old.c_str()), 0);
  ASSERT_TRUE(canon.has_value());
  EXPECT_EQ(*canon, Under("wd/x/new"));
}

TEST_F(CanonicalTest, ResolutionErrorsOtherThanAbsenceAreReturned) {
  testing::WriteText(Under("file"), "x");
  // A regular file used as a folder gives ENOTDIR, not ENOENT, so the error is returned and no
  // ancestor is searched for.
  auto not_dir = Canon(Under("file/below"));
  ASSERT_FALSE(not_dir.has_value());
  EXPECT_EQ(not_dir.error().sys_errno(), ENOTDIR);

  // A link to itself can never be resolved, which gives ELOOP.
  fs::create_symlink(Under("loop"), Under("loop"));
  auto loop = Canon(Under("loop/x"));
  ASSERT_FALSE(loop.has_value());
  EXPECT_EQ(loop.error().sys_errno(), ELOOP);
}

TEST_F(CanonicalTest, InsideAProtectedFolderOnlyTheFolderIsResolved) {
  // home/Documents is a link to elsewhere/Docs; below it, "inner" is a
  // link that must not be followed (looking at it could prompt the user).
  fs::create_directories(Under("home"));
  fs::create_directories(Under("elsewhere/Docs/real"));
  fs::create_directory_symlink(Under("elsewhere/Docs"),
                               Under("home/Documents"));
  fs::create_directory_symlink(Under("elsewhere/Docs/real"),
                               Under("elsewhere/Docs/inner"));
  const std::string home = Under("home");
  int lookups = 0;
  // Names Documents for the folder itself and for paths below it, and counts its calls for the
  // last check.
  ProtectedFolderOf folder_of = [&](const std::string& h,
                                    const std::string& path) {
    ++lookups;
    EXPECT_EQ(h, home);
    std::string docs = h + "/Documents";
    return path == docs || path.starts_with(docs + "/") ? docs : "";
  };

  auto inside = Canonical(home + "/Documents/inner/../x", home, folder_of);
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(*inside, Under("elsewhere/Docs/x"));  // cleaned, not resolved

  // Following "inner" would give elsewhere/Docs/real; the name staying in the result shows that it
  // was not resolved.
  auto linked = Canonical(home + "/Documents/inner", home, folder_of);
  ASSERT_TRUE(linked.has_value());
  EXPECT_EQ(*linked, Under("elsewhere/Docs/inner"));

  // The folder itself resolves as any path does.
  auto folder = Canonical(home + "/Documents", home, folder_of);
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, Under("elsewhere/Docs"));

  // An unresolvable folder gives the cleaned path.
  fs::remove(Under("home/Documents"));
  // Documents now points to nothing. Canonical then returns the cleaned path at once, without
  // trying the nearest ancestor.
  fs::create_symlink(Under("gone"), Under("home/Documents"));
  auto dangling = Canonical(home + "/Documents/a/", home, folder_of);
  ASSERT_TRUE(dangling.has_value());
  EXPECT_EQ(*dangling, home + "/Documents/a");

  // Without a home the policy is not asked.
  int before = lookups;
  (void)Canonical(home + "/Documents/a", "", folder_of);
  // Compared with the count just before, since the earlier calls did ask the lookup.
  EXPECT_EQ(lookups, before);
}

}  // namespace
}  // namespace brevane::store
