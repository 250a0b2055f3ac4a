// The QA script driver over the default fixture: what each step prints,
// the bad steps and their texts, the step lists of both options.
#include "app/offscreen/qa_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/offscreen/offscreen_child_for_test.h"
#include "app/offscreen/state_line.h"
#include "files/temp_dir_for_test.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using kit::Json;

// Splits the captured output at its newlines and parses each piece, so "{}\n{}\n" gives two values
// and empty output gives none. The last line needs its newline too, since the next start is
// reckoned from the newline found.
std::vector<Json> JsonLines(const std::string& out) {
  std::vector<Json> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    lines.push_back(Json::parse(out.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

// The outcome of one run next to what it printed. After a bad step the lines still hold what came
// before it, which is how the tests tell a script that stopped midway from one that never began.
struct Played {
  Status status;
  std::vector<Json> lines;
};

// Runs the driver inside the test process and catches its standard output. The fixture is read
// again on each call, so no case sees the model another one left behind. The driver has to return
// before the captured text is fetched, which is why its status is kept in a variable first.
Played Play(const std::vector<std::string>& steps,
            const std::vector<std::string>& args = {}) {
  Result<Fixture> fixture = Fixture::read(BREVANE_DEFAULT_FIXTURE);
  EXPECT_TRUE(fixture);
  ::testing::internal::CaptureStdout();
  Status status = Offscreen::interact(*fixture, steps, args);
  return {status, JsonLines(::testing::internal::GetCapturedStdout())};
}

// Each row is a whole script of its own, and an error, where one is expected, belongs to its last
// step. Accepted steps that change nothing are listed beside rejected ones, because the driver
// treats an argument that names nothing differently from one it cannot read.
TEST(QAScriptTest, StepsAndTheirArguments) {
  const std::string unknown = "--qa-script: unknown step ";
  const struct {
    std::vector<std::string> steps;
    std::string error;  // "": the script runs through
  } cases[] = {
      {{"mode  rings"}, ""},  // the argument " rings" names no mode
      {{"key ["}, ""},
      {{"key x"}, "--qa-script: key takes [ ] { or }"},
      {{"key"}, unknown + "key"},
      {{"drag 0 0.5 1"}, ""},  // no history: nothing changes
      {{"drag 1.5"}, "invalid drag positions"},
      {{"drag 0 x"}, "invalid drag positions"},
      {{"drag"}, "invalid drag positions"},
      {{"wait 0"}, ""},
      {{"wait 3600.5"}, "invalid wait duration"},
      {{"wait -1"}, "invalid wait duration"},
      {{"wait soon"}, "invalid wait duration"},
      {{"scrub 0"}, ""},
      {{"scrub -1"}, "invalid scrub index"},
      {{"scrub 2"}, "invalid scrub index"},  // two stops
      {{"scrub"}, "invalid scrub index"},
      {{"hover 600,350"}, ""},
      {{"hover 600 350"}, ""},  // a path, which names nothing
      {{"hover 10000000,0"}, "invalid hover coordinates"},
      {{"hover nan,0"}, "invalid hover coordinates"},
      {{"mode rings", "nope"}, unknown + "nope"},
  };
  for (const auto& c : cases) {
    const Played got = Play(c.steps);
    const std::string shown = c.steps.back();
    if (c.error.empty()) {
      EXPECT_TRUE(got.status) << shown << got.status.error().message();
      // One line for "start" and one for each step, so a script of one step prints two lines.
      EXPECT_EQ(got.lines.size(), c.steps.size() + 1) << shown;
      EXPECT_EQ(got.lines.back()["step"], c.steps.back()) << shown;
    } else {
      // Fatal, unlike the checks around it, because the next line reads the error, which exists
      // only in a failed status.
      ASSERT_FALSE(got.status) << shown;
      EXPECT_EQ(got.status.error().message(), c.error) << shown;
      // The failing step prints nothing; the lines before it stay.
      EXPECT_EQ(got.lines.size(), c.steps.size()) << shown;
    }
  }
  // The table only shows that these steps were accepted; these three plays check what they did.
  // The doubled space leaves the mode at its starting value, coordinates without a comma hover
  // nothing, and the same numbers with a comma do hit a node.
  EXPECT_EQ(Play({"mode  rings"}).lines.back()["mode"], "flame");
  EXPECT_EQ(Play({"hover 600 350"}).lines.back()["hover"], nullptr);
  EXPECT_NE(Play({"hover 600,350"}).lines.back()["hover_id"], nullptr);
}

// Plays one script in which later steps build on earlier ones, so each row lists all the values
// expected at that point and not only the one just changed. With two past stops the comparison
// starts at index 1, "scrub 0" moves it to the oldest, and "key [" then has nowhere further back
// to go. Zooming out restores the focus but keeps the mode and the comparison.
TEST(QAScriptTest, AScriptOverTheDefaultFixture) {
  const Played got = Play({"mode rings", "zoom Code", "scrub 0", "key [",
                           "zoom-out", "scan-now", "cancel"},
                          {"--stops", "168h,24h"});
  ASSERT_TRUE(got.status) << got.status.error().message();
  // Seven steps and the start line make eight. The loop below indexes the expected rows by line,
  // so a different count must end the test here.
  ASSERT_EQ(got.lines.size(), 8u);
  const struct {
    const char* step;
    const char* mode;
    const char* focusEnd;
    int compare;
    bool scanning;
  } expected[] = {
      {"start", "flame", "/jorvin", 1, false},
      {"mode rings", "rings", "/jorvin", 1, false},
      {"zoom Code", "rings", "/jorvin/Code", 1, false},
      {"scrub 0", "rings", "/jorvin/Code", 0, false},
      {"key [", "rings", "/jorvin/Code", 0, false},
      {"zoom-out", "rings", "/jorvin", 0, false},
      {"scan-now", "rings", "/jorvin", 0, true},
      {"cancel", "rings", "/jorvin", 0, false},
  };
  for (std::size_t i = 0; i < got.lines.size(); ++i) {
    const Json& line = got.lines[i];
    // The number of top-level keys that qaState writes. Adding or removing a key there means
    // changing this number as well.
    EXPECT_EQ(line.size(), 24u) << i;
    EXPECT_EQ(line["step"], expected[i].step);
    EXPECT_EQ(line["mode"], expected[i].mode) << i;
    EXPECT_TRUE(
        line["focus"].get<std::string>().ends_with(expected[i].focusEnd))
        << line["focus"];
    EXPECT_EQ(line["compare_index"], expected[i].compare) << i;
    EXPECT_EQ(line["scanning"], expected[i].scanning) << i;
    // Three stops: 168h, 24h and the present.
    EXPECT_EQ(line["t"], 2) << i;
  }
}

// Pins the rounding and the missing values. A quarter of 7 is 1.75 and gives 1, and a quarter of
// -7 gives -1, where rounding down would give -2. The second child has no growth and must stay
// without one, even at factor 0, which turns known growths into 0.
TEST(QAScriptTest, PastStopsUnderADayGrewLess) {
  kit::TreeNode node;
  node.growth = 7;
  node.children.resize(2);
  node.children[0].growth = -7;
  const struct {
    double factor;
    std::int64_t top, child;
  } cases[] = {{0.25, 1, -1}, {1, 7, -7}, {0, 0, 0}};
  for (const auto& c : cases) {
    const kit::TreeNode scaled = Offscreen::scaledGrowth(node, c.factor);
    EXPECT_EQ(scaled.growth, c.top) << c.factor;
    EXPECT_EQ(scaled.children[0].growth, c.child) << c.factor;
    EXPECT_EQ(scaled.children[1].growth, std::nullopt) << c.factor;
  }
}

// Fixes the exact bytes of a line: keys sorted at every depth, a whole double written without its
// fraction, slashes escaped, and a byte that is not valid UTF-8 replaced by U+FFFD, whose three
// bytes are ef bf bd.
TEST(QAScriptTest, StateLineWriter) {
  const struct {
    Json value;
    std::string line;
  } cases[] = {
      {{{"b", 2.0}, {"a", nullptr}}, R"({"a":null,"b":2})"},
      {{{"p", "/a/b"}}, R"({"p":"\/a\/b"})"},
      {{{"x", 0.5}, {"n", {{"z", 1}, {"y", true}}}},
       R"({"n":{"y":true,"z":1},"x":0.5})"},
      {Json("a\xff"), "\"a\xef\xbf\xbd\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Offscreen::stateLine(c.value), c.line) << c.line;
}

// Runs the built program as a child process, so option parsing, exit codes and the standard error
// text are covered as well as the steps. A step list that cannot be read fails before the start
// line, while a bad step fails after it.
TEST(QAScriptTest, StepListsOfTheBuiltApp) {
  files::testing::TempDir tmp;
  const fs::path dir(tmp.path());
  fs::create_directories(dir / "home");
  fs::copy_file(BREVANE_DEFAULT_FIXTURE, dir / "tree.json");
  std::ofstream(dir / "script.json") << R"(["mode rings"])";
  // Opening a FIFO for reading blocks until a writer appears, so a program that opened this one
  // would hang instead of failing.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  {
    // The inner scope closes the stream, so that the whole file is on disk before a child process
    // reads it.
    std::ofstream big(dir / "big.json");
    // One byte more than the limit: 16 shifted left by 20 is 16,777,216 bytes, and a file of just
    // that size would still be allowed.
    big << std::string((16u << 20) + 1, ' ');
  }
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int code;
    std::vector<std::string> steps;  // the step of each line printed
    std::string err;
  } cases[] = {
      {{"--interact", "a:b,,c"},
       {},
       1,
       {"start"},
       "brevane: --qa-script: unknown step a b\n"},
      {{"--interact", "mode:rings,,zoom-out"},
       {},
       0,
       {"start", "mode rings", "zoom-out"},
       ""},
      {{"--qa-script", "{}"},
       {},
       1,
       {},
       "brevane: --qa-script: a JSON array of steps\n"},
      {{"--qa-script", "[1]"},
       {},
       1,
       {},
       "brevane: --qa-script: a JSON array of steps\n"},
      {{"--qa-script", "[]"}, {}, 0, {"start"}, ""},
      {{"--qa-script", "script.json"}, {}, 0, {"start", "mode rings"}, ""},
      // A FIFO is never opened: its name is read as JSON.
      {{"--qa-script", "fifo"},
       {},
       1,
       {},
       "brevane: --qa-script: not valid JSON\n"},
      {{"--qa-script", "big.json"},
       {},
       1,
       {},
       "brevane: --qa-script: big.json is larger than 16 MiB\n"},
      // The fake scan runs in the slices the driver gives it: still under
      // way after 0.5 s (a 3 s scan leaves a loaded machine room), over
      // once its time has passed.
      {{"--interact", "scan-now,wait:0.4,wait:3.2"},
       {"BREVANE_FAKE_SCAN=3"},
       0,
       {"start", "scan-now", "wait 0.4", "wait 3.2"},
       ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--fixture", "tree.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testing::ChildOutcome got = testing::RunOffscreen(dir, args, c.env);
    const std::string shown = c.args.back();
    EXPECT_EQ(got.code, c.code) << shown << got.err;
    EXPECT_EQ(got.err, c.err) << shown;
    const std::vector<Json> lines = JsonLines(got.out);
    // Fatal, because the loop and the scan checks below index the lines by position.
    ASSERT_EQ(lines.size(), c.steps.size()) << shown << got.out;
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i]["step"], c.steps[i]) << shown;
    if (!c.env.empty()) {
      EXPECT_EQ(lines[1]["scanning"], true);
      EXPECT_EQ(lines[2]["scanning"], true);
      EXPECT_EQ(lines[3]["scanning"], false);
    }
  }
}

// The privacy steps walk the review on the permissions' own model calls;
// the answers and the snooze stay in memory, so the run's home stays
// empty.
TEST(QAScriptTest, PrivacyStepsReachNoSettings) {
  files::testing::TempDir tmp;
  const fs::path dir(tmp.path());
  fs::create_directories(dir / "home");
  fs::copy_file(BREVANE_DEFAULT_FIXTURE, dir / "tree.json");
  std::ofstream(dir / "privacy.json") << R"({"ok": true, "privacy": {
    "folders": [
      {"path": "/home/u/Desktop", "label": "~/Desktop", "kind": "protected",
       "state": "needs_permission", "bytes": 2000000000},
      {"path": "/home/u/Documents", "label": "~/Documents",
       "kind": "protected", "state": "needs_permission", "bytes": 500000000}],
    "needs_permission": 2, "unmeasured_bytes": 2500000000,
    "full_disk_access": false, "full_disk_access_known": true}})";
  const testing::ChildOutcome got = testing::RunOffscreen(
      dir, {"--fixture", "tree.json", "--privacy", "privacy.json", "--interact",
            "review,review-folders,allow,next,deny,next,snooze,fda-on,"
            "close-review"});
  ASSERT_EQ(got.code, 0) << got.err;
  const std::vector<Json> lines = JsonLines(got.out);
  ASSERT_EQ(lines.size(), 10u);
  // One row per line, the start line first. Both "allow" and "deny" add a probed folder but leave
  // the stage alone, and only "next" moves on. The banner outlasts both answers and goes with
  // "snooze".
  const struct {
    const char* stage;  // "": no review
    std::size_t probed;
    bool banner;
    bool fullDiskAccess;
  } expected[] = {
      {"", 0, true, false},
      {"overview", 0, true, false},
      {"Step 1 of 2", 0, true, false},
      {"Step 1 of 2", 1, true, false},
      {"Step 2 of 2", 1, true, false},
      {"Step 2 of 2", 2, true, false},
      {"summary", 2, true, false},
      {"summary", 2, false, false},
      {"summary", 2, false, true},
      {"", 2, false, true},
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Json& privacy = lines[i]["privacy"];
    ASSERT_TRUE(privacy.is_object()) << i;
    EXPECT_EQ(privacy.size(), 13u) << i;
    const std::string stage = expected[i].stage;
    // A closed review is null in the state line and has no stage to read, so it is compared as the
    // empty text of the table.
    EXPECT_EQ(privacy["review"].is_null() ? "" : privacy["review"]["stage"],
              stage)
        << i;
    EXPECT_EQ(privacy["probed"].size(), expected[i].probed) << i;
    EXPECT_EQ(!privacy["banner"].is_null(), expected[i].banner) << i;
    EXPECT_EQ(privacy["full_disk_access"], expected[i].fullDiskAccess) << i;
  }
  EXPECT_EQ(lines[6]["privacy"]["review"]["steps"],
            Json({"Allow Desktop: Allowed", "Allow Documents: Not allowed"}));
  EXPECT_TRUE(fs::is_empty(dir / "home"));
}

}  // namespace
}  // namespace brevane::ui
