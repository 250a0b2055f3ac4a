/*
 * Checks scratch files against the real file system, the ownership rules of File, and the folder
 * choice of SpillDir, for which it changes the process environment.
 */
#include "spool/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "spool/spool_test_util.h"

namespace brevane::spool {
namespace {

using testing::TempDir;

TEST(Temp, LeavesNoNameAndIsPrivate) {
  TempDir dir;
  // Naming TempNamed directly runs the fallback even where Temp succeeds with O_TMPFILE.
  for (auto make : {&Temp, &TempNamed}) {
    auto f = make(dir.path());
    ASSERT_TRUE(f) << f.error().message();
    EXPECT_TRUE(dir.Names().empty());
    struct stat st;
    ASSERT_EQ(::fstat(f->fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // With no links left, the inode lives only through the open descriptor.
    EXPECT_EQ(st.st_nlink, 0u);
    ASSERT_EQ(::pwrite(f->fd(), "abc", 3, 0), 3);
    char back[3];
    ASSERT_EQ(::pread(f->fd(), back, 3, 0), 3);
    EXPECT_EQ(std::string(back, 3), "abc");
    EXPECT_TRUE(f->Close());
    EXPECT_FALSE(f->is_open());
  }
}

TEST(Temp, MissingFolderIsAnError) {
  TempDir dir;
  for (auto make : {&Temp, &TempNamed}) {
    auto f = make(dir.path() + "/missing");
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().sys_errno(), ENOENT);
  }
}

TEST(SpillDir, FollowsTmpdir) {
  const char* old = std::getenv("TMPDIR");
  // Copied because the setenv calls below may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  ::setenv("TMPDIR", "/var/spill", 1);
  EXPECT_EQ(SpillDir(), "/var/spill");
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(SpillDir(), "/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(SpillDir(), "/tmp");
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
}

TEST(File, MoveKeepsOneOwner) {
  File a(::open("/dev/null", O_RDONLY));
  int fd = a.fd();
  File b = std::move(a);
  EXPECT_FALSE(a.is_open());
  EXPECT_EQ(b.fd(), fd);
  int raw = b.Release();
  EXPECT_FALSE(b.is_open());
  // This close succeeds only if neither the move nor Release has already closed the descriptor.
  EXPECT_EQ(::close(raw), 0);
}

}  // namespace
}  // namespace brevane::spool
