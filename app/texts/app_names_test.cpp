/*
 * Checks the name book against real desktop entries in temporary folders, with a made-up
 * environment in place of the process's own. Each test writes its entries first, then builds a
 * book and compares a table of identifiers or languages with the expected names. The order home,
 * sys, sys2 set up by the fixture is what the precedence cases rest on.
 */
#include "app/texts/app_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;

class AppNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name give each test a folder of its own, so tests running side
    // by side do not share entries.
    root_ = fs::temp_directory_path() /
            ("app-names-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "home/applications");
    fs::create_directories(root_ / "sys/applications");
    fs::create_directories(root_ / "sys2/applications");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Entry(const std::string& folder, const std::string& id,
             const std::string& text) {
    std::ofstream(root_ / folder / "applications" / (id + ".desktop")) << text;
  }

  // The result carries a copy of the variables, so it can outlive this call. The relative folder
  // at the head of XDG_DATA_DIRS has to be skipped without disturbing the ones behind it.
  EnvLookup Env(std::string lang = "en_GB.UTF-8") const {
    std::map<std::string, std::string> vars{
        {"XDG_DATA_HOME", (root_ / "home").string()},
        {"XDG_DATA_DIRS", "relative/ignored:" + (root_ / "sys").string() + ":" +
                              (root_ / "sys2").string()},
        {"LANG", lang}};
    return [vars](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }

  fs::path root_;
};

TEST_F(AppNamesTest, NamesComeFromTheFirstEntryFoundAndAreCached) {
  Entry("sys", "org.example.Notes",
        "# comment\n[Desktop Entry]\nType=Application\nName=Notes.app\n"
        "Name[de]=Notizen\n");
  // sys stands before sys2 in XDG_DATA_DIRS, so this entry must stay unseen.
  Entry("sys2", "org.example.Notes", "[Desktop Entry]\nName=Shadowed\n");
  Entry("home", "org.example.Mapper",
        "[Desktop Entry]\nName=My.appMapper.app\n");
  // The file holds a backslash and "s", which the parser turns into a space.
  Entry("sys2", "org.example.Later", "[Desktop Entry]\nName=Later\\sOne\n");
  AppNameBook book(Env());
  struct Case {
    std::string id;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases{
      {"org.example.Notes", "Notes"},
      {"org.example.Mapper", "MyMapper"},  // every ".app" goes
      {"org.example.Later", "Later One"},
      {"org.example.notes", std::nullopt},  // letter case counts
      {"org.example.Missing", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(book.name(c.id), c.name) << c.id;
  // Five identifiers cost five lookups, the two without an entry included.
  EXPECT_EQ(book.lookups(), 5);
  // Changes on disk after the first answer are not seen: the run keeps it.
  Entry("home", "org.example.Missing", "[Desktop Entry]\nName=Now here\n");
  fs::remove(root_ / "sys/applications/org.example.Notes.desktop");
  for (const Case& c : cases) EXPECT_EQ(book.name(c.id), c.name) << c.id;
  // The count has not moved, so the second round came from the cache alone, misses too.
  EXPECT_EQ(book.lookups(), 5);
}

TEST_F(AppNamesTest, TheUsersLanguagePicksTheName) {
  Entry("sys", "org.example.Notes",
        "[Desktop Entry]\nName=Notes\nName[de]=Notizen\n"
        "Name[de_AT]=Notizerl\nName[fr]=Notes FR\n");
  struct Case {
    std::string lang;
    std::string name;
  };
  // "de_DE" has no name of its own here and falls back to "de". "de_AT@euro" tries the key with
  // the modifier first, then finds "de_AT". "C" yields no keys, which leaves the plain name.
  const std::vector<Case> cases{
      {"de_DE.UTF-8", "Notizen"}, {"de_AT.UTF-8", "Notizerl"},
      {"de_AT@euro", "Notizerl"}, {"fr_FR", "Notes FR"},
      {"en_US.UTF-8", "Notes"},   {"C", "Notes"}};
  for (const Case& c : cases) {
    // The language is fixed when a book is built, so each case needs a new one.
    AppNameBook book(Env(c.lang));
    EXPECT_EQ(book.name("org.example.Notes"), c.name) << c.lang;
  }
}

TEST_F(AppNamesTest, BadEntriesAndIdentifiersGiveNone) {
  Entry("sys", "no.group", "Name=Outside\n");
  Entry("sys", "other.group", "[Desktop Action x]\nName=Action\n");
  Entry("sys", "hidden", "[Desktop Entry]\nName=Gone\nHidden=true\n");
  // Removing ".app" leaves nothing, and an empty name counts as none.
  Entry("sys", "only.app", "[Desktop Entry]\nName=.app\n");
  // The line with a bare "=" has an empty key and is passed over; the name under [Other] comes
  // after the entry's group has ended.
  Entry("sys", "malformed",
        "[Desktop Entry]\ngarbage line\n=\nName=Kept\n[Other]\nName=Not\n");
  // The 70 KiB comment line pushes the name past the 64 KiB that are read, so the parser never
  // meets it.
  std::string huge =
      "[Desktop Entry]\n" + std::string(70 * 1024, '#') + "\nName=Too far\n";
  Entry("sys", "huge", huge);
  fs::create_directories(root_ / "sys/applications/folder.desktop");
  AppNameBook book(Env());
  struct Case {
    std::string id;
    std::optional<std::string> name;
  };
  // The last three are refused before any file is opened; the others reach the disk and give no
  // name there, except "malformed".
  const std::vector<Case> cases{
      {"no.group", std::nullopt}, {"other.group", std::nullopt},
      {"hidden", std::nullopt},   {"only.app", std::nullopt},
      {"malformed", "Kept"},      {"huge", std::nullopt},
      {"folder", std::nullopt},   {"", std::nullopt},
      {"..", std::nullopt},       {"../sys/applications/hidden", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(book.name(c.id), c.name) << c.id;
}

}  // namespace
}  // namespace brevane::kit
