/*
 * Drives ParseBudget on plain text and SetConfig on a store in a temporary directory, then looks
 * at the file, its mode and the error messages. The fixture only names the store, so SetConfig has
 * to make it unless a test creates it first. File parses the current text afresh at each call, so
 * a check sees what was really written. The last test forks a second writer to check that two
 * processes do not lose each other's changes.
 */
#include "agent/config_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "agent/config.h"
#include "agent/config_object.h"
#include "agent/test_dir.h"

namespace brevane::agent {
namespace {

using nlohmann::json;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

TEST(ParseBudget, Sizes) {
  struct Case {
    const char* text;
    std::uint64_t bytes;  // 0 with ok = false: refused
    bool ok;
  };
  // The bounds are tried on both sides: 10MB and 1024TiB pass, 9MB and 1025TiB do not. "2PB" fails
  // because only its "B" is a known unit and "2P" is no number; "500mb" fails because units are
  // case-sensitive. In "1e9" the exponent belongs to the number.
  const Case cases[] = {
      {"default", 0, true},
      {"500MB", 500'000'000, true},
      {"1GiB", 1'073'741'824, true},
      {" 2 GB ", 2'000'000'000, true},
      {"10MB", 10'000'000, true},
      {"10000000", 10'000'000, true},
      {"1.5GB", 1'500'000'000, true},
      {"10000000.9B", 10'000'000, true},
      {"1024TiB", 1ull << 50, true},
      {"1e9", 1'000'000'000, true},
      {"9MB", 0, false},
      {"2PB", 0, false},
      {"1025TiB", 0, false},
      {"", 0, false},
      {"MB", 0, false},
      {"500mb", 0, false},
      {" default", 0, false},
      {"-1GB", 0, false},
      {"nan", 0, false},
      {"inf", 0, false},
      {"1e400", 0, false},
      {"5 00MB", 0, false},
  };
  for (const Case& c : cases) {
    auto got = ParseBudget(c.text);
    if (c.ok) {
      ASSERT_TRUE(got) << c.text << ": " << got.error().message();
      EXPECT_EQ(*got, c.bytes) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      // The text is quoted as typed, spaces included, not as trimmed for parsing.
      EXPECT_EQ(got.error().message(),
                std::string("history-budget: \"") + c.text +
                    "\" is not a size of at least 10MB (e.g. 500MB, 2GB), or "
                    "default");
    }
  }
}

class SetConfigTest : public ::testing::Test {
 protected:
  TempDir dir_;
  const std::string store_ = dir_.path() + "/store";
  const std::string file_ = store_ + "/config.json";

  json File() { return json::parse(ReadText(file_)); }
  void Put(const std::string& text) {
    std::filesystem::create_directories(store_);
    WriteText(file_, text);
  }
};

// The cases share one file and build on each other, so the text compared at the end holds the last
// value stored for each key: historyBudget is 0 from "default", not 500000000. Throttle levels are
// stored as strings, percentages as numbers.
TEST_F(SetConfigTest, StoresEachKeyInItsForm) {
  struct Case {
    const char* key;
    const char* value;
    const char* json_key;
    json stored;
  };
  const Case cases[] = {
      {"throttle", "25%", "throttle", "25"},
      {"throttle", "none", "throttle", "none"},
      {"battery-min", "20%", "minBatteryPercent", 20},
      {"battery-min", "100", "minBatteryPercent", 100},
      {"battery-min", "off", "minBatteryPercent", 0},
      {"auto-update", "off", "autoUpdate", false},
      {"auto-update", "true", "autoUpdate", true},
      {"history-budget", "500MB", "historyBudget", 500'000'000},
      {"history-budget", "default", "historyBudget", 0},
      {"scan-every", "1w", "scanEvery", "1w"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetConfig(store_, c.key, c.value)) << c.key << " " << c.value;
    EXPECT_EQ(File()[c.json_key], c.stored) << c.key << " " << c.value;
  }
  // Two-space indentation, keys in byte order, one final newline.
  EXPECT_EQ(ReadText(file_),
            "{\n  \"autoUpdate\": true,\n  \"historyBudget\": 0,\n"
            "  \"minBatteryPercent\": 0,\n  \"scanEvery\": \"1w\",\n"
            "  \"throttle\": \"none\"\n}\n");
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(store_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Only the file and its lock: no temporary file is left behind.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(store_)) {
    ++entries;
    EXPECT_TRUE(e.path().filename() == "config.json" ||
                e.path().filename() == "config.lock")
        << e.path();
  }
  EXPECT_EQ(entries, 2);
}

TEST_F(SetConfigTest, RefusesBadValuesWithoutTouchingTheFile) {
  // SetConfig writes indented text, so even a rewrite with unchanged values would differ from this
  // compact form.
  const std::string before = "{\"throttle\":\"10\"}";
  Put(before);
  struct Case {
    const char* key;
    const char* value;
    const char* error;
  };
  // A throttle message shows the level after one percent sign is removed, hence "30" for "30%" and
  // "50%" for "50%%"; a battery message shows the value as typed. "roots" is a key of the file but
  // not a setting SetConfig can change.
  const Case cases[] = {
      {"battery-min", "0",
       "battery-min: \"0\" is not a percentage from 1 to 100, or off"},
      {"battery-min", "101%",
       "battery-min: \"101%\" is not a percentage from 1 to 100, or off"},
      {"battery-min", "20%%",
       "battery-min: \"20%%\" is not a percentage from 1 to 100, or off"},
      {"battery-min", "+5",
       "battery-min: \"+5\" is not a percentage from 1 to 100, or off"},
      {"auto-update", "yes", "auto-update: \"yes\" is not on or off"},
      {"auto-update", "On", "auto-update: \"On\" is not on or off"},
      {"throttle", "30%", "throttle: \"30\" is not 10, 25, 50, 75 or none"},
      {"throttle", "50%%", "throttle: \"50%\" is not 10, 25, 50, 75 or none"},
      {"scan-every", "2h",
       "scan-every: \"2h\" is not one of manual, 1h, 6h, 12h, 24h, 1w"},
      {"history-budget", "9MB",
       "history-budget: \"9MB\" is not a size of at least 10MB (e.g. 500MB, "
       "2GB), or default"},
      {"roots", "/x",
       "unknown setting \"roots\" (scan-every, battery-min, auto-update, "
       "throttle or history-budget)"},
  };
  for (const Case& c : cases) {
    Status st = SetConfig(store_, c.key, c.value);
    ASSERT_FALSE(st) << c.key << " " << c.value;
    EXPECT_EQ(st.error().message(), c.error);
  }
  EXPECT_EQ(ReadText(file_), before);
}

TEST_F(SetConfigTest, KeepsOtherKeysAndDropsTheOlderInterval) {
  Put(R"({"scanEveryHours": 24, "roots": ["~/Code"], "futureKey": {"a": [1, 2.5, null]},
          "autoUpdate": false})");
  ASSERT_TRUE(SetConfig(store_, "scan-every", "6h"));
  json want = json::parse(R"({"scanEvery": "6h", "roots": ["~/Code"],
      "futureKey": {"a": [1, 2.5, null]}, "autoUpdate": false})");
  // The whole document is compared, so a leftover scanEveryHours would fail here as surely as a
  // lost futureKey.
  EXPECT_EQ(File(), want);
}

TEST_F(SetConfigTest, FilesThatDoNotDecodeStayAsTheyAre) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // With the object around it this nests 101 levels, under the kMaxConfigDepth of 128; deep
  // reaches 201 the same way.
  const std::string flat_enough =
      "{\"x\":" + std::string(100, '[') + std::string(100, ']') + "}";
  // In turn: cut off, an array, a string, a byte that is not valid UTF-8, and nested too deeply.
  for (const std::string& text :
       {std::string("{\"throttle\": "), std::string("[1, 2]"),
        std::string("\"text\""), std::string("{\"a\":\"\xff\"}"),
        "{\"x\":" + deep + "}"}) {
    Put(text);
    Status st = SetConfig(store_, "throttle", "25");
    ASSERT_FALSE(st) << text;
    EXPECT_TRUE(st.error().message().starts_with("config.json: "))
        << st.error().message();
    EXPECT_EQ(ReadText(file_), text);
  }
  // Nesting below the bound is kept like any other unknown key.
  Put(flat_enough);
  ASSERT_TRUE(SetConfig(store_, "throttle", "25"));
  EXPECT_EQ(File()["x"], json::parse(flat_enough)["x"]);
}

TEST_F(SetConfigTest, NullFileCountsAsEmpty) {
  Put("null");
  ASSERT_TRUE(SetConfig(store_, "auto-update", "on"));
  EXPECT_EQ(File(), json::parse(R"({"autoUpdate": true})"));
}

// The stat succeeds and the size check passes over a folder, so the error comes from reading it.
// Only ENOENT may count as an empty object; otherwise unreadable settings could be replaced by a
// single key.
TEST_F(SetConfigTest, UnreadableFileIsAnErrorNotAnEmptyObject) {
  std::filesystem::create_directories(file_);  // a folder where the file is
  Status st = SetConfig(store_, "throttle", "25");
  ASSERT_FALSE(st);
  EXPECT_TRUE(std::filesystem::is_directory(file_));
}

// Two processes change different keys of one file over and over at the same
// time. Each checks, before and after every change of its own, that its key
// still holds the value it wrote last: a writer that read the file before
// the other's rename and wrote after it would lose the other's change.
TEST_F(SetConfigTest, ConcurrentWritersKeepEachOthersKeys) {
  constexpr int kRounds = 100;
  ASSERT_TRUE(SetConfig(store_, "battery-min", "1"));
  ASSERT_TRUE(SetConfig(store_, "history-budget", "10000000"));
  // Both keys exist from the start: every reading holds exactly two.

  // 0 when every check held; else the round that failed.
  auto writer = [this](const char* key, const char* json_key,
                       auto value_of) -> int {
    // Both keys must be present, so a writer that dropped the other's key is caught too. A file
    // that does not parse counts as a failed check rather than an exception, which must not escape
    // from the child's copy of the test.
    auto holds = [&](const json& want) {
      try {
        json now = json::parse(ReadText(file_));
        return now.size() == 2 && now[json_key] == want;
      } catch (...) {
        return false;
      }
    };
    for (int round = 1; round <= kRounds; ++round) {
      auto [text, stored] = value_of(round);
      if (round > 1 && !holds(value_of(round - 1).second)) return round;
      if (!SetConfig(store_, key, text)) return round;
      if (!holds(stored)) return round;
    }
    return 0;
  };
  auto battery = [](int round) {
    // Stays within 1 to 100: round 1 gives 2, round 99 gives 100 and round 100 gives 1.
    // Neighbouring rounds differ, so a value put back from an older read shows.
    int percent = round % 100 + 1;
    return std::pair{std::to_string(percent), json(percent)};
  };
  auto budget = [](int round) {
    std::uint64_t bytes = 10'000'000 + static_cast<std::uint64_t>(round);
    return std::pair{std::to_string(bytes), json(bytes)};
  };

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Failures recorded in the child would be lost with it, so its result travels in the exit
  // status. _exit runs no destructors, which leaves the fixture's teardown to the parent.
  if (child == 0) {
    int failed = writer("history-budget", "historyBudget", budget);
    ::_exit(failed == 0 ? 0 : 1);
  }
  int failed = writer("battery-min", "minBatteryPercent", battery);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Checked after waitpid, so the child is collected even when this writer failed.
  EXPECT_EQ(failed, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  json final_doc = File();
  EXPECT_EQ(final_doc["minBatteryPercent"], battery(kRounds).second);
  EXPECT_EQ(final_doc["historyBudget"], budget(kRounds).second);
}

}  // namespace
}  // namespace brevane::agent
