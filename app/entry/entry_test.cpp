/*
 * Checks how the app's command line is decided, from two sides. Some tests start the built program
 * as a child process with no display in its environment and compare its standard output, standard
 * error and exit status with exact text. Others call Dispatch in this process, with small lambdas
 * as modes that record what they are handed or fail on purpose, and temporary files as the two
 * streams. The tests that copy the bundle climb three folders up from BREVANE_APP, so they need it
 * to lie at Contents/MacOS inside the bundle.
 */
#include "app/entry/entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/entry/test_support.h"
#include "app/entry/usage_text.h"
#include "codesig/bundle_sign.h"
#include "codesig/team.h"
#include "files/temp_dir_for_test.h"
#include "proc/runner.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;

// The code stays -1 when the process could not be run at all, a value no exit status can take, so
// a failed start can't pass for an expected result.
struct Outcome {
  std::string out, err;
  int code = -1;
};

// The built app with the arguments, without a display, in dir (none: this
// process's working folder).
Outcome RunApp(const std::string& app, const std::vector<std::string>& args,
               const std::string& dir = "") {
  proc::RunSpec spec;
  spec.dir = dir;
  spec.argv = {app};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = testing::EnvWithout({"DISPLAY", "WAYLAND_DISPLAY"}, {});
  // A mode that wrongly starts the interactive app would otherwise wait for ever; the limit turns
  // that into a failed case.
  spec.limit = std::chrono::seconds(60);
  Result<proc::RunResult> r = proc::Run(spec);
  if (!r) return {"", r.error().message(), -1};
  // A death by signal is folded into the same number in the shell's manner: an abort, signal 6,
  // gives 134, which none of the expected statuses here equals.
  return {r->out, r->err, r->exited ? r->code : 128 + r->signal};
}

// The text constant carries no newline at its end, so the one the program prints after it is added
// here.
std::string Usage() { return std::string(kUsageText) + "\n"; }

TEST(EntryTest, UsageTextIsEightyTwoLines) {
  // 81 newlines separate 82 lines, because the last line has none of its own.
  EXPECT_EQ(std::count(kUsageText.begin(), kUsageText.end(), '\n'), 81);
  EXPECT_EQ(UsageFirstLine(), "usage: Brevane [--root DIR]");
}

// The built executable: every outcome the dispatch decides itself.
TEST(EntryTest, DispatchOfTheBuiltApp) {
  const std::string unknown_tail =
      "\nusage: Brevane [--root DIR]\n(Brevane --help lists every option)\n";
  // The rows pin down precedence as well as wording. Help wins wherever it stands, even after an
  // unknown option or in the place of a value. A single-dash word such as -x is passed over, so
  // "-x --Root" reports --Root. An option that follows is not taken as a value, so "--snapshot
  // --width 800" still lacks its argument. "--trace-reload R --iconset" reports the icon set, so
  // the order of the arguments does not settle which mode is tested first. A missing value is
  // reported on standard output and an unknown option on standard error, both with status 2.
  const struct {
    std::vector<std::string> args;
    std::string out, err;
    int code;
  } cases[] = {
      {{"--help"}, Usage(), "", 0},
      {{"-h"}, Usage(), "", 0},
      {{"--help", "--bogus"}, Usage(), "", 0},
      {{"--bogus", "--help"}, Usage(), "", 0},
      {{"--snapshot", "-h"}, Usage(), "", 0},
      {{"--bogus"}, "", "Brevane: unknown option --bogus" + unknown_tail, 2},
      {{"--"}, "", "Brevane: unknown option --" + unknown_tail, 2},
      {{"-x", "--Root"},
       "",
       "Brevane: unknown option --Root" + unknown_tail,
       2},
      {{"--root=/tmp"},
       "",
       "Brevane: unknown option --root=/tmp" + unknown_tail,
       2},
      {{"--snapshot"}, "snapshot: FAIL, --snapshot needs an argument\n", "", 2},
      {{"--snapshot", "--width", "800"},
       "snapshot: FAIL, --snapshot needs an argument\n",
       "",
       2},
      {{"--history-frames", "ROOT"},
       "history-frames: FAIL, --history-frames needs 2 arguments\n",
       "",
       2},
      {{"--trace-reload", "R", "--iconset"},
       "iconset: FAIL, --iconset needs an argument\n",
       "",
       2},
      {{"--snapshot", "out.png", "--appearance", "blue"},
       "",
       "Brevane: --appearance takes dark or light\n",
       2},
      {{"--snapshot", "out.png", "--appearance"},
       "",
       "Brevane: --appearance takes dark or light\n",
       2},
      {{"--iconset", "DIR", "--now", "yesterday"},
       "",
       "Brevane: --now takes an ISO 8601 time, such as "
       "2026-10-09T09:41:00Z\n",
       2},
      {{"--update-now", "--appearance", "blue"},
       "",
       "Brevane: This is a development build of Brevane, which doesn't "
       "update itself. Install a release from https://brevane.app/releases/, "
       "or set BREVANE_DEV_REAL=1 to update this build on purpose.\n",
       1},
      {{"--verify-update", "APP", "--privacy-identity"},
       "verify-update: FAIL, APP has no bundle id, version and numeric build "
       "to check against; pass --entry\n",
       "",
       2},
      {{"--iconset", "/proc/brevane-none/DIR"},
       "",
       "brevane: create /proc/brevane-none/DIR: no such file or directory\n",
       1},
      // The off-screen runs, in a folder without the default fixture.
      {{"--snapshot", "o.png", "--appearance", "light", "--now",
        "2026-01-02T03:04:05Z"},
       "",
       "brevane: cannot read app/Fixtures/tree.json: No such file or "
       "directory\n",
       1},
      {{"--measure-strip", "--fixture", "none.json"},
       "",
       "brevane: cannot read none.json: No such file or directory\n",
       1},
      // The traces are built (their runs are app/trace's tests): a trace
      // without its value stops here.
      {{"--trace-first-scan", "--root"},
       "trace-first-scan: FAIL, --trace-first-scan needs an argument\n",
       "",
       2},
  };
  files::testing::TempDir tmp;
  for (const auto& c : cases) {
    const Outcome got = RunApp(BREVANE_APP, c.args, tmp.path());
    std::string shown;
    // Joins the arguments into one string, so that a failure says which row of the table it
    // belongs to.
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(got.out, c.out) << shown;
    EXPECT_EQ(got.err, c.err) << shown;
    EXPECT_EQ(got.code, c.code) << shown;
  }
}

// The identity is the running file's, so a copy of the bundle somewhere
// else (a path with a space) names its own file, not the original's.
TEST(EntryTest, PrivacyIdentityOfACopiedBundle) {
  files::testing::TempDir tmp;
  // Three steps up from Contents/MacOS/Brevane lead past the file, MacOS and Contents to the
  // bundle folder itself.
  const fs::path original =
      fs::path(BREVANE_APP).parent_path().parent_path().parent_path();
  const fs::path copy = fs::path(tmp.path()) / "My Apps" / "Brevane.app";
  fs::create_directories(copy.parent_path());
  // The copy must be recursive: the entry starts Brevane-app from its own folder, so the run with
  // --snapshot below needs that program to have moved along.
  fs::copy(original, copy, fs::copy_options::recursive);
  for (const fs::path& app :
       {fs::path(BREVANE_APP), copy / "Contents/MacOS/Brevane"}) {
    struct stat st {};
    // The expected identity is read from the very file about to be run. The copy is a new file
    // with its own inode, so an answer that named the original would fail on the second pass.
    ASSERT_EQ(::stat(app.c_str(), &st), 0);
    const Outcome got = RunApp(app.string(), {"--privacy-identity"});
    EXPECT_EQ(got.out, "inode:" + std::to_string(st.st_ino) + "\n") << app;
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(RunApp(app.string(), {"--help"}).out, Usage()) << app;
    // A run the Qt program decides: found beside the entry, in its new place.
    const Outcome qt =
        RunApp(app.string(), {"--snapshot", "o.png", "--fixture", "none.json"},
               tmp.path());
    EXPECT_EQ(qt.err,
              "brevane: cannot read none.json: No such file or "
              "directory\n")
        << app;
    // Status 1 together with the fixture message shows that the Qt program was reached; had the
    // entry been unable to start it, the status would also be 1 but the text would differ.
    EXPECT_EQ(qt.code, 1) << app;
  }
}

// A signed copy is known by its signer's team, which an update signed by
// the same key keeps; a signed copy changed since is not trusted with it.
TEST(EntryTest, PrivacyIdentityOfASignedBundle) {
  files::testing::TempDir tmp;
  const fs::path original =
      fs::path(BREVANE_APP).parent_path().parent_path().parent_path();
  const fs::path copy = fs::path(tmp.path()) / "Brevane.app";
  fs::copy(original, copy, fs::copy_options::recursive);
  const auto key = codesig::NewKeyPair();
  // Signs the copy, never the built bundle, which the other tests go on using unsigned.
  ASSERT_TRUE(codesig::SignBundle(copy.string(), key));
  const std::string app = (copy / "Contents/MacOS/Brevane").string();
  EXPECT_EQ(RunApp(app, {"--privacy-identity"}).out,
            "team:" + codesig::TeamOf(key.Public) + "\n");
  // An empty file added after signing is enough: the bundle no longer matches what was signed, so
  // the identity falls back from the team to the inode.
  std::FILE* extra = std::fopen((copy / "Contents/extra").c_str(), "w");
  ASSERT_NE(extra, nullptr);
  std::fclose(extra);
  EXPECT_TRUE(RunApp(app, {"--privacy-identity"}).out.starts_with("inode:"));
}

// In-process: the values each mode is given, and what is left for the app.
struct Captured {
  // Both streams are unnamed temporary files that vanish when closed, so each case gets a fresh
  // pair by declaring a new Captured inside its loop.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ~Captured() {
    std::fclose(out);
    std::fclose(err);
  }
  // Rewinding comes first for two reasons: the position stands at the end after writing, and C
  // requires a repositioning call between writing to a stream and reading from it.
  static std::string Read(std::FILE* f) {
    std::rewind(f);
    std::string s;
    char buf[256];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) s.append(buf, n);
    return s;
  }
};

TEST(EntryTest, ModesGetTheirValues) {
  // The lambdas write here by reference and the loop clears it before each case, so an empty
  // string afterwards proves that no mode ran.
  std::string seen;
  OneShotModes modes;
  modes.traceDisk = [&](const std::string& root) {
    seen = "disk " + root;
    // Unusual statuses such as 7 and 3 show that Dispatch hands back the mode's own result and not
    // a plain success or failure.
    return 7;
  };
  modes.historyFrames = [&](const std::string& r, const std::string& d,
                            double w) {
    seen = "frames " + r + " " + d + " " + std::to_string(static_cast<int>(w));
    return 0;
  };
  modes.reload = [&](const std::string& root,
                     const std::vector<std::string>& focus) {
    seen = "reload " + root;
    // The brackets make the borders of the pieces visible; an empty piece would show up as "[]".
    for (const auto& f : focus) seen += " [" + f + "]";
    return 3;
  };
  modes.history = [&](const std::string& root) {
    seen = "history " + root;
    return 0;
  };
  ::setenv("HOME", "/home/me", 1);
  // With HOME set above, a disk trace without a root, or with --root but no value, gets /home/me.
  // The frame width is 1000 unless given, and "wide" ends with status 2 before the mode is called.
  // The focus path "/Users//me/" arrives as the two pieces Users and me, its empty parts dropped.
  // When two modes are named, one alone runs.
  const struct {
    Args args;
    std::string seen;
    int code;
  } cases[] = {
      {{"app", "--trace-disk"}, "disk /home/me", 7},
      {{"app", "--trace-disk", "--root", "/tmp"}, "disk /tmp", 7},
      {{"app", "--trace-disk", "--root"}, "disk /home/me", 7},
      {{"app", "--history-frames", "R", "D"}, "frames R D 1000", 0},
      // The off-screen checks refuse a width that is no number.
      {{"app", "--history-frames", "R", "D", "--width", "wide"}, "", 2},
      {{"app", "--history-frames", "R", "D", "--width", "800"},
       "frames R D 800",
       0},
      {{"app", "--trace-reload", "R", "--focus", "/Users//me/"},
       "reload R [Users] [me]",
       3},
      {{"app", "--trace-reload", "R"}, "reload R", 3},
      {{"app", "--trace-history", "R", "--trace-reload", "S"}, "history R", 0},
  };
  for (const auto& c : cases) {
    Captured io;
    seen.clear();
    EXPECT_EQ(Dispatch(c.args, modes, io.out, io.err), c.code) << c.seen;
    EXPECT_EQ(seen, c.seen);
  }
}

TEST(EntryTest, FailingModesSayBrevaneInLowerCase) {
  OneShotModes modes;
  // Covers both kinds of mode that return a Status instead of a number: Dispatch has to turn the
  // error into a line on standard error and status 1 itself.
  modes.iconSet = [](const std::string&) -> Status {
    return Fail("cannot write /nope");
  };
  modes.offscreen = [](const Args&) -> Status { return Fail("bad fixture"); };
  for (const auto& [args, err] :
       {std::pair<Args, std::string>{{"app", "--iconset", "/nope"},
                                     "brevane: cannot write /nope\n"},
        {{"app", "--snapshot", "o.png"}, "brevane: bad fixture\n"}}) {
    Captured io;
    EXPECT_EQ(Dispatch(args, modes, io.out, io.err), 1);
    EXPECT_EQ(Captured::Read(io.err), err);
  }
}

TEST(EntryTest, WithoutADisplayTheAppSaysSoInOneLine) {
  // Both programs are run, the entry and the Qt program beside it, whose path is formed by joining
  // the two string literals. The line must be the same whichever one was started.
  for (const char* app : {BREVANE_APP, BREVANE_APP "-app"}) {
    proc::RunSpec spec;
    spec.argv = {app, "--root", "/usr"};
    // QT_QPA_PLATFORM is removed too, because a value such as offscreen would let Qt start without
    // a display and the message would not appear.
    spec.env = testing::EnvWithout(
        {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"},
        {});
    spec.limit = std::chrono::seconds(60);
    Result<proc::RunResult> r = proc::Run(spec);
    ASSERT_TRUE(r) << r.error().message();
    // Qt aborts by itself when it finds no platform to run on, so ending by a normal exit shows
    // that the check came before Qt's own.
    EXPECT_TRUE(r->exited) << app << " ended by signal " << r->signal;
    EXPECT_EQ(r->code, 1) << app;
    EXPECT_EQ(r->err, "Brevane: no display: DISPLAY is not set\n") << app;
    EXPECT_EQ(r->out, "") << app;
  }
}

// The entry answers its own options before the toolkit starts: the dynamic
// loader's own report says no Qt library was loaded to print the usage.
TEST(EntryTest, AnsweringHelpLoadsNoQt) {
  proc::RunSpec spec;
  spec.argv = {BREVANE_APP, "--help"};
  // LD_DEBUG=libs makes the glibc loader report on standard error the libraries it searches for
  // and initialises. That is why this test does not expect standard error to be empty.
  spec.env = testing::EnvWithout({"LD_DEBUG", "LD_PRELOAD"}, {"LD_DEBUG=libs"});
  spec.limit = std::chrono::seconds(60);
  Result<proc::RunResult> r = proc::Run(spec);
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_TRUE(r->exited) << "ended by signal " << r->signal;
  EXPECT_EQ(r->code, 0);
  // Guards the check that follows: without a loader report, the absence of libQt6 would prove
  // nothing.
  ASSERT_NE(r->err.find("calling init"), std::string::npos)
      << "no loader report:\n"
      << r->err;
  EXPECT_EQ(r->err.find("libQt6"), std::string::npos) << r->err;
}

TEST(EntryTest, WhatIsLeftStartsTheApp) {
  // None of these is a one-shot mode or an unknown double-dash option. A bad --appearance value is
  // not refused here, since that check applies to off-screen runs alone.
  for (const Args& args :
       {Args{"app"}, Args{"app", "-x"}, Args{"app", "--root", "/Volumes/Data"},
        Args{"app", "--appearance", "blue"}}) {
    Captured io;
    // Modes left empty suffice, because choosing one would return a status and write a message,
    // and both are ruled out here.
    EXPECT_EQ(Dispatch(args, OneShotModes{}, io.out, io.err), std::nullopt);
    EXPECT_EQ(Captured::Read(io.err), "");
  }
}

}  // namespace
}  // namespace brevane::ui
