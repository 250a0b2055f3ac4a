/*
 * Runs MigrateConfig on files in a temporary store and compares what is on disk afterwards. The
 * fixture makes the store folder but no settings file, so a test writes the text it starts from or
 * leaves the file missing. Exact text is compared where order and form matter, and parsed JSON
 * where only the values do.
 */
#include "agent/config_migrate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "agent/test_dir.h"

namespace brevane::agent {
namespace {

using nlohmann::json;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

class MigrateConfigTest : public ::testing::Test {
 protected:
  TempDir dir_;
  const std::string store_ = dir_.path() + "/store";
  const std::string file_ = store_ + "/config.json";
  const std::string home_ = "/home/ann";

  void SetUp() override { std::filesystem::create_directories(store_); }
};

TEST_F(MigrateConfigTest, AddsMissingDefaultsOnce) {
  // The home folder written out in full is the same root as "~".
  WriteText(file_, R"({"roots": ["/home/ann/", 7, "/opt"], "x": true})");
  auto changed = MigrateConfig(store_, home_);
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_TRUE(*changed);
  // Missing defaults go after the user's entries, and the 7, which is no path, stays where it was.
  EXPECT_EQ(ReadText(file_),
            R"({"defaultRootsVersion":2,"roots":["/home/ann/",7,"/opt",)"
            R"("/usr","/var"],"x":true})");

  // Migrated once: a root the user removes later is not added back.
  WriteText(file_, R"({"defaultRootsVersion":2,"roots":["~"]})");
  changed = MigrateConfig(store_, home_);
  ASSERT_TRUE(changed);
  EXPECT_FALSE(*changed);
  EXPECT_EQ(ReadText(file_), R"({"defaultRootsVersion":2,"roots":["~"]})");
}

// Each of these texts counts as not yet migrated, 1.5 included since it is below 2, and ends with
// the four defaults in their home form.
TEST_F(MigrateConfigTest, RootsThatAreNotAnArrayStartOver) {
  for (const char* text : {"null", "{}", R"({"roots": "~"})",
                           R"({"roots": [], "defaultRootsVersion": 1.5})"}) {
    WriteText(file_, text);
    auto changed = MigrateConfig(store_, home_);
    ASSERT_TRUE(changed) << text;
    EXPECT_TRUE(*changed) << text;
    json doc = json::parse(ReadText(file_));
    EXPECT_EQ(doc["roots"], json::parse(R"(["~", "/usr", "/opt", "/var"])"))
        << text;
    EXPECT_EQ(doc["defaultRootsVersion"], 2) << text;
  }
}

TEST_F(MigrateConfigTest, MissingOrBadFileIsLeftAlone) {
  auto changed = MigrateConfig(store_, home_);
  ASSERT_TRUE(changed);
  EXPECT_FALSE(*changed);
  EXPECT_FALSE(std::filesystem::exists(file_));
  EXPECT_FALSE(std::filesystem::exists(store_ + "/config.lock"));

  // A cut-off document fails in ReadConfigObject, before the write, so its text survives.
  WriteText(file_, "{\"roots\": [");
  changed = MigrateConfig(store_, home_);
  ASSERT_FALSE(changed);
  EXPECT_TRUE(changed.error().message().starts_with("config.json: "));
  EXPECT_EQ(ReadText(file_), "{\"roots\": [");
}

}  // namespace
}  // namespace brevane::agent
