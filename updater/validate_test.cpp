/*
 * Tests the place checks on real folders, the signing checks on fake probes, and the parsing of a
 * helper's path. The two larger tests are tables in which an empty error means success and other
 * text must occur somewhere in the message. No bundle is signed here: keys are made fresh and the
 * probes return canned results, so each row can fail at a chosen step.
 */
#include "updater/validate.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

#include "codesig/ed25519.h"
#include "codesig/team.h"
#include "files/temp_dir_for_test.h"
#include "updater/place.h"

namespace brevane::updater {
namespace {

namespace fs = std::filesystem;
using files::testing::TempDir;
using files::testing::WriteText;

TEST(ValidatePlace, RefusesEveryBadPlace) {
  TempDir dir;
  const std::string d = dir.path();
  fs::create_directories(d + "/A/Brevane.app");
  fs::create_directories(d + "/A/.Brevane.app.new");
  fs::create_directories(d + "/real/Brevane.app");
  fs::create_directories(d + "/real/.Brevane.app.new");
  // Both bundles exist behind this link, so the refusal comes from the route to them and not from
  // a missing folder.
  fs::create_symlink(d + "/real", d + "/linked");
  fs::create_directories(d + "/F/Brevane.app");
  WriteText(d + "/F/.Brevane.app.new", "a file");
  fs::create_directories(d + "/L/Brevane.app");
  // The link leads to a real folder, so a check that followed it would wrongly accept the copy.
  fs::create_symlink(d + "/A/.Brevane.app.new", d + "/L/.Brevane.app.new");
  // Left empty, so that a well-formed pair of paths inside it fails only because the destination
  // does not exist.
  fs::create_directories(d + "/M");

  struct Case {
    std::string dest, staged, error;
  };
  const std::string app = d + "/A/Brevane.app";
  // The accepted staged path is the destination's sibling, with a dot before its name and ".new"
  // after it.
  const std::string staged = d + "/A/.Brevane.app.new";
  // Only the first row is accepted. The badly spelled absolute paths, such as the one through
  // "/A/../A/", still lead to the existing bundle, which shows that the spelling itself is
  // refused. The rows after them use clean paths and break one later condition each.
  const Case cases[] = {
      {app, staged, ""},
      {"A/Brevane.app", staged,
       "destination \"A/Brevane.app\" is not a clean absolute path"},
      {d + "//A/Brevane.app", staged, "is not a clean absolute path"},
      {app + "/", staged, "is not a clean absolute path"},
      {d + "/A/../A/Brevane.app", staged, "is not a clean absolute path"},
      {d + "/A/./Brevane.app", staged, "is not a clean absolute path"},
      {"", staged, "destination \"\" is not a clean absolute path"},
      {app, d + "/A/.Other.app.new",
       "new copy must be " + staged + ", not " + d + "/A/.Other.app.new"},
      {app, d + "/.Brevane.app.new", "new copy must be"},
      {d + "/linked/Brevane.app", d + "/linked/.Brevane.app.new",
       d + "/linked is reached through a symlink"},
      {d + "/M/Brevane.app", d + "/M/.Brevane.app.new",
       d + "/M/Brevane.app: no such file or directory"},
      {d + "/F/Brevane.app", d + "/F/.Brevane.app.new",
       d + "/F/.Brevane.app.new is not a folder (symlinks are refused)"},
      {d + "/L/Brevane.app", d + "/L/.Brevane.app.new",
       d + "/L/.Brevane.app.new is not a folder (symlinks are refused)"},
  };
  for (const Case& c : cases) {
    auto s = ValidatePlace(c.dest, c.staged);
    // Success needs its own branch, because searching for an empty string finds it at position 0
    // in whatever message there is.
    if (c.error.empty()) {
      EXPECT_TRUE(s) << s.error().message();
      continue;
    }
    // Must stop the test when a bad place is accepted, since the next statement reads an error
    // that would not exist.
    ASSERT_FALSE(s) << c.dest;
    EXPECT_NE(s.error().message().find(c.error), std::string::npos)
        << s.error().message();
  }
}

TEST(ValidatePlace, RefusesACopyOnAnotherVolume) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  TempDir dir;
  fs::create_directories(dir.path() + "/Brevane.app");
  const std::string staged = dir.path() + "/.Brevane.app.new";
  fs::create_directories(staged);
  // Mounting over the staged folder leaves its path and kind valid and changes only the device it
  // is on, so the volume check alone can refuse it.
  ASSERT_EQ(::mount("tmpfs", staged.c_str(), "tmpfs", 0, "size=1m"), 0);
  // The result is kept and the mount detached before anything is asserted on it; a failed ASSERT
  // returns at once and would leave the tmpfs mounted.
  auto s = ValidatePlace(dir.path() + "/Brevane.app", staged);
  ::umount2(staged.c_str(), MNT_DETACH);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "the new copy is on another volume");
}

TEST(VerifyTeam, ChecksOnlyWhatASignedHelperNeeds) {
  const auto key = codesig::NewKeyPair().Public;
  // Team and requirement both derive from one key, because the code under test derives the team
  // again from the requirement and compares. A made-up team would fail every row meant to get past
  // that point.
  const std::string team = codesig::TeamOf(key);
  const std::string req = codesig::RequirementOf(key);
  // A well-formed requirement of a second key: it parses, and only the team comparison can reject
  // it.
  const std::string other_req =
      codesig::RequirementOf(codesig::NewKeyPair().Public);
  struct Case {
    const char* name;
    Result<std::string> own;
    Result<std::string> app;
    Result<std::string> requirement;
    Status copy;
    std::string error;  // "" for success
  };
  const Status ok;
  // Rows follow the order in which VerifyTeam asks its probes. A field left as {} belongs to a
  // probe that an earlier failure keeps from being called. The development row puts failures in
  // all later probes, so it succeeds only if none of them has a say.
  const Case cases[] = {
      {"development helper: place checks only", std::string(),
       Fail("never asked"), Fail("never asked"), Fail("never asked"), ""},
      {"signed, copy signed by the same key", team, std::string("/A/B.app"),
       req, ok, ""},
      {"own signature broken",
       Fail("changed entry \"x\""),
       {},
       {},
       ok,
       "can't read this updater's own signature: changed entry \"x\""},
      {"no executable path",
       Fail("cannot find executable path"),
       {},
       {},
       ok,
       "can't read this updater's own signature: cannot find executable "
       "path"},
      {"lower-case team",
       std::string("abcdefghij"),
       {},
       {},
       ok,
       "this updater's signature names an unexpected team \"abcdefghij\""},
      {"nine characters",
       std::string("ABCDEFGHI"),
       {},
       {},
       ok,
       "names an unexpected team \"ABCDEFGHI\""},
      {"eleven characters",
       std::string("ABCDEFGHIJK"),
       {},
       {},
       ok,
       "names an unexpected team \"ABCDEFGHIJK\""},
      {"not in an app",
       team,
       Fail("/usr/bin/x is not inside an app's Contents/Helpers"),
       {},
       ok,
       "can't find the running app: /usr/bin/x is not inside an app's "
       "Contents/Helpers"},
      {"app unreadable", team, std::string("/A/B.app"),
       Fail("missing entry \"y\""), ok,
       "can't read the running app's requirement: missing entry \"y\""},
      {"requirement of another team", team, std::string("/A/B.app"), other_req,
       ok,
       "the running app's requirement doesn't name team " + team + ": " +
           other_req},
      {"requirement not a key", team, std::string("/A/B.app"),
       std::string("anchor apple generic"), ok,
       "the running app's requirement doesn't name team " + team +
           ": anchor apple generic"},
      {"copy refused", team, std::string("/A/B.app"), req,
       Fail("signed by another key (team XYZ)"),
       "the new copy doesn't satisfy this build's requirement (team " + team +
           "): signed by another key (team XYZ)"},
  };
  for (const Case& c : cases) {
    Probes p;
    // The probes capture the row by reference, which holds because they are used only within this
    // pass of the loop.
    p.ownTeam = [&] { return c.own; };
    p.runningApp = [&] { return c.app; };
    p.appRequirement = [&](const std::string& app) {
      EXPECT_EQ(app, "/A/B.app");
      return c.requirement;
    };
    p.verifyCopy = [&](const std::string& copy, const std::string& r,
                       const std::string& into) {
      // VerifyTeam only checks and makes no copy, so the default empty path has to arrive here
      // unchanged.
      EXPECT_EQ(into, "");
      EXPECT_EQ(copy, "/A/.Brevane.app.new");
      // Holds even in the table's mismatched rows, since those are refused before the copy is
      // looked at.
      EXPECT_EQ(r, req);
      return c.copy;
    };
    auto s = VerifyTeam("/A/.Brevane.app.new", p);
    if (c.error.empty()) {
      EXPECT_TRUE(s) << c.name << ": " << s.error().message();
    } else {
      ASSERT_FALSE(s) << c.name;
      EXPECT_NE(s.error().message().find(c.error), std::string::npos)
          << c.name << ": " << s.error().message();
    }
  }
}

TEST(AppOf, NeedsContentsHelpersOfAnApp) {
  EXPECT_EQ(AppOf("/A/Brevane.app/Contents/Helpers/brevane-updater"),
            "/A/Brevane.app");
  // The first three paths each spoil one part of the accepted form: the Helpers folder, the ".app"
  // ending, and the Contents folder. The last has no bundle at all.
  for (const char* helper : {"/A/Brevane.app/Contents/MacOS/brevane-updater",
                             "/A/Brevane/Contents/Helpers/brevane-updater",
                             "/A/Brevane.app/Other/Helpers/brevane-updater",
                             "/usr/bin/brevane-updater"}) {
    auto app = AppOf(helper);
    ASSERT_FALSE(app) << helper;
    EXPECT_EQ(app.error().message(),
              std::string(helper) + " is not inside an app's Contents/Helpers");
  }
}

}  // namespace
}  // namespace brevane::updater
