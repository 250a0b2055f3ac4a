/*
 * Runs the code that finds and starts a bundle's command-line engine against throwaway bundles,
 * whose engine is the real binary or a short shell script. Home gives each test a temporary tree
 * and variables that point into it, MakeBundle fills a bundle, and EnvOf turns the variables into
 * the lookup handed to the code under test. The tests then judge the returned RunOutcome and what
 * is left in the tree, such as a link, a log, a marker file or a desktop entry. Work that runs on
 * a thread or in a child is waited for before its files are read.
 */
#include "app/shell/cli_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QMessageBox>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "app/bundle/build_kind.h"
#include "app/entry/test_support.h"
#include "app/shell/desktop_entry.h"
#include "files/temp_dir_for_test.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using files::testing::ReadText;
using files::testing::TempDir;
using files::testing::WriteText;
using Vars = std::map<std::string, std::string>;

using testing::EnvOf;

// The release mark is a key that is either there or absent; a development bundle has no such key
// rather than one set to false.
std::string Plist(bool release) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<plist version=\"1.0\"><dict>"
             "<key>CFBundleIdentifier</key><string>app.brevane.Brevane</"
             "string>") +
         (release ? "<key>BrevaneRelease</key><true/>" : "") +
         "</dict></plist>\n";
}

// A bundle under a folder with a space in its name, holding the given
// engine (the real one unless a script is given) and a property list.
Bundle MakeBundle(const std::string& dir, bool release,
                  const std::string& script = "") {
  // The layout is fixed below dir, and copy_file refuses an existing target, so a second
  // real-engine bundle needs a dir of its own.
  const fs::path root = fs::path(dir) / "My Apps" / "Brevane.app";
  fs::create_directories(root / "Contents/MacOS");
  fs::create_directories(root / "Contents/Helpers");
  const fs::path helper = root / "Contents/Helpers/brevane";
  if (script.empty()) {
    fs::copy_file(BREVANE_BINARY, helper);
  } else {
    WriteText(helper.string(), script);
    // A file written as text has no execute bit, and without one the script would not count as a
    // helper. The real engine needs no such step, since copy_file carries its mode over.
    fs::permissions(helper, fs::perms::owner_all);
  }
  WriteText((root / "Contents/Info.plist").string(), Plist(release));
  // Contents/MacOS/Brevane is only named here and no such file is created; the bundle is worked
  // out from the path.
  return Bundle::of((root / "Contents/MacOS/Brevane").string());
}

// Only the home folder is made in advance. The store and data folders are left to the code under
// test, so a test that needs one beforehand must create it. XDG_DATA_HOME is absolute, which makes
// the desktop entry land under data rather than under home.
struct Home {
  Home() { fs::create_directories(dir.path() + "/home"); }
  TempDir dir;
  Vars vars() const {
    return {{"HOME", dir.path() + "/home"},
            {"BREVANE_HOME", dir.path() + "/store"},
            {"XDG_DATA_HOME", dir.path() + "/data"},
            {"PATH", "/usr/bin:/bin"}};
  }
};

// Walks the conditions that decide whether a helper is offered. BREVANE_NO_INSTALL counts as soon
// as it is set, even to an empty value, while BREVANE_DEV_REAL lifts the development refusal for
// "1" but not for "yes". Outside a bundle even "1" does not help, because there is no engine to
// find.
TEST(CLIInstallerTest, WhenThereIsAHelper) {
  Home home;
  const Bundle release = MakeBundle(home.dir.path(), true);
  TempDir devDir;
  const Bundle dev = MakeBundle(devDir.path(), false);
  const Bundle loose = Bundle::of(home.dir.path() + "/build/Brevane");
  Vars base = home.vars();
  // Each call starts from a fresh copy of base, so variables added for one case do not reach the
  // next; an extra with a name already in base replaces it.
  const auto with = [&](Vars extra) {
    Vars v = base;
    for (auto& [k, val] : extra) v[k] = val;
    return EnvOf(v);
  };
  const struct {
    const char* what;
    // A reference, so the bundles above must outlive the table.
    const Bundle& bundle;
    kit::EnvLookup env;
    bool has;
  } cases[] = {
      {"release", release, with({}), true},
      {"test scope", release, with({{"BREVANE_TEST_SCOPE", "t"}}), false},
      {"no install, empty", release, with({{"BREVANE_NO_INSTALL", ""}}), false},
      {"development", dev, with({}), false},
      {"development, real", dev, with({{"BREVANE_DEV_REAL", "1"}}), true},
      {"development, real not 1", dev, with({{"BREVANE_DEV_REAL", "yes"}}),
       false},
      {"outside a bundle", loose, with({{"BREVANE_DEV_REAL", "1"}}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CLIInstaller::helper(c.bundle, c.env).has_value(), c.has)
        << c.what;
  }
  // This comes after the table because it changes the shared release bundle: the mode becomes
  // read-only for the owner, and every earlier "release" case would fail with it.
  fs::permissions(*release.helper("brevane"), fs::perms::owner_read);
  EXPECT_EQ(CLIInstaller::helper(release, with({})), std::nullopt)
      << "not executable";
}

// The bundle's real engine links itself into ~/.local/bin and refreshes
// the agent's copy, its words going to the update log.
TEST(CLIInstallerTest, RealEngineInstallsAndRefreshes) {
  Home home;
  const Bundle bundle = MakeBundle(home.dir.path(), true);
  // The engine runs with this process's environment, as the app's would.
  for (const auto& [name, value] : home.vars()) {
    // PATH is left alone so this process and the engine it starts keep the real search path. The
    // other values overwrite any already set, which keeps the engine out of the real home.
    if (name != "PATH") ::setenv(name.c_str(), value.c_str(), 1);
  }
  const kit::EnvLookup env = kit::processEnv;
  const RunOutcome outcome = CLIInstaller::run({"install-cli"}, bundle, env);
  ASSERT_TRUE(outcome.ok) << outcome.output;
  EXPECT_TRUE(outcome.output.starts_with("Installed ")) << outcome.output;
  // The engine's final newline is trimmed before the text is handed on for display.
  EXPECT_FALSE(outcome.output.ends_with('\n'));
  EXPECT_TRUE(fs::is_symlink(home.dir.path() + "/home/.local/bin/brevane"));

  // The call returns after the refresh has ended, so the log can be read at once without polling.
  AgentRefresher::runAndWait(*bundle.helper("brevane"), env);
  const std::string log = ReadText(home.dir.path() + "/store/updater.log");
  EXPECT_NE(log.find("Agent copy is current"), std::string::npos) << log;
  struct stat st {};
  ASSERT_EQ(::stat((home.dir.path() + "/store/updater.log").c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Whatever sits where the log goes, the refresh runs, and nothing but a
// regular file of ours is written: not through a link, not into a FIFO.
TEST(CLIInstallerTest, RefreshRunsWhateverIsInTheLogsPlace) {
  const struct {
    const char* what;
    // Puts something at the log's path; dir is the root of the case's temporary tree, for anything
    // needed beside it.
    std::function<void(const std::string& log, const std::string& dir)> make;
  } cases[] = {
      {"a folder", [](const std::string& log,
                      const std::string&) { fs::create_directories(log); }},
      {"a link",
       [](const std::string& log, const std::string& dir) {
         // The target starts out empty, so a write that followed the link would show up as text in
         // it.
         WriteText(dir + "/elsewhere", "");
         fs::create_symlink(dir + "/elsewhere", log);
       }},
      {"a FIFO",
       [](const std::string& log, const std::string&) {
         // Nothing reads from this FIFO, so a plain blocking open for writing would hang the test.
         // A failed ASSERT leaves only this lambda, not the whole test.
         ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
       }},
  };
  for (const auto& c : cases) {
    Home home;
    const std::string marker = home.dir.path() + "/ran";
    // The script leaves two traces: its arguments go to the marker, which proves that it ran, and
    // "logged" goes to standard output, which is the text that must not end up in the link's
    // target.
    const Bundle bundle =
        MakeBundle(home.dir.path(), true,
                   "#!/bin/sh\necho \"$@\" > '" + marker + "'\necho logged\n");
    // The store must exist before make runs, since neither a link nor a FIFO can be created in a
    // missing folder.
    fs::create_directories(home.dir.path() + "/store");
    c.make(home.dir.path() + "/store/updater.log", home.dir.path());
    AgentRefresher::runAndWait(*bundle.helper("brevane"), EnvOf(home.vars()));
    EXPECT_EQ(ReadText(marker), "agent refresh\n") << c.what;
    // Only the link case creates this file, so the check is skipped for the other two.
    if (fs::exists(home.dir.path() + "/elsewhere")) {
      EXPECT_EQ(ReadText(home.dir.path() + "/elsewhere"), "") << c.what;
    }
  }
}

// Pins how an engine's streams and exit status become a RunOutcome. Exit status 3 makes ok false
// but keeps the text, with standard error in its place between the two lines of standard output.
// Output that is only white space is trimmed to nothing, and a lone byte 0xE9, which is not UTF-8,
// leaves the output empty while ok stays true. An engine whose interpreter is missing must still
// yield some message.
TEST(CLIInstallerTest, OutputOfFakeEngines) {
  const struct {
    const char* what;
    std::string script;
    bool ok;
    std::string output;  // "*" for any non-empty text
  } cases[] = {
      {"white space only", "#!/bin/sh\nprintf ' \\n\\t\\n'\n", true, ""},
      {"both streams in order",
       "#!/bin/sh\necho one\necho two >&2\necho three\nexit 3\n", false,
       "one\ntwo\nthree"},
      {"invalid UTF-8", "#!/bin/sh\nprintf 'caf\\351\\n'\n", true, ""},
      {"cannot start", "#!/nonexistent/interpreter\n", false, "*"},
      {"PATH", "#!/bin/sh\necho \"$PATH\"\n", true, "*"},
  };
  for (const auto& c : cases) {
    Home home;
    const Bundle bundle = MakeBundle(home.dir.path(), true, c.script);
    Vars vars = home.vars();
    // With PATH unset, the last case shows the fallback the engine gets: the home's .local/bin,
    // then /usr/bin and /bin. The scripts still start, as they name /bin/sh in full.
    vars.erase("PATH");
    const RunOutcome got =
        CLIInstaller::run({"install-cli"}, bundle, EnvOf(vars));
    EXPECT_EQ(got.ok, c.ok) << c.what;
    if (c.output == "*") {
      EXPECT_FALSE(got.output.empty()) << c.what;
    } else {
      EXPECT_EQ(got.output, c.output) << c.what;
    }
    // The string conversion makes this compare text; two char pointers would compare addresses.
    if (std::string(c.what) == "PATH") {
      EXPECT_EQ(got.output, home.dir.path() + "/home/.local/bin:/usr/bin:/bin");
    }
  }
}

// Without a helper to run, the menu's alert says why: a test run, a
// development build (even with its engine in the bundle), or no engine.
TEST(CLIInstallerTest, WhyNothingIsInstalledIsSaid) {
  Home home;
  TempDir devDir;
  const Bundle dev = MakeBundle(devDir.path(), false);
  const Bundle release = MakeBundle(home.dir.path(), true);
  const Bundle loose = Bundle::of(home.dir.path() + "/Brevane");
  const auto with = [&](Vars extra) {
    Vars v = home.vars();
    for (auto& [k, val] : extra) v[k] = val;
    return EnvOf(v);
  };
  const std::string development(kit::BuildKind::kInstallsNothing);
  const std::string testRun =
      "A test run (BREVANE_TEST_SCOPE or BREVANE_NO_INSTALL set) installs "
      "nothing.";
  const std::string noHelper = "This build has no bundled brevane helper.";
  const struct {
    const char* what;
    const Bundle& bundle;
    kit::EnvLookup env;
    std::string said;
  } cases[] = {
      {"development build with its engine", dev, with({}), development},
      {"outside a bundle", loose, with({}), development},
      {"outside a bundle, as a release", loose,
       with({{"BREVANE_DEV_REAL", "1"}}), noHelper},
      {"test scope", release, with({{"BREVANE_TEST_SCOPE", "t"}}), testRun},
      {"no install", dev, with({{"BREVANE_NO_INSTALL", ""}}), testRun},
  };
  for (const auto& c : cases) {
    const RunOutcome got = CLIInstaller::run({"install-cli"}, c.bundle, c.env);
    EXPECT_FALSE(got.ok) << c.what;
    EXPECT_EQ(got.output, c.said) << c.what;
    EXPECT_EQ(CLIInstaller::alertTexts(got).first,
              "Command-line tool not installed")
        << c.what;
  }
  // Checked once after the loop, as all cases share this home and one link from any of them would
  // be enough to fail.
  EXPECT_FALSE(fs::exists(home.dir.path() + "/home/.local/bin/brevane"))
      << "nothing was linked";
}

// The first launch installs once, whatever came of it, and adds the app to
// the applications menu; a development build leaves the mark unset.
TEST(CLIInstallerTest, FirstLaunchOnce) {
  Home home;
  const std::string count = home.dir.path() + "/count";
  // The engine adds one line per run and then fails, so the count shows the number of attempts and
  // the exit status shows that a failed attempt is not repeated.
  const Bundle bundle = MakeBundle(
      home.dir.path(), true, "#!/bin/sh\necho x >> '" + count + "'\nexit 1\n");
  const kit::EnvLookup env = EnvOf(home.vars());
  kit::UserDefaults defaults(home.dir.path() + "/config/defaults.json");
  for (int launch = 0; launch < 2; ++launch) {
    std::thread t = CLIInstaller::firstLaunch(defaults, bundle, env);
    EXPECT_EQ(t.joinable(), launch == 0);
    // A std::thread destroyed while joinable ends the process, and joining also makes sure the
    // engine has finished before the count is read.
    if (t.joinable()) t.join();
  }
  EXPECT_EQ(ReadText(count), "x\n");
  EXPECT_EQ(defaults.boolean(CLIInstaller::kAttemptedKey), true);
  const std::string entry =
      ReadText(home.dir.path() + "/data/applications/" + kDesktopFileName);
  // The bundle's path contains "My Apps", so the space forces the double quotes around the Exec
  // value.
  EXPECT_NE(entry.find("Exec=\"" + bundle.executable + "\"\n"),
            std::string::npos)
      << entry;

  TempDir devDir;
  const Bundle dev = MakeBundle(devDir.path(), false);
  kit::UserDefaults devDefaults(devDir.path() + "/defaults.json");
  EXPECT_FALSE(CLIInstaller::firstLaunch(devDefaults, dev, env).joinable());
  // An unset key reads as nullopt, which is told apart from a stored false.
  EXPECT_EQ(devDefaults.boolean(CLIInstaller::kAttemptedKey), std::nullopt);
}

// A bundle under a folder whose name is not UTF-8 gets no desktop entry
// (a desktop file is UTF-8 text), and the first launch says so once: on
// standard error and in the update log.
TEST(CLIInstallerTest, FirstLaunchSaysWhyThereIsNoDesktopEntry) {
  Home home;
  const Bundle bundle =
      MakeBundle(home.dir.path() + "/caf\xE9", true, "#!/bin/sh\nexit 0\n");
  const kit::EnvLookup env = EnvOf(home.vars());
  kit::UserDefaults defaults(home.dir.path() + "/config/defaults.json");
  const std::string errPath = home.dir.path() + "/stderr";
  for (int launch = 0; launch < 2; ++launch) {
    // Append mode keeps the first launch's text, so a message repeated by the second launch would
    // break the exact comparison below.
    std::FILE* err = std::fopen(errPath.c_str(), "a");
    ASSERT_NE(err, nullptr);
    std::thread t = CLIInstaller::firstLaunch(defaults, bundle, env, err);
    // The join must come before fclose, so that the thread cannot outlive the stream it was given.
    if (t.joinable()) t.join();
    std::fclose(err);
  }
  EXPECT_FALSE(
      fs::exists(home.dir.path() + "/data/applications/" + kDesktopFileName));
  const std::string said = ReadText(errPath);
  // The byte 0xE9 appears as the four characters \xe9, which keeps the message itself readable as
  // plain text.
  EXPECT_EQ(said,
            "brevane: no applications-menu entry: desktop entry: the app's "
            "path \"" +
                home.dir.path() +
                "/caf\\xe9/My Apps/Brevane.app/Contents/MacOS/Brevane\" is "
                "not UTF-8 text\n");
  EXPECT_EQ(ReadText(kit::updateLogPath(env)), said);
}

// The engine's text must appear literally: "<b>no</b> &amp;" keeps its tags and entity instead of
// turning into bold text and an ampersand. A successful run without output gets the words "No
// output." instead of a blank.
TEST(CLIInstallerTest, AlertShowsEngineOutputAsPlainText) {
  const struct {
    RunOutcome outcome;
    const char* message;
    const char* informative;
    QMessageBox::Icon icon;
  } cases[] = {
      {{true, "Linked"},
       "Command-line tool installed",
       "Linked",
       QMessageBox::Information},
      {{true, ""},
       "Command-line tool installed",
       "No output.",
       QMessageBox::Information},
      {{false, "<b>no</b> &amp;"},
       "Command-line tool not installed",
       "<b>no</b> &amp;",
       QMessageBox::Warning},
  };
  for (const auto& c : cases) {
    auto alert = CLIInstaller::makeAlert(nullptr, c.outcome);
    EXPECT_EQ(alert->text().toStdString(), c.message);
    EXPECT_EQ(alert->informativeText().toStdString(), c.informative);
    EXPECT_EQ(alert->icon(), c.icon);
    // Looks at every label inside the box, not just the two texts read above; labels without text,
    // like the one that holds the icon, have no format worth checking.
    for (QLabel* label : alert->findChildren<QLabel*>()) {
      if (label->text().isEmpty()) continue;
      EXPECT_EQ(label->textFormat(), Qt::PlainText)
          << label->text().toStdString();
    }
  }
}

}  // namespace
}  // namespace brevane::ui
