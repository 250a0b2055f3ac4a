// Every JSON file the app reads, damaged in each way a disk, a crash or a
// hand can damage it: each reads as damaged (nothing from it is used), is
// left as it is by the writers, and costs no crash however deep or large.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/records/json_file.h"
#include "app/settings/user_defaults.h"
#include "app/settings/window_state.h"
#include "app/update/auto_update_store.h"
#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

using files::testing::ReadText;
using files::testing::TempDir;
using files::testing::WriteText;

// The text is a std::string because one case holds a NUL byte, and what only labels failures.
struct Damage {
  const char* what;
  std::string text;
};

// Nested(2, "1") gives [[1]]; with nothing inside, the innermost array is empty.
std::string Nested(int levels, const std::string& inside = "") {
  return std::string(levels, '[') + inside + std::string(levels, ']');
}

// Each damaged text wraps a value that would otherwise be read: a
// boolean setting and an update check time.
std::vector<Damage> Damages(const std::string& key, const std::string& value) {
  // Left without its closing brace so that each case can add a further member or break off: for
  // lastCheck it is {"lastCheck": 1760000000.
  const std::string good = "{\"" + key + "\": " + value;
  // Apart from its one fault, a case is kept well formed where it can be, so that fault is what
  // gets it refused. The outer object and 128 arrays make the 129 levels; 17u << 20 is 17 MiB,
  // just past the size limit. The NUL case passes its length, 4, since a plain literal would end
  // at the NUL.
  return {
      {"100,000 nested arrays", Nested(100000)},
      {"100,000 nested arrays in a value",
       good + ", \"deep\": " + Nested(100000) + "}"},
      {"100,000 nested objects in a value",
       good + ", \"deep\": " +
           [] {
             // Opens 100,000 objects and closes as many around a 1, so only the depth is wrong.
             std::string s;
             for (int i = 0; i < 100000; ++i) s += "{\"a\":";
             return s + "1" + std::string(100000, '}');
           }() +
           "}"},
      {"129 levels", good + ", \"deep\": " + Nested(128) + "}"},
      {"larger than 16 MiB",
       good + ", \"big\": \"" + std::string(17u << 20, 'a') + "\"}"},
      {"truncated", good.substr(0, good.size() - 2)},
      {"empty", ""},
      {"NUL bytes", std::string("{\"a\0", 4) + "\": 1}"},
      {"bytes FE FF in a string", good + ", \"s\": \"\xFE\xFF\"}"},
      {"a number too large", good + ", \"n\": 1e400}"},
      {"NaN", good + ", \"n\": NaN}"},
      {"two documents", good + "} {}"},
      {"a list at the top", "[" + value + "]"},
      {"text at the top", "\"" + key + "\""},
  };
}

TEST(DamagedFilesTest, SettingsReadAsDamagedAndAreLeftAsTheyAre) {
  TempDir dir;
  const std::string file = dir.path() + "/defaults.json";
  for (const Damage& d :
       Damages("shown", R"({"type": "bool", "value": false})")) {
    WriteText(file, d.text);
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.boolean("shown"), std::nullopt) << d.what;
    const Status written = defaults.setBoolean("other", true);
    ASSERT_FALSE(written) << d.what;
    EXPECT_NE(written.error().message().find("fix or remove it"),
              std::string::npos)
        << d.what << ": " << written.error().message();
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both texts on failure, and some run to
    // megabytes.
    EXPECT_TRUE(ReadText(file) == d.text) << d.what << ": written over";
    // Reads the file again, so the answer doesn't rest on what the object held from before the
    // refused write.
    defaults.reload();
    EXPECT_EQ(defaults.boolean("shown"), std::nullopt) << d.what;
  }
}

TEST(DamagedFilesTest, UpdateStateAndSettingsReadAsDamaged) {
  TempDir dir;
  const AutoUpdateStore store(dir.path());
  for (const Damage& d : Damages("lastCheck", "1760000000")) {
    WriteText(store.stateURL(), d.text);
    EXPECT_EQ(store.lastCheck(), std::nullopt) << d.what;
    // An empty file is among the cases: unlike a missing one, it is refused and not filled in.
    EXPECT_FALSE(store.recordCheck(AutoUpdateStore::Time())) << d.what;
    EXPECT_TRUE(ReadText(store.stateURL()) == d.text) << d.what;
  }
  // The value is false because on is the default: had anything been taken from the file, enabled
  // would say off.
  for (const Damage& d : Damages("autoUpdate", "false")) {
    WriteText(store.configURL(), d.text);
    EXPECT_TRUE(store.enabled()) << d.what;
    EXPECT_FALSE(store.setEnabled(true)) << d.what;
    EXPECT_TRUE(ReadText(store.configURL()) == d.text) << d.what;
  }
}

TEST(DamagedFilesTest, AWindowStateKeptInTheSettingsReadsAsNone) {
  // The value carries a second member along, so the text holds both root and mode before it is
  // damaged.
  for (const Damage& d : Damages("root", R"("/r", "mode": "tree")")) {
    // A value inside the settings: their file's bound is its size bound.
    if (d.text.size() > kMaxJSONFileBytes) continue;
    EXPECT_EQ(WindowState::decode(d.text), std::nullopt) << d.what;
  }
  // The same members in an intact object do decode, so the cases above fail for their damage and
  // not for their content.
  EXPECT_TRUE(WindowState::decode(R"({"root": "/r", "mode": "tree"})"));
}

TEST(DamagedFilesTest, TheReaderSaysWhy) {
  TempDir dir;
  const std::string file = dir.path() + "/f.json";
  const Result<Json> missing = ReadJSONFile(file);
  ASSERT_FALSE(missing);
  // The store tells a missing file from a damaged one by this code.
  EXPECT_EQ(missing.error().sys_errno(), ENOENT);
  WriteText(file, Nested(100000));
  const Result<Json> deep = ReadJSONFile(file);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(),
            file + ": JSON nests deeper than 64 levels");
  // Blanks alone are no JSON either; EFBIG shows that the size was the reason given.
  WriteText(file, std::string(17u << 20, ' '));
  const Result<Json> large = ReadJSONFile(file);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().sys_errno(), EFBIG);
  // Exactly 64 levels still pass, so the limit is inclusive.
  WriteText(file, Nested(64, "1"));
  EXPECT_TRUE(ReadJSONFile(file));
}

}  // namespace
}  // namespace brevane::kit
