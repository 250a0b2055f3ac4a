/*
 * Checks how a Full Disk Access answer is written to access.json, read back, carried over to a new
 * copy of the engine and shown as JSON. The fixture makes a store in a temporary folder, where
 * Replace swaps in a generated executable and returns its inode number, which ties a record to one
 * copy. Its tests write records through RecordAccessWith or as raw text, then see what
 * ReadAgentAccess makes of them, with CarryAccess as the step between two copies. The tests
 * without the fixture cover the answer on plain Linux, the JSON form and the parsing of cgroup
 * text.
 */
#include "agent/access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "agent/consent.h"
#include "agent/test_dir.h"
#include "cli/json.h"
#include "codesig/test_macho.h"

namespace brevane::agent {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::WriteText;
namespace macho = codesig::testing;

// 1,750,000,000 seconds is 2025-06-15T15:06:40Z. The 250 nanoseconds appear as .00000025 in the
// record, so a writer or reader that cut the time to whole seconds would fail the round trip.
constexpr cli::Time kNow{std::chrono::seconds(1'750'000'000) +
                         std::chrono::nanoseconds(250)};

// The bytes of a Mach-O file signed with this identifier and team. An empty team gives the ad hoc
// signed copy of the replacement cases.
std::string SignedCopy(const std::string& team,
                       const std::string& identifier = "app.brevane.engine") {
  return macho::MachO({.signature = macho::Signature(
                           {.identifier = identifier, .team = team})});
}

class AccessTest : public ::testing::Test {
 protected:
  // Declared first because the paths below are built from it, and members are initialised in the
  // order of their declaration.
  TempDir dir_;
  const std::string store_ = dir_.path() + "/store";
  const std::string copy_ = store_ + "/bin/brevane";
  const std::string file_ = store_ + "/access.json";
  int replaced_ = 0;
  // With this member in place a missing record reads as Access{}; LinuxAccess below runs without
  // it and expects granted from the same state.
  GuardedConsentForTest guarded_;

  void SetUp() override {
    std::filesystem::create_directories(store_ + "/bin");
  }

  // Puts a new copy in place as a new file, as the agent's refresh does;
  // the old one stays linked elsewhere so its inode number is not reused.
  std::uint64_t Replace(const std::string& bytes) {
    // The first call of a test finds no copy to keep. The counter gives each link a name of its
    // own (old-0, old-1), since create_hard_link fails on a name that exists.
    if (std::filesystem::exists(copy_)) {
      std::filesystem::create_hard_link(
          copy_, dir_.path() + "/old-" + std::to_string(replaced_++));
    }
    WriteText(copy_ + ".new", bytes);
    std::filesystem::rename(copy_ + ".new", copy_);
    return *InodeOf(copy_);
  }

  // Facts that meet every condition for recording. Tests that need a refusal change one field of
  // the returned value.
  LaunchFacts Service() const {
    return {.parent_is_manager = true,
            .unit = "app.brevane.agent.service",
            .exe = copy_};
  }
};

TEST_F(AccessTest, TheServiceRunCopyRecordsItsAnswer) {
  const std::uint64_t inode = Replace(SignedCopy("TEAM123456"));
  ASSERT_TRUE(RecordAccessWith(store_, {.granted = true, .known = true}, kNow,
                               Service()));
  // The whole text is compared, so the order of the keys is fixed here as well as their values.
  EXPECT_EQ(ReadText(file_),
            R"({"full_disk_access":true,"full_disk_access_known":true,)"
            R"("at":"2025-06-15T15:06:40.00000025Z","inode":)" +
                std::to_string(inode) +
                R"(,"identifier":"app.brevane.engine","team":"TEAM123456"})");
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(
      ReadAgentAccess(store_, copy_),
      (Access{true, true, kNow, inode, "app.brevane.engine", "TEAM123456"}));

  // An unsigned copy records its answer without identity.
  const std::uint64_t plain = Replace(macho::MachO({}));
  // The second answer takes the place of the first in the same file: the reader below gets the new
  // inode and no trace of TEAM123456.
  ASSERT_TRUE(RecordAccessWith(store_, {.granted = false, .known = true}, kNow,
                               Service()));
  EXPECT_EQ(ReadAgentAccess(store_, copy_),
            (Access{false, true, kNow, plain, "", ""}));
}

// Each case breaks a single condition and leaves the others as Service() gives them, so a refusal
// can be put down to that one. Since no case may write, the file must still be absent after every
// round.
TEST_F(AccessTest, OnlyTheServiceRunCopyWithAKnownAnswerRecords) {
  Replace(SignedCopy("TEAM123456"));
  const FdaAnswer known{.granted = true, .known = true};
  struct Case {
    const char* what;
    FdaAnswer answer;
    LaunchFacts facts;
  };
  LaunchFacts by_hand = Service();
  by_hand.parent_is_manager = false;
  LaunchFacts terminal = Service();
  terminal.unit = "session-4.scope";
  LaunchFacts other_exe = Service();
  other_exe.exe = dir_.path() + "/brevane";
  const Case cases[] = {
      {"unknown answer", {}, Service()},
      {"started by hand", known, by_hand},
      {"outside the service", known, terminal},
      {"another executable", known, other_exe},
      {"no executable", known, {true, "app.brevane.agent.service", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(RecordAccessWith(store_, c.answer, kNow, c.facts)) << c.what;
    EXPECT_FALSE(std::filesystem::exists(file_)) << c.what;
  }
  // This test program is no agent copy: a real call records nothing.
  EXPECT_FALSE(RecordAccess(store_, dir_.path(), kNow));
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(AccessTest, ReadersIgnoreRecordsOfOtherCopiesAndBadFiles) {
  const std::uint64_t inode = Replace(SignedCopy("T"));
  EXPECT_EQ(ReadAgentAccess(store_, copy_), Access{});  // no file
  // Neither identifier nor team is given, and the time has no fraction: the reader must still
  // accept such a record when the inode matches.
  const std::string good =
      R"({"full_disk_access":true,"full_disk_access_known":true,)"
      R"("at":"2025-06-15T15:06:40Z","inode":)" +
      std::to_string(inode) + "}";
  WriteText(file_, good);
  EXPECT_TRUE(ReadAgentAccess(store_, copy_).Known);
  // An object around 100 nested arrays, closed properly, so it is valid JSON and can be refused
  // only for its depth or for the keys it lacks.
  const std::string deep =
      "{\"x\":" + std::string(100, '[') + std::string(100, ']') + "}";
  // In order: an answer not known, the inode of another file, a string where a boolean belongs, a
  // time that does not parse, deep nesting, an array at the top, cut off JSON and an empty file.
  // All must read as no record, not as an error.
  for (const std::string& text :
       {std::string(
            R"({"full_disk_access":true,"full_disk_access_known":false,)"
            R"("inode":)") +
            std::to_string(inode) + "}",
        std::string(R"({"full_disk_access":true,"full_disk_access_known":true,)"
                    R"("inode":)") +
            std::to_string(inode + 1) + "}",
        std::string(
            R"({"full_disk_access":"yes","full_disk_access_known":true,)"
            R"("inode":)") +
            std::to_string(inode) + "}",
        std::string(R"({"full_disk_access":true,"full_disk_access_known":true,)"
                    R"("at":"yesterday","inode":)") +
            std::to_string(inode) + "}",
        deep, std::string("[true]"), std::string("{"), std::string()}) {
    WriteText(file_, text);
    EXPECT_EQ(ReadAgentAccess(store_, copy_), Access{}) << text;
  }
  // A record of an earlier copy: the copy was replaced since.
  WriteText(file_, good);
  // The new copy has the same signer, yet the record is ignored: the reader goes by the inode, and
  // no CarryAccess ran to renew it.
  Replace(SignedCopy("T"));
  EXPECT_EQ(ReadAgentAccess(store_, copy_), Access{});
}

// Each round records an answer for the old copy, replaces the copy and then calls CarryAccess, the
// order an installation follows.
TEST_F(AccessTest, ReplacementKeepsTheRecordOnlyForTheSameSigner) {
  struct Case {
    const char* what;
    std::string old_copy;
    std::string new_copy;
    bool kept;
  };
  // The literal is split after \x7F because the E of ELF is a hex digit and would be taken into
  // the escape. The length of 8 is given because the last byte is zero, where a plain C string
  // would end after 7.
  const std::string elf(
      "\x7F"
      "ELF\x02\x01\x01\x00",
      8);
  const Case cases[] = {
      {"same team and identifier", SignedCopy("TEAM1"), SignedCopy("TEAM1"),
       true},
      {"another team", SignedCopy("TEAM1"), SignedCopy("TEAM2"), false},
      {"another identifier", SignedCopy("TEAM1"),
       SignedCopy("TEAM1", "app.brevane.other"), false},
      {"ad hoc signed build", SignedCopy("TEAM1"), SignedCopy(""), false},
      {"unsigned Mach-O", SignedCopy("TEAM1"), macho::MachO({}), false},
      {"ELF build", SignedCopy("TEAM1"), elf, false},
      // A record without a team proves nothing about the next copy.
      {"unsigned before", elf, elf, false},
      {"ad hoc before", SignedCopy(""), SignedCopy(""), false},
  };
  for (const Case& c : cases) {
    const std::uint64_t old_inode = Replace(c.old_copy);
    ASSERT_TRUE(RecordAccessWith(store_, {.granted = true, .known = true}, kNow,
                                 Service()))
        << c.what;
    const Access before = ReadAgentAccess(store_, copy_);
    ASSERT_TRUE(before.Known) << c.what;
    const std::uint64_t new_inode = Replace(c.new_copy);
    // If the number were reused, the old record would match the new copy by chance and the checks
    // below would say nothing about CarryAccess.
    ASSERT_NE(old_inode, new_inode);
    // Success is expected in both outcomes: dropping a record is a normal result, not a failure.
    ASSERT_TRUE(CarryAccess(store_, copy_)) << c.what;
    if (c.kept) {
      // Only the inode may change. The time stays that of the original answer, as carrying is not
      // a new check.
      Access want = before;
      want.Inode = new_inode;
      EXPECT_EQ(ReadAgentAccess(store_, copy_), want) << c.what;
    } else {
      EXPECT_FALSE(std::filesystem::exists(file_)) << c.what;
      EXPECT_EQ(ReadAgentAccess(store_, copy_), Access{}) << c.what;
    }
  }
  // Nothing to carry: no error, nothing made.
  std::filesystem::remove(file_);
  EXPECT_TRUE(CarryAccess(store_, copy_));
  EXPECT_FALSE(std::filesystem::exists(file_));
}

// Linux guards no folder: the agent has the access with or without a
// record, and a record's own time is kept.
TEST(LinuxAccess, GrantedAndKnownWithoutARecord) {
  TempDir dir;
  const std::string store = dir.path() + "/store";
  std::filesystem::create_directories(store + "/bin");
  WriteText(store + "/bin/brevane", "copy");
  const Access none = ReadAgentAccess(store, store + "/bin/brevane");
  EXPECT_TRUE(none.Known && none.FullDiskAccess);
  // With no record to take a time from, the reader must still supply one, or the answer would look
  // as if it had never been checked.
  EXPECT_NE(none.At, cli::Time{});
  EXPECT_EQ(AccessDoc(none, none.At)["state"], "granted");

  const std::uint64_t inode = *InodeOf(store + "/bin/brevane");
  // WriteAccess takes the record as it is, without the launch facts that RecordAccessWith asks
  // for.
  ASSERT_TRUE(WriteAccess(store, {true, true, kNow, inode, "", ""}));
  EXPECT_EQ(ReadAgentAccess(store, store + "/bin/brevane").At, kNow);
}

TEST(AccessDoc, States) {
  EXPECT_EQ(cli::DumpJSON(AccessDoc(Access{}, kNow)),
            R"({"checked_at":null,"state":"unknown"})");
  // 90 seconds before 15:06:40 is 15:05:10, and the same 90 comes back as the age. The 250
  // nanoseconds are not shown in this form, and an unknown answer has no age key at all.
  Access granted{true, true, kNow - std::chrono::seconds(90), 1, "", ""};
  EXPECT_EQ(cli::DumpJSON(AccessDoc(granted, kNow)),
            R"({"checked_at":"2025-06-15T15:05:10Z","checked_at_age_s":90,)"
            R"("state":"granted"})");
  granted.FullDiskAccess = false;
  EXPECT_EQ(AccessDoc(granted, kNow)["state"], "not_granted");
}

TEST(UnitOfCgroup, LastComponentOfTheUnifiedHierarchy) {
  struct Case {
    const char* text;
    const char* unit;
  };
  // The line starting with 0:: wins even when it comes second, as with cron.service. Without such
  // a line another hierarchy serves, as with b.scope, and the root path or unusable text gives an
  // empty unit.
  const Case cases[] = {
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
       "app.brevane.agent.service\n",
       "app.brevane.agent.service"},
      {"12:pids:/user.slice\n0::/system.slice/cron.service\n", "cron.service"},
      {"5:cpu:/a/b.scope\n", "b.scope"},
      {"0::/\n", ""},
      {"", ""},
      {"garbage", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UnitOfCgroup(c.text), c.unit) << c.text;
  // The path /x passes, so the executable is not judged here: the parent and the exact unit name
  // decide.
  EXPECT_TRUE(RunAsAgentService({true, "app.brevane.agent.service", "/x"}));
  EXPECT_FALSE(RunAsAgentService({true, "app.brevane.agent.scope", "/x"}));
  EXPECT_FALSE(RunAsAgentService({false, "app.brevane.agent.service", "/x"}));
}

}  // namespace
}  // namespace brevane::agent
