/*
 * Tests the access record against real files in a temporary store, and the key names and reset
 * against a real defaults file. The record cases share one executable and rewrite access.json each
 * time, so the inode must be read before the records are put together.
 */
#include "app/privacy/full_disk_access_note.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

using files::testing::TempDir;
using files::testing::WriteText;

// A failed stat is reported but does not stop the test; the zeroed struct then gives 0.
std::uint64_t Inode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

TEST(FullDiskAccessNoteTest, AgentGrantedTrustsOnlyARecordOfTheExecutable) {
  TempDir dir;
  const std::string store = dir.path() + "/store";
  std::filesystem::create_directories(store + "/bin");
  WriteText(store + "/bin/brevane", "engine");
  const std::string inode = std::to_string(Inode(store + "/bin/brevane"));
  const EnvLookup env = EnvOf({{"BREVANE_HOME", store}});
  // Most records carry the executable's real inode, so that only the member under test decides the
  // result. "no" for full_disk_access_known is not a boolean and is passed over, which leaves
  // true. Of the bad inodes, -1 fails the unsigned check, while 1 passes it and fails the
  // comparison.
  struct Case {
    std::string record;
    std::optional<bool> want;
  } cases[] = {
      {R"({"full_disk_access":false,"full_disk_access_known":true,"inode":)" +
           inode + "}",
       false},
      {R"({"full_disk_access":true,"inode":)" + inode + "}", true},
      {R"({"full_disk_access":true,"full_disk_access_known":false,"inode":)" +
           inode + "}",
       std::nullopt},
      {R"({"full_disk_access":true,"full_disk_access_known":"no","inode":)" +
           inode + "}",
       true},
      {R"({"full_disk_access":"true","inode":)" + inode + "}", std::nullopt},
      {R"({"inode":)" + inode + "}", std::nullopt},
      {R"({"full_disk_access":true,"inode":")" + inode + "\"}", std::nullopt},
      {R"({"full_disk_access":true,"inode":-1})", std::nullopt},
      {R"({"full_disk_access":true,"inode":1})", std::nullopt},
      {R"([true])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) {
    WriteText(store + "/access.json", c.record);
    EXPECT_EQ(FullDiskAccessNote::agentGranted(env), c.want) << c.record;
  }
  // The executable replaced since the record was written.
  WriteText(store + "/access.json",
            R"({"full_disk_access":true,"inode":)" + inode + "}");
  // Written beside the old file while that still exists, so the two must have different inodes.
  // Writing over the old file in place would keep its inode and the record would still count.
  WriteText(store + "/bin/brevane.new", "engine 2");
  std::filesystem::rename(store + "/bin/brevane.new", store + "/bin/brevane");
  EXPECT_EQ(FullDiskAccessNote::agentGranted(env), std::nullopt);
  // With no record at all the answer is unknown, not false.
  std::filesystem::remove(store + "/access.json");
  EXPECT_EQ(FullDiskAccessNote::agentGranted(env), std::nullopt);
}

TEST(FullDiskAccessNoteTest, KeysAndReset) {
  TempDir dir;
  // All the cases share this store; their scopes give them different keys, so they do not disturb
  // each other.
  auto store = std::make_shared<UserDefaults>(dir.path() + "/d.json");
  struct Case {
    std::map<std::string, std::string> env;
    const char* key;
    const char* legacy;
  } cases[] = {
      {{{"BREVANE_TEST_SCOPE", "x"}},
       "app.brevane.fda-note.dismissed-id.x",
       "app.brevane.fda-note.dismissed-build.x"},
      {{{"BREVANE_TEST_SCOPE", ""}},
       "app.brevane.fda-note.dismissed-id.",
       "app.brevane.fda-note.dismissed-build."},
      {{},
       "app.brevane.fda-note.dismissed-id",
       "app.brevane.fda-note.dismissed-build"},
  };
  for (const Case& c : cases) {
    FullDiskAccessNote note(EnvOf(c.env), store);
    EXPECT_EQ(note.key(), c.key);
    EXPECT_EQ(note.legacyKey(), c.legacy);
    // Both keys are given values first, so finding none afterwards shows that reset removed them.
    // They differ in type, text and integer, and reset must clear both.
    ASSERT_TRUE(store->setText(note.key(), "team:X"));
    ASSERT_TRUE(store->setInteger(note.legacyKey(), 7));
    note.reset();
    EXPECT_EQ(store->text(note.key()), std::nullopt);
    EXPECT_EQ(store->integer(note.legacyKey()), std::nullopt);
  }
}

}  // namespace
}  // namespace brevane::kit
