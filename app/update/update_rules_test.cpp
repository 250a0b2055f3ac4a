/*
 * Checks the offer rules, version parsing and update location, mostly with tables of inputs and
 * expected results. The location tests use real folders, and two of them depend on privileges: the
 * read-only case needs root to mount a file system, while the unwritable case must run without
 * root and therefore drops it in a forked child.
 */
#include "app/update/update_rules.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;
using files::testing::TempDir;

TEST(UpdateRules, OffersOnlyANewerBuildOfThisAppForThisSystem) {
  AppcastEntry e;
  e.bundleID = "app.brevane";
  e.build = 13;
  e.minMacOS = "15";
  struct Case {
    std::string bundleID;
    std::int64_t running;
    OSVersion os;
    bool offered;
  };
  // Builds 12, 13 and 14 surround the entry's 13, so an equal build is shown not to be offered.
  // The last two rows change only the bundle id or the system.
  const Case cases[] = {
      {"app.brevane", 12, {15, 0, 0}, true},
      {"app.brevane", 13, {15, 0, 0}, false},
      {"app.brevane", 14, {15, 0, 0}, false},
      {"app.other", 12, {15, 0, 0}, false},
      {"app.brevane", 12, {14, 7, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpdateRules::offer(e, c.bundleID, c.running, c.os), c.offered)
        << c.bundleID << " " << c.running << " " << c.os.major;
  }
}

TEST(UpdateRules, ComparesDottedVersions) {
  struct Case {
    const char* minimum;
    OSVersion os;
    bool met;
  };
  // The first part that differs decides: 14.1.9 fails a minimum of 14.2 on the minor number,
  // whatever its patch. A fourth part is ignored, and "-1" is read as a negative number that 0
  // exceeds.
  const Case cases[] = {
      {"", {0, 0, 0}, true},         {"no digits", {0, 0, 0}, true},
      {"14", {14, 0, 0}, true},      {"14.x", {14, 0, 0}, true},
      {"14.2", {14, 1, 9}, false},   {"14.2", {14, 2, 0}, true},
      {"14.2.1", {14, 2, 0}, false}, {"14.2.1.9", {14, 2, 1}, true},
      {"15", {14, 7, 0}, false},     {"15", {15, 0, 0}, true},
      {"12", {24, 4, 0}, true},      {"..12..", {12, 0, 0}, true},
      {"24.04", {24, 4, 0}, true},   {"-1", {0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpdateRules::osAtLeast(c.minimum, c.os), c.met)
        << c.minimum << " on " << c.os.major << "." << c.os.minor << "."
        << c.os.patch;
  }
}

TEST(UpdateRules, ReadsTheSystemVersion) {
  struct Case {
    const char* text;
    OSVersion want;
    const char* written;  // as the User-Agent names it
  };
  // The parsed form loses the leading zero of "24.04", giving minor 4, while the written form
  // keeps it.
  const Case cases[] = {
      {"NAME=\"Debian\"\nVERSION_ID=\"12\"\n", {12, 0, 0}, "12"},
      {"VERSION_ID=24.04\n", {24, 4, 0}, "24.04"},
      {"VERSION_ID='39'\n", {39, 0, 0}, "39"},
      {"NAME=Arch\n", {0, 0, 0}, ""},
      {"", {0, 0, 0}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpdateRules::osFromRelease(c.text), c.want) << c.text;
    EXPECT_EQ(UpdateRules::versionIDOf(c.text), c.written) << c.text;
  }
}

TEST(UpdateRules, NamesTheStagingPlace) {
  EXPECT_EQ(UpdateRules::stagingURL("/Applications/Brevane.app"),
            "/Applications/.Brevane.app.new");
  EXPECT_EQ(UpdateRules::stagingURL("/opt/apps//Brevane.app/"),
            "/opt/apps/.Brevane.app.new");
}

TEST(UpdateRules, FindsWhereTheAppCanBeUpdated) {
  TempDir dir;
  fs::create_directories(dir.path() + "/apps/Brevane.app");
  auto ok = UpdateRules::destination(dir.path() + "/apps/./Brevane.app");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, dir.path() + "/apps/Brevane.app");
  // These paths need not exist, because the prefix alone is enough for the refusal.
  for (const char* removable :
       {"/media/usb/Brevane.app", "/run/media/me/usb/Brevane.app"}) {
    auto r = UpdateRules::destination(removable);
    ASSERT_FALSE(r) << removable;
    EXPECT_EQ(r.error(), UpdateError::mustMove());
  }
}

TEST(UpdateRules, AReadOnlyFileSystemMeansMove) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  TempDir dir;
  const std::string mnt = dir.path() + "/ro";
  fs::create_directories(mnt);
  ASSERT_EQ(::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m"), 0);
  // The bundle folder has to be made while the mount is still writable; the remount then turns it
  // read-only.
  fs::create_directories(mnt + "/Brevane.app");
  ASSERT_EQ(
      ::mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
      0);
  auto r = UpdateRules::destination(mnt + "/Brevane.app");
  ::umount2(mnt.c_str(), MNT_DETACH);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), UpdateError::mustMove());
}

// Root passes access(2) everywhere, so the check runs as another user.
TEST(UpdateRules, AFolderThisUserCannotWriteIsNamed) {
  TempDir dir;
  const std::string folder = dir.path() + "/locked";
  fs::create_directories(folder + "/Brevane.app");
  ::chmod(folder.c_str(), 0555);
  ::chmod(dir.path().c_str(), 0755);
  // The child reports through its exit code: 0 for the expected refusal, 1 for another result, 3
  // if root could not be dropped. It leaves by _exit, so the TempDir destructor does not delete
  // the folder under the parent.
  const pid_t child = ::fork();
  if (child == 0) {
    // Groups go first and the user id last, since a process that has given up root may no longer
    // change its groups.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 ||
                             ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0)) {
      ::_exit(3);
    }
    auto r = UpdateRules::destination(folder + "/Brevane.app");
    ::_exit(!r && r.error() == UpdateError::notWritable(folder) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(folder.c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace brevane::kit
