/*
 * Checks path splitting, link refusal, identity checks and permissions against real folders in a
 * temporary tree. Most cases run both OpenDir and OpenDirByComponents, so the walk is covered even
 * where the kernel has openat2. The long-path test builds its tree with relative calls, as the
 * full path is too long for a single one. The permission test needs root and does its checks in a
 * child process, which reports through its exit code.
 */
#include "bridge/open_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "bridge/temp_tree_for_test.h"
#include "gtest/gtest.h"

namespace brevane::bridge {
namespace {

using testing::TempTree;

TEST(SplitPathChunk, Pieces) {
  // 4095 bytes is the longest path that still fits in one piece with its zero byte.
  std::string short_path(kPathMax - 1, 'a');
  short_path[0] = '/';
  PathChunk c = SplitPathChunk(short_path);
  EXPECT_EQ(c.piece.size(), kPathMax - 1) << "one piece";
  EXPECT_TRUE(c.rest.empty());

  // The only "/" before the limit is the first byte: "/" alone comes first.
  std::string root_only = "/" + std::string(kPathMax - 2, 'b') + "/c";
  // The second slash is at position 4095, one past the last allowed cut at 4094, so the search
  // falls back to position 0.
  c = SplitPathChunk(root_only);
  EXPECT_EQ(c.err, 0);
  EXPECT_EQ(c.piece, "/");
  EXPECT_EQ(c.rest.size(), root_only.size() - 1);

  // The slashes are at 4000 to 4002. The cut falls after the last of them, giving a piece of 4003
  // bytes, and the e's follow without a slash.
  std::string cut = std::string(4000, 'd') + "///" + std::string(200, 'e');
  c = SplitPathChunk(cut);
  EXPECT_EQ(c.piece.size(), 4003u) << "up to and including the last /";
  EXPECT_EQ(c.rest, std::string(200, 'e')) << "leading slashes dropped";

  c = SplitPathChunk(std::string(kPathMax, 'x'));
  EXPECT_EQ(c.err, ENAMETOOLONG);
}

class OpenDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((tree_ / "a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((tree_ / "a/b").c_str(), 0700), 0);
    // Both links lead to existing folders, so an opener that followed them would succeed and the
    // tests would notice.
    ASSERT_EQ(symlink("a", (tree_ / "link").c_str()), 0);
    ASSERT_EQ(symlink("b", (tree_ / "a/blink").c_str()), 0);
  }
  TempTree tree_;
};

TEST_F(OpenDirTest, RefusesSymbolicLinksAnywhere) {
  // The link stands last, in the middle, below a real folder, and before a name with a trailing
  // slash.
  for (const char* rel : {"link", "link/b", "a/blink", "link/b/"}) {
    auto dir = OpenDir(tree_ / rel, 0, 0);
    ASSERT_FALSE(dir) << rel;
    EXPECT_EQ(dir.error().sys_errno(), ELOOP) << rel;
    // The component-by-component walk refuses them the same way.
    EXPECT_EQ(OpenDirByComponents(AT_FDCWD, tree_ / rel), -ELOOP) << rel;
  }
  auto file = OpenDir(tree_ / "missing", 0, 0);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().sys_errno(), ENOENT);
}

TEST_F(OpenDirTest, OpensPlainFoldersByEitherWay) {
  // Covers repeated and trailing slashes, "..", which is allowed because it is no link, and "/",
  // which has no component at all and takes the walk's branch for the root.
  for (const std::string& path :
       {tree_ / "a/b", tree_ / "a//b/", tree_ / "a/../a/b", std::string("/")}) {
    auto dir = OpenDir(path, 0, 0);
    ASSERT_TRUE(dir) << path << ": " << dir.error().message();
    int fd = OpenDirByComponents(AT_FDCWD, path);
    ASSERT_GE(fd, 0) << path;
    struct stat a, b;
    ASSERT_EQ(fstat(dir->fd, &a), 0);
    ASSERT_EQ(fstat(fd, &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino) << path;
    EXPECT_EQ(dir->id.Ino, a.st_ino);
    EXPECT_EQ(dir->id.Dev, a.st_dev);
    EXPECT_EQ(fcntl(dir->fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    close(fd);
    close(dir->fd);
  }
}

TEST_F(OpenDirTest, ChecksIdentity) {
  auto first = OpenDir(tree_ / "a", 0, 0);
  ASSERT_TRUE(first);
  close(first->fd);
  DirID id = first->id;

  auto same = OpenDir(tree_ / "a", id.Dev, id.Ino);
  ASSERT_TRUE(same);
  close(same->fd);

  // Changing the inode and the device one at a time shows that each is compared on its own.
  for (DirID other : {DirID{id.Dev, id.Ino + 1}, DirID{id.Dev + 1, id.Ino}}) {
    DirID found;
    auto changed = OpenDir(tree_ / "a", other.Dev, other.Ino, &found);
    ASSERT_FALSE(changed);
    EXPECT_TRUE(changed.error().Is(ErrIdentityChanged()));
    EXPECT_EQ(changed.error().message(), "directory identity changed");
    EXPECT_EQ(found, id);
  }
}

// Builds a chain of folders deeper than the path limit with mkdirat.
std::string MakeDeepTree(const std::string& root, int* depth) {
  std::string name(200, 'd');
  std::string path = root;
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  *depth = 0;
  // Every round adds 201 bytes. The path ends at 12,288 bytes or more, which takes at least four
  // pieces of at most 4095.
  while (path.size() < 3 * kPathMax) {
    // Only the 200-byte name reaches the kernel, relative to the folder made in the round before.
    EXPECT_EQ(mkdirat(fd, name.c_str(), 0700), 0);
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    path += "/" + name;
    ++*depth;
  }
  // A marker file at the bottom.
  int f = openat(fd, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  close(f);
  close(fd);
  return path;
}

TEST(OpenDirLong, PathsBeyondThePathLimit) {
  TempTree tree;
  int depth = 0;
  std::string deep = MakeDeepTree(tree.path(), &depth);
  ASSERT_GT(deep.size(), kPathMax);
  auto dir = OpenDir(deep, 0, 0);
  ASSERT_TRUE(dir) << dir.error().message();
  struct stat st;
  // Finding the marker proves that the descriptor is the deepest folder and not one where a piece
  // ended.
  EXPECT_EQ(fstatat(dir->fd, "bottom", &st, 0), 0);
  close(dir->fd);
  // Without openat2 the walk goes one component at a time, at any depth.
  int fd = OpenDirByComponents(AT_FDCWD, deep);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fstatat(fd, "bottom", &st, 0), 0);
  close(fd);

  // A symbolic link deep inside, past the first piece, is still refused.
  std::string mid = deep.substr(0, deep.size() - 201);
  // mid lacks the last 201 bytes, a slash and 200 letters, so it names the parent of the deepest
  // folder.
  auto above = OpenDir(mid, 0, 0);
  ASSERT_TRUE(above);
  // The target is the sibling folder of 200 d's, so the link does resolve and only the refusal can
  // make the opens below fail.
  ASSERT_EQ(symlinkat(std::string(200, 'd').c_str(), above->fd, "ln"), 0);
  close(above->fd);
  for (const std::string& path : {mid + "/ln", mid + "/ln/"}) {
    auto refused = OpenDir(path, 0, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().sys_errno(), ELOOP);
  }
  // The link in the middle of a long path.
  auto through = OpenDir(mid + "/ln/" + std::string(200, 'x'), 0, 0);
  ASSERT_FALSE(through);
  // The folder of x's does not exist: following the link would give ENOENT, so ELOOP shows that
  // the open stopped at the link.
  EXPECT_EQ(through.error().sys_errno(), ELOOP);

  // A single name longer than a piece cannot be opened.
  auto too_long = OpenDir(tree.path() + "/" + std::string(kPathMax, 'x'), 0, 0);
  ASSERT_FALSE(too_long);
  // After the piece that ends at the tree's slash, the rest is 4096 bytes without any slash, and
  // the second split fails.
  EXPECT_EQ(too_long.error().sys_errno(), ENAMETOOLONG);
}

// An ordinary user may pass through folders it can search but not read,
// and is refused a folder it cannot read. Runs as "nobody" in a child.
TEST(OpenDirPermissions, SearchOnlyFoldersOnTheWay) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  TempTree tree;
  // Others get search permission only, enough to pass through but not to list.
  ASSERT_EQ(chmod(tree.path().c_str(), 0711), 0);
  ASSERT_EQ(mkdir((tree / "pass").c_str(), 0711), 0);
  ASSERT_EQ(mkdir((tree / "pass/open").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((tree / "pass/shut").c_str(), 0700), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first, because after setuid the process no longer has the privilege to change
    // it. Each exit code from 20 to 24 marks one failing step. _exit also skips destructors, so
    // the child does not run the one of its copy of tree.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(20);
    auto open_dir = OpenDir(tree / "pass/open", 0, 0);
    if (!open_dir) _exit(21);
    close(open_dir->fd);
    int fd = OpenDirByComponents(AT_FDCWD, tree / "pass/open");
    if (fd < 0) _exit(22);
    close(fd);
    auto shut = OpenDir(tree / "pass/shut", 0, 0);
    // The folder is mode 0700 and belongs to root, so opening it for reading must fail although
    // every folder above can be passed.
    if (shut || shut.error().sys_errno() != EACCES) _exit(23);
    if (OpenDirByComponents(AT_FDCWD, tree / "pass/shut") != -EACCES) _exit(24);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace brevane::bridge
