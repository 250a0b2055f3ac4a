// The helper as the app runs it: a real program in a real bundle, signed
// with keys made here, against staged copies signed, changed or not.
#include "updater/install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "codesig/bundle_verify.h"
#include "codesig/team.h"
#include "files/eventually_for_test.h"
#include "files/temp_dir_for_test.h"
#include "updater/swap.h"
#include "updater/test_support.h"

namespace brevane::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using codesig::KeyPair;
using codesig::NewKeyPair;
using codesig::testing::PutFile;
using files::testing::Eventually;
using files::testing::ReadText;
using files::testing::TempDir;
using testing::MakeAppBundle;
using testing::RunHelper;

// Each test starts with its own folder holding build 12, signed by key_, as the installed app.
// staged_ is only a name at this point: it is the one name the place checks accept beside app_,
// and each test creates there what it needs.
class HelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = dir_.path() + "/Brevane.app";
    staged_ = dir_.path() + "/.Brevane.app.new";
    MakeAppBundle(app_, &key_, "12");
  }
  // Gives the whole text of Info.plist rather than a bare number, so callers search it for a
  // string such as <string>13</string> to tell the new build from the old one.
  std::string Build(const std::string& root) {
    return ReadText(root + "/Contents/Info.plist");
  }
  TempDir dir_;
  KeyPair key_ = NewKeyPair();
  std::string app_, staged_;
};

TEST_F(HelperTest, CheckAcceptsOnlyCopiesSignedByTheAppsKey) {
  const std::string team = codesig::TeamOf(key_.Public);
  const KeyPair other = NewKeyPair();
  // Each err is compared with the end of standard error, so a case may give the whole line or only
  // its last part.
  struct Case {
    const char* name;
    std::function<void(const std::string& staged)> make;
    int code;
    std::string err;
  };
  const Case cases[] = {
      {"same key", [&](auto& s) { MakeAppBundle(s, &key_, "13"); }, 0, ""},
      {"other key", [&](auto& s) { MakeAppBundle(s, &other, "13"); }, 1,
       "brevane-updater: the new copy doesn't satisfy this build's "
       "requirement (team " +
           team + "): signed by another key (team " +
           codesig::TeamOf(other.Public) + ")\n"},
      {"changed after signing",
       [&](auto& s) {
         // Signing comes first, so the signature still holds and the manifest still describes the
         // first program. Only comparing the files on disk with the manifest can find this change.
         MakeAppBundle(s, &key_, "13");
         PutFile(s + "/Contents/MacOS/Brevane", "#!/bin/sh\necho evil\n", 0755);
       },
       1,
       "brevane-updater: the new copy doesn't satisfy this build's "
       "requirement (team " +
           team + "): changed entry \"Contents/MacOS/Brevane\"\n"},
      {"extra file",
       [&](auto& s) {
         // Here each listed file is still intact, so checking the listed entries alone would pass.
         // The check must also look for files that the manifest doesn't list.
         MakeAppBundle(s, &key_, "13");
         PutFile(s + "/Contents/MacOS/extra", "x");
       },
       1,
       "brevane-updater: the new copy doesn't satisfy this build's "
       "requirement (team " +
           team + "): extra entry \"Contents/MacOS/extra\"\n"},
      {"unsigned", [&](auto& s) { MakeAppBundle(s, nullptr, "13"); }, 1,
       "brevane-updater: the new copy doesn't satisfy this build's "
       "requirement (team " +
           team + "): not signed\n"},
      {"empty placeholder", [&](auto& s) { fs::create_directory(s); }, 1,
       "requirement (team " + team + "): not signed\n"},
  };
  for (const Case& c : cases) {
    // The check form leaves the staged copy where it is, so the copy of the previous case has to
    // go before the next one is made under the same name.
    fs::remove_all(staged_);
    c.make(staged_);
    const auto r = RunHelper(app_, {"--check", app_, staged_});
    EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.code == 0 ? "ok\n" : "") << c.name;
    EXPECT_TRUE(r.err.ends_with(c.err)) << c.name << ": " << r.err;
    // The check form changes nothing on disk.
    EXPECT_TRUE(fs::exists(staged_)) << c.name;
  }
}

// Bundles signed by the app's own key that still must not be installed,
// and the line that refuses each. Tree faults are refused by bundle-sign
// as well; every refusal stays one short line, whatever names it quotes.
TEST_F(HelperTest, CheckRefusesHostileBundles) {
  const KeyPair other = NewKeyPair();
  const std::string outside = dir_.path() + "/outside";
  PutFile(outside, "written later from outside");
  // Five folder names of 250 bytes, each with its slash, add 1,255 bytes to the 19 of the start.
  // Each name alone stays under the usual limit of 255 bytes, so the folders can really be
  // created.
  std::string long_path = "/Contents/Resources";
  for (int i = 0; i < 5; ++i) long_path += "/" + std::string(250, 'n');
  using Edit = std::function<void(std::string&)>;
  // Builds an edit that changes the first match only. It captures both strings by value because it
  // runs long after this call has ended. A missing match fails the test, so a changed manifest
  // format can't leave a case signing unedited text unnoticed.
  auto replace = [](std::string from, std::string to) -> Edit {
    return [from, to](std::string& text) {
      const auto at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    };
  };
  struct Case {
    const char* name;
    std::function<void(const std::string& staged)> make;
    Edit edit;  // of the manifest's text before it is signed
    std::string err;
    bool tree_fault;  // bundle-sign refuses the tree too
  };
  // The first three cases put the fault in the files and sign the manifest unedited. The last
  // three keep the files plain and respell one number: 755 and 000000755 mean the same mode as
  // 0755, yet are refused, so a manifest has one spelling for each value.
  const Case cases[] = {
      {"a chain of links that ends above the bundle",
       [](auto& s) {
         // Read as text, Contents/Resources/h/../../.. stops at the bundle's root. On disk h leads
         // to Contents/Helpers, and three steps up from there pass Contents and the root and end
         // above the bundle. Links must therefore be followed step by step, not cancelled against
         // ".." in the text.
         fs::create_symlink("../Helpers", s + "/Contents/Resources/h");
         fs::create_symlink("h/../../..", s + "/Contents/Resources/chain");
       },
       {},
       ": link leaves the bundle",
       true},
      {"a hard link to a file outside the bundle",
       [&](auto& s) {
         // Both names share one file, so writing to the outside name later would change the
         // bundle's content after its check. The link count of two gives it away. The outside file
         // sits in the same temporary folder because hard links can't cross file systems.
         fs::create_hard_link(outside, s + "/Contents/Resources/hard");
       },
       {},
       "Contents/Resources/hard: a file with more than one link",
       true},
      {"a second manifest in the signature folder",
       [](auto& s) {
         // Being listed in a validly signed manifest doesn't help this file: an entry in the
         // signature folder is itself the reason to refuse.
         PutFile(s + "/Contents/Signature/manifest2",
                 "brevane-bundle-manifest");
       },
       {},
       ": lists the signature folder",
       true},
      {"a mode of three digits", [](auto&) {}, replace("d 0755 .", "d 755 ."),
       "manifest line 6: bad mode", false},
      {"a mode of nine digits", [](auto&) {},
       replace("d 0755 .", "d 000000755 ."), "manifest line 6: bad mode",
       false},
      {"a size with leading zeros", [](auto&) {},
       replace(" 5000 ", " 00005000 "), ": bad size", false},
  };
  for (const Case& c : cases) {
    fs::remove_all(staged_);
    MakeAppBundle(staged_, nullptr, "13");
    c.make(staged_);
    // The bundle is made unsigned, given its fault and signed last, so the signature covers the
    // fault. Signed any earlier, it would be refused as a changed or extra entry, and the rule
    // under test would not be reached.
    testing::SignAsIs(staged_, key_, c.edit);
    const auto r = RunHelper(app_, {"--check", app_, staged_});
    EXPECT_EQ(r.code, 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    EXPECT_TRUE(fs::exists(staged_)) << c.name;
    if (c.tree_fault) {
      // The ordinary signing function is asked about the tree cases only. In the others the fault
      // lies in the edited text, and the files themselves give it nothing to refuse.
      EXPECT_FALSE(codesig::SignBundle(staged_, key_)) << c.name;
    }
  }

  // Signed by another key: refused for the key alone, before its changed
  // tree is walked.
  fs::remove_all(staged_);
  MakeAppBundle(staged_, &other, "13");
  PutFile(staged_ + "/Contents/MacOS/Brevane", "#!/bin/sh\necho evil\n", 0755);
  auto r = RunHelper(app_, {"--check", app_, staged_});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.ends_with("): signed by another key (team " +
                              codesig::TeamOf(other.Public) + ")\n"))
      << r.err;

  // A name of 1,250 bytes comes back cut to a few hundred.
  fs::remove_all(staged_);
  fs::create_directories(staged_ + long_path);
  MakeAppBundle(staged_, &key_, "13");
  // This goes in after signing, so the bundle has an entry with a very long path that its manifest
  // lacks.
  PutFile(staged_ + long_path + "/file", "x");
  r = RunHelper(app_, {"--check", app_, staged_});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("extra entry \"Contents/Resources/nnn"),
            std::string::npos)
      << r.err;
  // The cut name ends in an ellipsis, and the closing quote and the line end still follow it. The
  // shortening therefore applies to the name inside the message, not to the finished line.
  EXPECT_NE(r.err.find("\u2026\"\n"), std::string::npos) << r.err;
  EXPECT_LT(r.err.size(), 600u) << r.err;
}

// DEST must be an installed copy of this app: the helper never swaps a
// new app into any other folder, whatever its copy and place.
TEST_F(HelperTest, InstallRefusesADestinationThatIsNotThisApp) {
  const KeyPair other = NewKeyPair();
  // The development helper lives in an unsigned bundle in a folder of its own. It has no key to
  // compare with, so its cases show that it accepts no destination but the app it sits in.
  TempDir dev;
  const std::string dev_app = dev.path() + "/Brevane.app";
  MakeAppBundle(dev_app, nullptr, "12");
  struct Case {
    const char* name;
    std::string helper;  // the app whose helper runs
    std::function<void(const std::string& dest)> make;
    std::string err;
  };
  const Case cases[] = {
      {"a folder of documents", app_,
       [](auto& d) { PutFile(d + "/letter.txt", "dear"); },
       " is not an installed Brevane app: open "},
      {"another app signed by the same key", app_,
       [&](auto& d) {
         // Info.plist is replaced before signing, so the signature is valid and comes from the
         // right key. The identifier in the file is then the only ground for refusal.
         MakeAppBundle(d, nullptr, "12");
         PutFile(d + "/Contents/Info.plist",
                 codesig::testing::InfoPlist("org.other", "1.12", "12"));
         ASSERT_TRUE(codesig::SignBundle(d, key_));
       },
       " is not an installed Brevane app: its Info.plist names "
       "\"org.other\", not app.brevane"},
      {"a Brevane signed by another key", app_,
       [&](auto& d) { MakeAppBundle(d, &other, "12"); },
       " is not an installed Brevane app: signed by another key (team " +
           codesig::TeamOf(other.Public) + ")"},
      {"development helper, a folder of documents", dev_app,
       [](auto& d) { PutFile(d + "/letter.txt", "dear"); },
       " is not an installed Brevane app: open "},
      {"development helper, another build of the app", dev_app,
       [](auto& d) { MakeAppBundle(d, nullptr, "11"); },
       " is not an installed Brevane app: it is not the app that holds this "
       "updater"},
  };
  for (const Case& c : cases) {
    TempDir place;
    // The path is clean and the staged copy bears the fixed name beside it, so the place rules are
    // met and the refusal has to come from what the destination holds.
    const std::string dest = place.path() + "/Documents";
    const std::string staged = place.path() + "/.Brevane.app.new";
    c.make(dest);
    // Picks a file that every destination of its kind has, to prove later that nothing was
    // swapped. The staged copy is build 13 and has no letter, so a swap would change or remove
    // this text.
    const std::string kept = fs::exists(dest + "/letter.txt")
                                 ? dest + "/letter.txt"
                                 : dest + "/Contents/Info.plist";
    const std::string kept_text = ReadText(kept);
    // The copy suits the helper that runs: signed with the app's key for the signed one, unsigned
    // for the development one. The copy can't be the reason for the refusal.
    MakeAppBundle(staged, c.helper == app_ ? &key_ : nullptr, "13");
    // Linux process ids never exceed 4194304, so 99999999 names no process and there is no app to
    // wait for.
    const auto r =
        RunHelper(c.helper, {"--no-relaunch", "99999999", dest, staged});
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_NE(r.err.find(dest + c.err), std::string::npos)
        << c.name << ": " << r.err;
    EXPECT_EQ(ReadText(kept), kept_text) << c.name;
    EXPECT_FALSE(fs::exists(staged)) << c.name;
    // The place check before any download already says so.
    fs::create_directory(staged);
    const auto early = RunHelper(c.helper, {"--check-place", dest, staged});
    EXPECT_EQ(early.code, 1) << c.name;
    EXPECT_NE(early.err.find(dest + c.err), std::string::npos)
        << c.name << ": " << early.err;
  }
}

// An empty folder is enough here, while --check refuses the same placeholder as not signed. This
// form judges the place and the installed app, not the content of the new copy.
TEST_F(HelperTest, CheckPlaceAcceptsThePlaceBeforeAnyDownload) {
  fs::create_directory(staged_);
  auto r = RunHelper(app_, {"--check-place", app_, staged_});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
  // The name is compared before the disk is looked at, so /other needn't exist for this message to
  // appear.
  r = RunHelper(app_, {"--check-place", app_, dir_.path() + "/other"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "brevane-updater: new copy must be " + staged_ + ", not " +
                       dir_.path() + "/other\n");
}

TEST_F(HelperTest, DevelopmentHelperChecksThePlaceOnly) {
  TempDir dev;
  const std::string app = dev.path() + "/Brevane.app";
  MakeAppBundle(app, nullptr);
  fs::create_directory(dev.path() + "/.Brevane.app.new");
  // The same empty folder is refused when a signed helper checks it. A helper without a team has
  // no requirement to hold the copy to, so only the place counts.
  const auto r =
      RunHelper(app, {"--check", app, dev.path() + "/.Brevane.app.new"});
  EXPECT_EQ(r.code, 0) << r.err;
}

// The fixture has already signed the app, so the added file breaks the helper's own bundle. The
// staged copy is good, which shows that the helper stops at its own signature instead of accepting
// copies without a requirement.
TEST_F(HelperTest, HelperOfAChangedBundleRefusesEverything) {
  PutFile(app_ + "/Contents/Resources/added", "x");
  MakeAppBundle(staged_, &key_, "13");
  const auto r = RunHelper(app_, {"--check", app_, staged_});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "brevane-updater: can't read this updater's own signature: extra "
            "entry \"Contents/Resources/added\"\n");
}

// Exit status 2 comes only from reading the arguments. The cases are a missing path, process id 1
// with otherwise complete arguments, and no arguments at all.
TEST_F(HelperTest, UsageErrorsExitTwo) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {"--check", app_}, {"1", app_, staged_}, {}}) {
    EXPECT_EQ(RunHelper(app_, args).code, 2);
  }
}

// The whole install: the app quits a second after the helper starts; the
// new copy takes its place, the old one goes, the download marks come off
// and the new app is reopened with the helper's environment.
TEST_F(HelperTest, InstallSwapsAfterTheAppQuitsAndReopens) {
  MakeAppBundle(staged_, &key_, "13");
  // Some file systems don't take user attributes. The result is kept so that the checks on the
  // marks run only where this one could be set.
  const bool marks = ::lsetxattr((staged_ + "/Contents/Info.plist").c_str(),
                                 "user.xdg.origin.url", "https://x", 9, 0) == 0;
  ::lsetxattr(staged_.c_str(), "user.xdg.referrer.url", "https://y", 9, 0);
  const pid_t app = ::fork();
  if (app == 0) {
    ::usleep(1000000);
    ::_exit(0);
  }
  // A child that has ended keeps its process id until its parent waits for it. The thread does
  // that while RunHelper blocks this one; without it the helper could go on seeing the app as
  // running.
  std::thread reaper([app] { ::waitpid(app, nullptr, 0); });
  const std::string mark = dir_.path() + "/reopened";
  // The helper gets a full copy of this environment plus two variables. The mark file can hold the
  // expected text only if the reopened app received both of them through the helper.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back("BREVANE_MARK=" + mark);
  env.push_back("BREVANE_MARK_TEXT=hello from the new app");
  const auto r = RunHelper(app_, {std::to_string(app), app_, staged_}, env);
  reaper.join();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(Build(app_).find("<string>13</string>"), std::string::npos);
  // symlink_status looks at the name itself, so even a dangling link left there would fail the
  // test. A plain exists would follow the link and report nothing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(staged_)));
  if (marks) {
    char buf[16];
    // The value set was 9 bytes and the buffer holds 16, so a negative result can't mean that the
    // buffer was too small.
    EXPECT_LT(::lgetxattr((app_ + "/Contents/Info.plist").c_str(),
                          "user.xdg.origin.url", buf, sizeof buf),
              0);
    EXPECT_LT(
        ::lgetxattr(app_.c_str(), "user.xdg.referrer.url", buf, sizeof buf), 0);
  }
  // The reopened app's shell creates the mark before it writes it.
  EXPECT_TRUE(Eventually([&] {
    return ReadText(mark) == "hello from the new app";
  })) << ReadText(mark);
}

TEST_F(HelperTest, InstallWithoutReopening) {
  MakeAppBundle(staged_, &key_, "13");
  const std::string mark = dir_.path() + "/reopened";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back("BREVANE_MARK=" + mark);
  const auto r =
      RunHelper(app_, {"--no-relaunch", "99999999", app_, staged_}, env);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Build(app_).find("<string>13</string>"), std::string::npos);
  ::usleep(200000);
  // The helper doesn't wait for an app it starts, so the pause before this gives a wrongly
  // reopened one time to leave its mark.
  EXPECT_FALSE(fs::exists(mark));
}

TEST_F(HelperTest, RefusedInstallLeavesTheAppAndRemovesOnlyTheStagedName) {
  const KeyPair other = NewKeyPair();
  MakeAppBundle(staged_, &other, "13");
  auto r = RunHelper(app_, {"--no-relaunch", "99999999", app_, staged_});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(Build(app_).find("<string>12</string>"), std::string::npos);
  EXPECT_FALSE(fs::exists(staged_));

  // Another name is never touched.
  const std::string elsewhere = dir_.path() + "/Other.app";
  MakeAppBundle(elsewhere, &other, "13");
  // This copy is refused for its name. The clean-up compares the same name before it removes
  // anything, so a mistyped path can't cost the user another folder.
  r = RunHelper(app_, {"--no-relaunch", "99999999", app_, elsewhere});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(fs::exists(elsewhere + "/Contents/Info.plist"));
}

TEST_F(HelperTest, AFailedReopeningIsAFailureAfterTheSwap) {
  // The mode is set before signing and is part of what is signed, so the copy passes its checks
  // and is swapped in. Only starting the program fails, and the new build stays in place: there is
  // no way back to build 12 at that stage.
  MakeAppBundle(staged_, &key_, "13", 0644);  // the app cannot be run
  const auto r = RunHelper(app_, {"99999999", app_, staged_});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("permission denied"), std::string::npos) << r.err;
  EXPECT_NE(Build(app_).find("<string>13</string>"), std::string::npos);
  EXPECT_FALSE(fs::exists(staged_));
}

// The states of an install that real processes cannot reach on demand.
// A development helper outside any bundle.
Probes DevelopmentProbes() {
  Probes p;
  // An empty team marks the helper as unsigned, which lets the bare folders of the next tests get
  // past the copy check. waitExit stays unset here, so each test must supply its own before
  // calling Install.
  p.ownTeam = [] { return std::string(); };
  p.runningApp = []() -> Result<std::string> {
    return Fail("not inside an app's Contents/Helpers");
  };
  return p;
}

TEST(Install, AnAppThatDoesNotQuitCancelsTheUpdate) {
  TempDir dir;
  const std::string app = dir.path() + "/Brevane.app";
  const std::string staged = dir.path() + "/.Brevane.app.new";
  codesig::testing::MakeBundle(app);
  fs::create_directories(staged + "/Contents");
  Probes p = DevelopmentProbes();
  std::chrono::milliseconds asked{};
  // Stands in for an app that is still running when the limit is reached, without spending the
  // minute. It records the limit it was given: 60 seconds arrive as 60000 milliseconds.
  p.waitExit = [&](int, std::chrono::milliseconds limit) {
    asked = limit;
    return false;
  };
  auto s = Install(4242, app, staged, p, [](const Error&) {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(),
            "Brevane (pid 4242) did not quit; update cancelled");
  EXPECT_EQ(asked, std::chrono::milliseconds(60000));
  EXPECT_TRUE(fs::exists(app));
  // Giving up on the wait also removes the staged copy, as any other failure does.
  EXPECT_FALSE(fs::exists(staged));
}

TEST(Install, ThePlaceIsCheckedAgainAfterTheWait) {
  TempDir dir;
  const std::string app = dir.path() + "/Brevane.app";
  const std::string staged = dir.path() + "/.Brevane.app.new";
  codesig::testing::MakeBundle(app);
  fs::create_directories(staged);
  Probes p = DevelopmentProbes();
  p.waitExit = [&](int, std::chrono::milliseconds) {
    // While the helper waited, the copy was replaced by a link.
    fs::remove(staged);
    // The link leads to a real folder on the same volume, so a check that followed links would
    // accept it. Looking at the link itself is what refuses it.
    fs::create_symlink(app, staged);
    return true;
  };
  auto s = Install(4242, app, staged, p, [](const Error&) {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(),
            staged + " is not a folder (symlinks are refused)");
  // Cleaning up the staged name must remove the link and not what it points to, which is the
  // installed app.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(app)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(staged)));
}

// A file of the staged copy replaced after the last check read it is not
// what gets installed: the app that goes in is the copy made from the very
// bytes that were verified.
TEST(Install, WhatIsInstalledIsWhatWasVerified) {
  TempDir dir;
  const std::string app = dir.path() + "/Brevane.app";
  const std::string staged = dir.path() + "/.Brevane.app.new";
  const KeyPair key = NewKeyPair();
  MakeAppBundle(app, &key, "12");
  MakeAppBundle(staged, &key, "13");
  const std::string program = "/Contents/MacOS/Brevane";
  const std::string signed_program = ReadText(staged + program);
  const std::string requirement = codesig::RequirementOf(key.Public);
  // Starts from the real probes and replaces those that depend on the running process and its
  // bundle. verifyCopy remains real underneath, so actual signatures and files are checked.
  Probes p = Probes::Real();
  p.ownTeam = [&] { return codesig::TeamOf(key.Public); };
  p.runningApp = [&] { return app; };
  p.appRequirement = [&](const std::string&) { return requirement; };
  p.waitExit = [](int, std::chrono::milliseconds) { return true; };
  int checks = 0;
  // The real function is copied out before the probe is replaced. A wrapper that called
  // p.verifyCopy would call itself without end.
  const auto check = p.verifyCopy;
  p.verifyCopy = [&](const std::string& copy, const std::string& req,
                     const std::string& into) {
    auto s = check(copy, req, into);
    // The first check runs before the wait and the second copies the files into the verified
    // folder. Changing the staged program once the second has returned hits the moment between
    // verifying and swapping.
    if (++checks == 2) {
      // The last check is done; the program is swapped for another file.
      PutFile(staged + program + ".evil", "#!/bin/sh\necho evil\n", 0755);
      fs::rename(staged + program + ".evil", staged + program);
    }
    return s;
  };
  auto s = Install(4242, app, staged, p, [](const Error&) {});
  ASSERT_TRUE(s) << s.error().message();
  // Without exactly two checks the replacement above would not have happened at the intended
  // moment, and the comparison below would prove nothing.
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(ReadText(app + program), signed_program);
  // Verifies the whole installed bundle, not just the program, so a copy that lost or altered any
  // other listed file would fail too.
  auto installed = codesig::VerifyBundle(app);
  ASSERT_TRUE(installed) << installed.error().message();
  EXPECT_EQ(installed->manifest.build, "13");
  EXPECT_FALSE(fs::exists(staged));
  EXPECT_FALSE(fs::exists(dir.path() + "/.Brevane.app.verified"));
}

TEST(Swap, ExchangesRemovesTheOldCopyAndClearsMarks) {
  TempDir dir;
  const std::string app = dir.path() + "/Brevane.app";
  const std::string staged = dir.path() + "/.Brevane.app.new";
  PutFile(app + "/old", "old");
  PutFile(staged + "/b/new", "new");
  PutFile(staged + "/a", "a");
  fs::create_symlink("a", staged + "/link");
  // Marks go on the top folder, a file in it and a file one level down, so clearing has to reach
  // the whole tree.
  for (const std::string& p : {staged, staged + "/a", staged + "/b/new"}) {
    ::lsetxattr(p.c_str(), "user.xdg.origin.url", "u", 1, 0);
  }
  std::vector<std::string> warnings;
  ASSERT_TRUE(Swap(app, staged,
                   [&](const Error& e) { warnings.push_back(e.message()); }));
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(ReadText(app + "/b/new"), "new");
  EXPECT_FALSE(fs::exists(staged));
  char buf[4];
  for (const std::string& p : {app, app + "/a", app + "/b/new"}) {
    EXPECT_LT(::lgetxattr(p.c_str(), "user.xdg.origin.url", buf, sizeof buf), 0)
        << p;
  }

  // A missing new copy makes the exchange itself fail, and the error names both paths.
  auto s = Swap(app, dir.path() + "/missing", [](const Error&) {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "swap " + dir.path() + "/missing and " + app +
                                     ": no such file or directory");
}

// An old copy that cannot be removed is only a warning: the new app is in
// place and the run goes on.
TEST(Swap, AnOldCopyThatStaysIsAWarning) {
  TempDir dir;
  const std::string app = dir.path() + "/Brevane.app";
  const std::string staged = dir.path() + "/.Brevane.app.new";
  PutFile(app + "/locked/old", "old");
  PutFile(staged + "/new", "new");
  // Root removes files from folders it may not write to; an immutable
  // file stops even root.
  const std::string locked = app + "/locked/old";
  int flags = FS_IMMUTABLE_FL;
  // The descriptor stays tied to the file while the swap moves it to another path, so the flag can
  // be cleared through it afterwards.
  const int fd = ::open(locked.c_str(), O_RDONLY);
  const bool immutable =
      ::geteuid() == 0 && fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  // Removing a file needs write permission on its folder, not on the file. For an ordinary user a
  // read-only folder is therefore enough to keep the old copy from going.
  if (!immutable) ::chmod((app + "/locked").c_str(), 0500);
  std::vector<std::string> warnings;
  ASSERT_TRUE(Swap(app, staged,
                   [&](const Error& e) { warnings.push_back(e.message()); }));
  EXPECT_EQ(ReadText(app + "/new"), "new");
  ASSERT_EQ(warnings.size(), 1u);
  // The old copy took the staged name in the swap, so the warning gives the path under staged,
  // although the file was created under app.
  EXPECT_TRUE(warnings[0].starts_with("remove " + staged + "/locked/old: "))
      << warnings[0];
  EXPECT_TRUE(fs::exists(staged + "/locked/old"));
  flags = 0;
  // The flag has to come off before the descriptor is closed, or the temporary folder could not be
  // removed at the end of the test.
  if (immutable) ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  if (fd >= 0) ::close(fd);
  ::chmod((staged + "/locked").c_str(), 0700);
}

}  // namespace
}  // namespace brevane::updater
