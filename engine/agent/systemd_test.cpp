/*
 * Tests the unit text and the order of systemctl calls without a real manager. FakeSystemctl
 * provides the runner, records each command line and answers through a function that a test can
 * replace, while the unit files are real ones in a temporary folder. The canned answers copy
 * systemctl's wording and exit codes, because the code under test bases its decisions on them.
 */
#include "agent/systemd.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "agent/test_dir.h"

namespace brevane::agent {
namespace {

using testing::ReadText;
using testing::TempDir;

TEST(UnitWord, EscapesBySystemdRules) {
  struct Case {
    std::string in;
    bool exec;
    std::string want;
  };
  // "$" appears with exec on and off: it is doubled in the first case and kept in the second. In
  // the last row the two bytes of "é" form a valid character and pass unchanged, while the lone
  // 0xff is written out as the four characters \xff.
  const Case cases[] = {
      {"/home/ann/My Store/bin/brevane", true,
       "\"/home/ann/My Store/bin/brevane\""},
      {"100%\"q\"\\", true, "\"100%%\\\"q\\\"\\\\\""},
      {"$HOME", true, "\"$$HOME\""},
      {"BREVANE_HOME=$x", false, "\"BREVANE_HOME=$x\""},
      {"a\nb\tc", true, "\"a\\x0ab\\x09c\""},
      {"caf\xc3\xa9 \xff", true, "\"caf\xc3\xa9 \\xff\""},
  };
  for (const Case& c : cases) EXPECT_EQ(UnitWord(c.in, c.exec), c.want) << c.in;
}

TEST(UnitText, ServiceAndTimer) {
  // Both paths contain a space, so a missing quote would show. The searches include the line end,
  // which proves that nothing follows the setting.
  const std::string s = ServiceUnitText("/s t/bin/brevane", "/s t");
  EXPECT_NE(s.find("ExecStart=\"/s t/bin/brevane\" agent tick\n"),
            std::string::npos);
  EXPECT_NE(s.find("Environment=\"BREVANE_HOME=/s t\"\n"), std::string::npos);
  EXPECT_NE(s.find("KillMode=process\n"), std::string::npos);
  EXPECT_NE(s.find("Type=oneshot\n"), std::string::npos);
  EXPECT_NE(TimerUnitText().find("OnUnitActiveSec=300s\n"), std::string::npos);
}

// A systemctl stand-in: records each call and answers from a table.
struct FakeSystemctl {
  std::vector<std::string> calls;
  // By default each call ends normally with no output, which Systemctl takes as success. `exited`
  // is set explicitly because a result without it does not describe a finished process.
  std::function<proc::RunResult(const std::string&)> answer =
      [](const std::string&) {
        proc::RunResult r;
        r.exited = true;
        return r;
      };
  // The runner keeps a pointer to this object, so the fake must outlive it. A temporary, as in
  // FakeSystemctl().Get(), works as an argument because it lives until the whole call expression
  // ends.
  proc::Runner Get() {
    return [this](const proc::RunSpec& spec) -> Result<proc::RunResult> {
      // The limit is written out as a number, so a change to kSystemctlLimit makes the tests fail
      // here.
      EXPECT_EQ(spec.limit, std::chrono::seconds(15));
      std::string line;
      for (const std::string& a : spec.argv)
        line += (line.empty() ? "" : " ") + a;
      calls.push_back(line);
      return answer(line);
    };
  }
};

proc::RunResult Exit(int code, std::string out) {
  proc::RunResult r;
  r.exited = true;
  r.code = code;
  r.out = std::move(out);
  return r;
}

TEST(InstallUnits, WritesReloadsEnablesAndRestarts) {
  TempDir dir;
  FakeSystemctl sc;
  // None of these three nested folders exists yet, so the install has to create every level.
  const std::string units = dir.path() + "/config/systemd/user";
  ASSERT_TRUE(InstallUnits(sc.Get(), {units, "S", "T", "R", "rec.service"}));
  EXPECT_EQ(ReadText(units + "/app.brevane.agent.service"), "S");
  EXPECT_EQ(ReadText(units + "/rec.service"), "R");
  // Comparing the complete list fixes the order of the calls and shows that the service itself is
  // neither enabled nor restarted.
  EXPECT_EQ(
      sc.calls,
      (std::vector<std::string>{
          "systemctl --user daemon-reload",
          "systemctl --user enable app.brevane.agent.timer rec.service",
          "systemctl --user restart app.brevane.agent.timer rec.service"}));

  // Uninstall: units that were never loaded are no error.
  sc.calls.clear();
  // "does not exist" is one of the phrases NotLoaded accepts, so the status 1 for the recorder
  // must not turn into an error.
  sc.answer = [](const std::string& line) {
    return line.find("rec.service") != std::string::npos
               ? Exit(1,
                      "Failed to disable unit: Unit file rec.service does not "
                      "exist.")
               : Exit(0, "");
  };
  ASSERT_TRUE(UninstallUnits(sc.Get(), units, "rec.service"));
  // Three disable calls, one for each unit, and the final reload.
  EXPECT_EQ(sc.calls.size(), 4u);
  EXPECT_FALSE(std::filesystem::exists(units + "/app.brevane.agent.timer"));
}

// An install the manager refused used to leave its unit files behind, and
// an uninstall without a manager stopped before removing any. Install is
// all or nothing; uninstall removes what is there and says what failed.
TEST(InstallUnits, AFailedInstallPutsTheFilesBack) {
  struct Case {
    const char* name;
    const char* fails;  // the call that fails
    const char* says;
    bool had_files;
  };
  // `fails` is matched as a part of the command line. In the "enable" and "restart" rows the first
  // reload succeeds, so the undo happens after the manager has already seen the new files.
  const Case cases[] = {
      {"no manager, first install", "daemon-reload",
       "Failed to connect to bus: No medium found", false},
      {"no manager, over older units", "daemon-reload",
       "Failed to connect to bus: No medium found", true},
      {"enable refused", "enable", "Access denied", true},
      {"restart refused", "restart", "Access denied", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string units = dir.path() + "/user";
    const std::string service = units + "/app.brevane.agent.service";
    const std::string recorder = units + "/rec.service";
    if (c.had_files) {
      // The older install has no recorder, so the recorder file must be absent after the undo in
      // every row, whether or not the other files existed.
      ASSERT_TRUE(InstallUnits(FakeSystemctl().Get(),
                               {units, "old S", "old T", "", "rec.service"}));
    }
    FakeSystemctl sc;
    sc.answer = [&](const std::string& line) {
      return line.find(c.fails) != std::string::npos ? Exit(1, c.says)
                                                     : Exit(0, "");
    };
    Status s = InstallUnits(sc.Get(), {units, "S", "T", "R", "rec.service"});
    ASSERT_FALSE(s);
    // The manager's own words must survive in the message, also when Systemctl puts its plainer
    // sentence in front of them.
    EXPECT_NE(s.error().message().find(c.says), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(recorder));
    if (c.had_files) {
      EXPECT_EQ(ReadText(service), "old S");
      EXPECT_EQ(ReadText(units + "/app.brevane.agent.timer"), "old T");
    } else {
      EXPECT_FALSE(std::filesystem::exists(service));
    }
  }
}

TEST(UninstallUnits, RemovesTheFilesWithoutAManager) {
  TempDir dir;
  const std::string units = dir.path() + "/user";
  ASSERT_TRUE(
      InstallUnits(FakeSystemctl().Get(), {units, "S", "T", "R", "rec.service"}));
  FakeSystemctl sc;
  sc.answer = [](const std::string&) {
    return Exit(1, "Failed to connect to bus: No medium found\n");
  };
  // The first disable finds no manager, which ends the loop; the files are then unlinked and the
  // reload is skipped, leaving a single recorded call.
  Status s = UninstallUnits(sc.Get(), units, "rec.service");
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().message().find("no systemd user manager is running"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(units));
  EXPECT_EQ(sc.calls.size(), 1u) << "an absent manager is asked once";
}

TEST(Systemctl, NoUserManagerIsSaidPlainly) {
  FakeSystemctl sc;
  sc.answer = [](const std::string&) {
    return Exit(1, "Failed to connect to bus: No medium found\n");
  };
  // Status 1 is not one of the codes UnitActive reads as inactive, so the error itself comes back.
  // The newline in the answer is trimmed before the text goes into the parentheses.
  auto r = UnitActive(sc.Get(), "app.brevane.agent.timer");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "systemctl --user is-active app.brevane.agent.timer: no systemd "
            "user manager is running (Failed to connect to bus: No medium "
            "found)");
  // Status 3 is an answer and not a failure: the result holds false.
  sc.answer = [](const std::string&) { return Exit(3, "inactive\n"); };
  auto inactive = UnitActive(sc.Get(), "x.timer");
  ASSERT_TRUE(inactive);
  EXPECT_FALSE(*inactive);
  // A hung systemctl is reported as such.
  sc.answer = [](const std::string&) {
    proc::RunResult hung_result;
    hung_result.timed_out = true;
    return hung_result;
  };
  // The message ends in a colon and a space because the output that would follow is empty.
  auto hung = Systemctl(sc.Get(), {"daemon-reload"});
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error().message(),
            "systemctl --user daemon-reload: systemctl: timed out after 15s: ");
}

}  // namespace
}  // namespace brevane::agent
