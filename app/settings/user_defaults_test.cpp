/*
 * Checks the typed settings store, mostly against real files in a temporary folder. A value is
 * written through one object and read through another built later on the same path, so what comes
 * back has been through the disk. Two objects open at once play two writers, and the inode number
 * tells a replaced file from an untouched one.
 */
#include "app/settings/user_defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

using files::testing::ReadText;
using files::testing::TempDir;
using files::testing::WriteText;

TEST(UserDefaultsTest, ValuesKeepTheirType) {
  TempDir dir;
  const std::string file = dir.path() + "/brevane/defaults.json";
  {
    UserDefaults d(file);
    ASSERT_TRUE(d.setBoolean("menuBarIconShown", false));
    ASSERT_TRUE(d.setText("menuBarStyle", "free"));
    ASSERT_TRUE(d.setInteger("count", 42));
    ASSERT_TRUE(d.setReal("ratio", 0.25));
    ASSERT_TRUE(d.setDate("seen", 1772366400.5));
    // The length of 3 is given because a plain literal would end at the zero byte. 0xFF never
    // occurs in valid UTF-8, so these bytes cannot be stored as ordinary JSON text.
    ASSERT_TRUE(d.setData("blob", std::string("a\0\xFF", 3)));
    ASSERT_TRUE(d.setArray("list", Json::array({"x", 1})));
    // JSON has no NaN, so such a value is refused instead of being stored.
    EXPECT_FALSE(d.setReal("nan", std::nan("")));
    EXPECT_FALSE(d.setArray("notList", Json::object()));
  }
  UserDefaults d(file);
  EXPECT_EQ(d.boolean("menuBarIconShown"), false);
  EXPECT_EQ(d.text("menuBarStyle"), "free");
  EXPECT_EQ(d.integer("count"), 42);
  EXPECT_EQ(d.real("ratio"), 0.25);
  EXPECT_EQ(d.date("seen"), 1772366400.5);
  EXPECT_EQ(d.data("blob"), std::string("a\0\xFF", 3));
  EXPECT_EQ(d.array("list"), Json::array({"x", 1}));
  // Another type reads as absent.
  EXPECT_EQ(d.real("seen"), std::nullopt);
  EXPECT_EQ(d.data("menuBarStyle"), std::nullopt);
  EXPECT_EQ(d.text("menuBarIconShown"), std::nullopt);
  EXPECT_EQ(d.boolean("count"), std::nullopt);
  EXPECT_EQ(d.boolean("missing"), std::nullopt);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(d.remove("count"));
  EXPECT_EQ(UserDefaults(file).integer("count"), std::nullopt);
}

// Two processes (here two objects) that write different keys keep both.
TEST(UserDefaultsTest, InMemoryKeepsWhatIsSetAndWritesNothing) {
  TempDir dir;
  const std::string home = dir.path();
  // The working folder is where a relative file would land.
  const std::filesystem::path before = std::filesystem::current_path();
  // The working folder belongs to the whole process. Until it is put back only EXPECT checks are
  // used, since a failing ASSERT would return from the test and leave it changed.
  std::filesystem::current_path(home);
  {
    auto memory = UserDefaults::inMemory();
    int heard = 0;
    memory->observe([&](const std::string&) { ++heard; });
    EXPECT_TRUE(memory->setText("answer", "granted"));
    EXPECT_TRUE(memory->setBoolean("decided", true));
    EXPECT_EQ(memory->text("answer"), "granted");
    EXPECT_EQ(memory->boolean("decided"), true);
    memory->reload();  // nothing on disk to read back
    EXPECT_EQ(memory->text("answer"), "granted");
    EXPECT_TRUE(memory->remove("answer"));
    EXPECT_EQ(memory->text("answer"), std::nullopt);
    // Two sets and one remove; the reload in between reports nothing.
    EXPECT_EQ(heard, 3);
    EXPECT_EQ(UserDefaults::inMemory()->text("decided"), std::nullopt)
        << "each store is its own";
  }
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::is_empty(home));
}

TEST(UserDefaultsTest, WritesMergeWithTheFile) {
  TempDir dir;
  const std::string file = dir.path() + "/defaults.json";
  // Both objects exist before either writes, so b was built without "one" in the file; its write
  // must take in what the file holds by then.
  UserDefaults a(file), b(file);
  ASSERT_TRUE(a.setBoolean("one", true));
  ASSERT_TRUE(b.setBoolean("two", true));
  UserDefaults c(file);
  EXPECT_EQ(c.boolean("one"), true);
  EXPECT_EQ(c.boolean("two"), true);
}

// A write that changes nothing in the file leaves the file as it is: no
// replacement, no sync.
TEST(UserDefaultsTest, WritesThatChangeNothingKeepTheFile) {
  TempDir dir;
  const std::string file = dir.path() + "/defaults.json";
  UserDefaults d(file);
  ASSERT_TRUE(d.remove("absent"));
  struct stat st {};
  EXPECT_NE(::stat(file.c_str(), &st), 0) << "nothing written";
  ASSERT_TRUE(d.setBoolean("on", true));
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // A changed file is replaced by a new one with its own inode number, so an equal number later
  // means no replacement took place.
  const ino_t written = st.st_ino;
  UserDefaults other(file);
  ASSERT_TRUE(other.setBoolean("on", true));
  ASSERT_TRUE(other.remove("absent"));
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, written);
  // A real change must give another number, or the equality above would prove nothing.
  ASSERT_TRUE(other.setBoolean("on", false));
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_NE(st.st_ino, written);
  UserDefaults fresh(file);
  EXPECT_EQ(fresh.boolean("on"), false);
}

TEST(UserDefaultsTest, ObserversHearChanges) {
  TempDir dir;
  const std::string file = dir.path() + "/defaults.json";
  UserDefaults d(file), other(file);
  std::vector<std::string> heard;
  const int id =
      d.observe([&](const std::string& key) { heard.push_back(key); });
  ASSERT_TRUE(d.setText("menuBarStyle", "free"));
  ASSERT_TRUE(d.setText("menuBarStyle", "free"));  // unchanged: silent
  ASSERT_TRUE(other.setBoolean("menuBarIconShown", false));
  // The reload compares the file with what d holds and reports the key that the other object
  // changed.
  d.reload();
  EXPECT_EQ(heard,
            (std::vector<std::string>{"menuBarStyle", "menuBarIconShown"}));
  d.unobserve(id);
  ASSERT_TRUE(d.setText("menuBarStyle", "icon"));
  EXPECT_EQ(heard.size(), 2u);
}

// A file that is not ours to read is left as it is, not written over.
TEST(UserDefaultsTest, DamagedFileReadsEmptyAndIsKept) {
  TempDir dir;
  const std::string file = dir.path() + "/defaults.json";
  for (const std::string& bytes :
       {std::string("{not json"), std::string("[1,2]"),
        std::string(R"({"a": {"type": "bool"}, "b": 3})")}) {
    WriteText(file, bytes);
    UserDefaults d(file);
    EXPECT_EQ(d.boolean("a"), std::nullopt);
    // "{not json" has a brace but no quote after it, so only the third input is skipped: its
    // entries are malformed, yet the file is an object and can be written to.
    if (bytes.starts_with("{\"")) continue;  // an object: writable
    EXPECT_FALSE(d.setBoolean("a", true)) << bytes;
    EXPECT_EQ(ReadText(file), bytes);
  }
}

TEST(UserDefaultsTest, DefaultFile) {
  // The inner lambda holds its own copy of the map, so the lookup stays valid after env returns. A
  // name that is not in the map reads as unset.
  const auto env = [](std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  };
  EXPECT_EQ(UserDefaults::defaultFile(env({{"HOME", "/h"}})),
            "/h/.config/brevane/defaults.json");
  EXPECT_EQ(UserDefaults::defaultFile(
                env({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x"}})),
            "/x/brevane/defaults.json");
  // A relative XDG_CONFIG_HOME counts as unset, and the path falls back to HOME.
  EXPECT_EQ(UserDefaults::defaultFile(
                env({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel"}})),
            "/h/.config/brevane/defaults.json");
}

}  // namespace
}  // namespace brevane::kit
