/*
 * Tests how PolicyFor turns flags, settings and a root into a Policy, and how that Policy treats
 * roots that reach protected folders under another name. The PolicyForTest cases use a temporary
 * home and store and a fake Full Disk Access probe that counts its calls. The Aliases cases build
 * a Policy by hand over real symbolic links and bind mounts, because the alias check goes by disk
 * identity. The last test feeds mountinfo text to the parser.
 */
#include "protect/policy.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>

#include "agent/fda_probe.h"
#include "proc/scoped_env.h"
#include "protect/aliases.h"
#include "protect/folders.h"
#include "protect/test_home.h"

namespace brevane::protect {
namespace {

const std::string kProtected =
    " is privacy-protected: it needs Full Disk Access (without it macOS "
    "would ask for permission)";
const std::string kMediaLib =
    " is in a media library (Photos, Music or TV): it needs Full Disk "
    "Access (without it macOS would ask for permission)";
// PolicyFor adds this ending and Policy::Refused does not, so tests that call Refused directly
// compare without it.
const std::string kAnyway = "; pass --include-protected to scan it anyway";

using proc::ScopedEnv;

bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::ranges::find(list, item) != list.end();
}

// Points HOME and BREVANE_HOME into a TestHome, so that the real home and settings of whoever runs
// the tests play no part.
class PolicyForTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t_.ok());
    std::filesystem::create_directories(t_.base() + "/store");
    agent::FdaProbe probe;
    // granted_ is read when the probe runs, so a test can change the answer between two PolicyFor
    // calls.
    probe.probe = [this](const std::vector<std::string>&) {
      probes_.fetch_add(1);
      return agent::FdaAnswer{granted_, true};
    };
    agent::SetFdaProbe(probe);
  }
  // The fake probe holds a pointer to this fixture, so it must be replaced before the fixture is
  // destroyed.
  void TearDown() override { agent::SetFdaProbe(agent::FdaProbe()); }

  std::string H(const std::string& rel) { return t_.home() + "/" + rel; }

  TestHome t_;
  // Both variables take their values from t_, so t_ must stay declared above them.
  ScopedEnv home_env_{"HOME", t_.home()};
  ScopedEnv store_env_{"BREVANE_HOME", t_.base() + "/store"};
  std::atomic<int> probes_{0};
  bool granted_ = false;
};

TEST_F(PolicyForTest, AllowEntriesMustBeProtectedFolders) {
  const std::string list =
      "Desktop, Documents, Downloads, Pictures, Movies, Music, Library/Mail, "
      "Library/Messages, Library/Safari, Library/Containers, Library/Group "
      "Containers, Library/Photos, Library/Caches/com.apple.TV, "
      "Library/Caches/com.apple.Music";
  // Each entry fails for its own reason: "Documents" lacks the "~/" and is taken as it stands,
  // Library/Cookies is protected but not a kTCC folder, and "~/" expands to the home itself.
  for (const auto& [entry, shown] :
       std::vector<std::pair<std::string, std::string>>{
           {"Documents", "Documents"},
           {"~/Library/Cookies", H("Library/Cookies")},
           {"~/", t_.home()}}) {
    auto policy = PolicyFor("/", false, false, {entry});
    ASSERT_FALSE(policy.has_value()) << entry;
    EXPECT_EQ(policy.error().message(),
              "--allow-protected " + shown +
                  ": not one of the privacy-protected folders (" + list + ")");
    EXPECT_EQ(policy.error().exit_code(), 2);
  }
  // Code lies outside the protected folders, so the root is not refused and the stored list can be
  // seen: "~/" expanded and trailing slashes removed.
  auto policy =
      PolicyFor(H("Code"), false, false, {"~/Documents/", H("Pictures//")});
  ASSERT_TRUE(policy.has_value()) << policy.error().message();
  EXPECT_EQ(policy->Allow,
            (std::vector<std::string>{H("Documents"), H("Pictures")}));
  EXPECT_EQ(policy->Home, t_.home());
}

TEST_F(PolicyForTest, ProtectedRootIsRefusedUnlessAllowedOrGranted) {
  auto refused = PolicyFor(H("Documents/Projects"), false, true, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "scan " + H("Documents/Projects") +
                                           ": " + H("Documents") + kProtected +
                                           kAnyway);
  EXPECT_EQ(refused.error().exit_code(), 2);
  EXPECT_EQ(probes_.load(), 1);

  EXPECT_TRUE(PolicyFor(H("Documents/Projects"), false, true, {"~/Documents"})
                  .has_value());

  // Allowing Pictures does not open the library in it, and the message names the library's path
  // instead of Pictures.
  const std::string lib = H("Pictures/Photos Library.photoslibrary");
  auto media = PolicyFor(lib, false, true, {"~/Pictures"});
  ASSERT_FALSE(media.has_value());
  EXPECT_EQ(media.error().message(),
            "scan " + lib + ": " + lib + kMediaLib + kAnyway);

  granted_ = true;
  auto granted = PolicyFor(lib, false, true, {});
  ASSERT_TRUE(granted.has_value()) << granted.error().message();
  EXPECT_TRUE(granted->FullDiskAccess);
}

TEST_F(PolicyForTest, ProbeRunsOnlyWhenTheAnswerMatters) {
  ASSERT_TRUE(PolicyFor("/usr", false, true, {}).has_value());
  ASSERT_TRUE(PolicyFor(H("Code"), false, true, {}).has_value());
  // The home contains protected folders but lies in none, and with probe_when_touching false that
  // is no reason to probe.
  ASSERT_TRUE(PolicyFor(t_.home(), false, false, {}).has_value());
  EXPECT_EQ(probes_.load(), 0);

  auto home = PolicyFor(t_.home(), false, true, {});
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ(probes_.load(), 1);
  EXPECT_FALSE(home->FullDiskAccess);
  // Nothing is allowed and access is denied, so every table entry is left out: 14 + 47 + 2 = 63.
  // Libraries add nothing, as their parent folders are already listed.
  EXPECT_EQ(home->Excludes(t_.home()).size(), 14u + 47u + 2u);
  EXPECT_TRUE(home->Excludes(H("Code")).empty());

  ASSERT_TRUE(PolicyFor(t_.home(), true, true, {}).has_value());
  EXPECT_EQ(probes_.load(), 1);
}

TEST_F(PolicyForTest, SettingsCanIncludeProtectedFolders) {
  // The unusable throttle value must not stop includeProtected from being read.
  std::ofstream(t_.base() + "/store/config.json")
      << R"({"includeProtected": true, "throttle": "bad"})";
  auto policy = PolicyFor(H("Library/CloudStorage/Drive"), false, true, {});
  ASSERT_TRUE(policy.has_value()) << policy.error().message();
  EXPECT_TRUE(policy->IncludeProtected);
  EXPECT_TRUE(policy->Excludes("/").empty());
  EXPECT_EQ(probes_.load(), 0);

  // A store folder that cannot be found leaves the flag as passed.
  ScopedEnv bad_store("BREVANE_HOME", "relative");
  EXPECT_FALSE(
      PolicyFor(H("Library/CloudStorage/Drive"), false, true, {}).has_value());
}

TEST_F(PolicyForTest, RelativeRootIsMadeAbsolute) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(t_.home().c_str()), 0);
  auto policy = PolicyFor("Documents/./Projects/", false, false, {});
  // The working directory is restored before the checks on policy, because a failed ASSERT returns
  // at once and would leave later tests in the temporary home.
  ASSERT_EQ(::chdir(cwd), 0);
  ASSERT_FALSE(policy.has_value());
  EXPECT_TRUE(policy.error().message().starts_with(
      "scan " + H("Documents/Projects") + ": "))
      << policy.error().message();
}

// A root that reaches a protected folder through a symbolic link is named
// by the path it resolves to, not by the link the user typed.
TEST_F(PolicyForTest, RootReachedThroughALinkIsNamedByItsCanonicalPath) {
  std::filesystem::create_directories(H("Documents/Projects"));
  const std::string link = t_.base() + "/docs";
  std::filesystem::create_directory_symlink(H("Documents"), link);
  auto refused = PolicyFor(link + "/Projects", false, true, {});
  ASSERT_FALSE(refused.has_value());
  const std::string real =
      std::filesystem::canonical(H("Documents/Projects")).string();
  // The message uses two names: the root by its resolved path, and Documents as the home's own
  // text spells it.
  EXPECT_EQ(refused.error().message(),
            "scan " + real + ": " + H("Documents") + kProtected + kAnyway);
  EXPECT_EQ(refused.error().exit_code(), 2);
}

// A home reached through a symbolic link in a parent: the canonical root
// (resolved) no longer shares the home's path text.
TEST(Aliases, SymlinkedParentStillGetsItsExclusions) {
  TestHome t;
  ASSERT_TRUE(t.ok());
  std::filesystem::create_directory_symlink(t.base() + "/real",
                                            t.base() + "/link");
  const std::string linked_home = t.base() + "/link/home";
  const std::string real = t.home();
  // The home's text goes through the link while the roots below use the real path, so comparing
  // text finds nothing and the answers come from the aliases.
  Policy policy{.Home = linked_home, .Allow = {linked_home + "/Pictures"}};

  EXPECT_TRUE(FindAliases(linked_home, linked_home).empty());
  EXPECT_TRUE(policy.Touches(real));
  std::vector<std::string> ex = policy.Excludes(real);
  for (const char* rel :
       {"Documents", "Desktop", "Library/Mail", "Library/Cookies",
        "Library/CloudStorage", "Pictures/Photos Library.photoslibrary",
        "Pictures/Photo Booth Library"}) {
    EXPECT_TRUE(Has(ex, real + "/" + rel)) << rel;
  }
  // Pictures is allowed, so only the two libraries in it are left out.
  EXPECT_FALSE(Has(ex, real + "/Pictures"));
  EXPECT_FALSE(Has(ex, real + "/Documents2"));
  for (const std::string& dir : ex) EXPECT_TRUE(Within(dir, real)) << dir;

  EXPECT_EQ(policy.Refused(real + "/Documents/Projects"),
            linked_home + "/Documents" + kProtected);
  EXPECT_EQ(policy.Refused(real + "/Library/CloudStorage/Drive"),
            linked_home +
                "/Library/CloudStorage is a cloud folder: scanning it could "
                "download files");
  const std::string lib = real + "/Pictures/Photos Library.photoslibrary";
  // The media message names the path as the caller gave it, unlike the folder messages above,
  // which use the home's spelling.
  EXPECT_EQ(policy.Refused(lib), lib + kMediaLib);
  EXPECT_EQ(policy.Refused(real + "/Pictures/Holidays"), "");
  EXPECT_EQ(policy.Refused(real + "/Documents2"), "");
  EXPECT_FALSE(policy.Touches(real + "/Code"));
  EXPECT_TRUE(policy.Excludes(real + "/Code").empty());

  // The other way round: the root goes through the link, home does not.
  Policy direct{.Home = real, .FullDiskAccess = true};
  // Full Disk Access leaves the two cloud folders, but only CloudStorage is listed: an entry is
  // carried over to the other name only where an alias covers it, and none covers Library/Mobile
  // Documents.
  EXPECT_EQ(direct.Excludes(linked_home),
            (std::vector<std::string>{linked_home + "/Library/CloudStorage"}));
  EXPECT_EQ(direct.Refused(linked_home + "/Documents"), "");
}

// Unmounts on every way out of a test.
class BindMount {
 public:
  // A bind mount needs an existing target, so the folder is created first. A failed mount is only
  // recorded in ok_, which lets the test skip.
  BindMount(const std::string& from, const std::string& to) : at_(to) {
    std::filesystem::create_directories(to);
    ok_ = ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    // MNT_DETACH takes the mount out of the tree even while something still uses it.
    if (ok_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool ok() const { return ok_; }

 private:
  std::string at_;
  bool ok_ = false;
};

TEST(Aliases, BindMountsStillGetTheirExclusions) {
  TestHome t;
  ASSERT_TRUE(t.ok());
  const std::string& home = t.home();
  // Declared after t, so the mounts are undone before t is destroyed.
  BindMount whole(home, t.base() + "/mnt/home");
  if (!whole.ok()) GTEST_SKIP() << "bind mounts need privileges";
  BindMount inside(home + "/Documents/Projects", t.base() + "/mnt/projects");
  ASSERT_TRUE(inside.ok());
  Policy policy{.Home = home};
  const std::string mnt = t.base() + "/mnt";

  std::vector<std::string> ex = policy.Excludes(mnt + "/home");
  EXPECT_TRUE(Has(ex, mnt + "/home/Documents"));
  EXPECT_TRUE(Has(ex, mnt + "/home/Library/Cookies"));
  EXPECT_TRUE(Has(ex, mnt + "/home/Library/CloudStorage"));
  EXPECT_FALSE(Has(ex, mnt + "/home/Code"));

  EXPECT_EQ(policy.Refused(mnt + "/home/Documents/Projects"),
            home + "/Documents" + kProtected);
  // Nothing in this path's text is protected, but the mount shows a folder inside Documents, so it
  // is refused under that name.
  EXPECT_EQ(policy.Refused(mnt + "/projects"),
            home + "/Documents" + kProtected);
  EXPECT_EQ(policy.Refused(mnt + "/home/Code"), "");

  // A root above the mounts: they are found below it.
  std::vector<std::string> above = policy.Excludes(t.base());
  EXPECT_TRUE(Has(above, home + "/Documents"));
  EXPECT_TRUE(Has(above, mnt + "/home/Documents"));
  // The whole mount point is left out, because all it shows lies inside Documents.
  EXPECT_TRUE(Has(above, mnt + "/projects"));
  EXPECT_TRUE(policy.Touches(mnt));
  // This folder only contains the mounts, so a scan may start here and relies on Excludes to stay
  // out of them.
  EXPECT_EQ(policy.Refused(mnt), "");

  Policy allowed{.Home = home, .Allow = {home + "/Documents"}};
  EXPECT_EQ(allowed.Refused(mnt + "/projects"), "");
  EXPECT_FALSE(Has(allowed.Excludes(t.base()), mnt + "/projects"));
}

TEST(MountTable, ParsesEscapedPaths) {
  // mountinfo writes special characters in octal: \040 is a space and \134 a backslash, with the
  // backslash doubled here for C++. Two of the four lines are dropped, one without the expected
  // fields and one whose device "x:1" is not numeric.
  std::vector<Mount> mounts = ParseMountInfo(
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 8:1 /home/ann/My\\040Docs /mnt/with\\134slash rw - ext4 "
      "/dev/sda1 rw\n"
      "garbage line\n"
      "41 22 x:1 / /bad rw - tmpfs t rw\n");
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[1].root, "/home/ann/My Docs");
  EXPECT_EQ(mounts[1].mount_point, "/mnt/with\\slash");
  EXPECT_EQ(mounts[1].dev, makedev(8, 1));
}

}  // namespace
}  // namespace brevane::protect
