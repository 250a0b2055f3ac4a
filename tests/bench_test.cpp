// The bench command on a small tree with the real peers of this machine
// (never the million-file image): the result file, the printed summary,
// the verdict and the argument errors. Others may be running peers here,
// so the runs record despite contention.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "run_engine.h"
#include "scan_fixture.h"

namespace brevane::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A file that cannot be opened gives an empty string. The non-throwing parse below then yields a
// value that is not an object, and the test fails with the engine's error text instead of an
// exception.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class BenchTest : public ::testing::Test {
 protected:
  // Makes three files of 3,000 bytes, one of them in a subfolder, which is where the file count of
  // 3 below comes from. The result folder is not created here; the engine has to make it along
  // with its parent.
  BenchTest() {
    tree_ = tmp_.path() + "/tree";
    out_ = tmp_.path() + "/results/run";
    fs::create_directories(tree_ + "/sub");
    for (const char* name : {"/a", "/b", "/sub/c"}) {
      std::ofstream(tree_ + name) << std::string(3000, 'x');
    }
  }
  Outcome Bench(std::vector<std::string> args) const {
    // The command word must come first, so the fixed arguments go in front of the caller's options
    // and folders. The vector is taken by value, which leaves the caller's copy alone.
    args.insert(args.begin(), {"bench", "--fixtures=false", "--out", out_,
                               "--allow-contention"});
    return RunEngine(args, {{"HOME", tmp_.path()}, {"TMPDIR", tmp_.path()}});
  }
  TempDir tmp_;
  std::string tree_, out_;
};

TEST_F(BenchTest, OneRepeatWithThePeersOfThisMachine) {
  Outcome r = Bench({"--repeats", "1", "--timeout", "2m", tree_});
  // The name joins a three-digit number, 000 for the first target, to the target folder's last
  // component.
  const nlohmann::json doc =
      nlohmann::json::parse(Slurp(out_ + "/000-tree.json"), nullptr, false);
  ASSERT_TRUE(doc.is_object()) << r.err;
  const nlohmann::json& env = doc["env"];
  EXPECT_EQ(env["Target"], tree_);
  EXPECT_EQ(env["TargetFiles"], 3);
  EXPECT_THAT(env["OS"].get<std::string>(), ::testing::StartsWith("linux/"));
  std::vector<std::string> tools;
  for (const auto& t : env["Tools"]) {
    tools.push_back(t["Name"]);
    // Durations are stored in nanoseconds: 2m is 120 * 1,000,000,000.
    EXPECT_EQ(t["Timeout"], 120'000'000'000LL);
  }
  ASSERT_GE(tools.size(), 2u);
  EXPECT_EQ(tools[0], "brevane");
  EXPECT_EQ(tools[1], "brevane-readdir");
  // One repeat means one run for each timed tool.
  ASSERT_EQ(doc["runs"].size(), tools.size());
  for (const auto& run : doc["runs"]) {
    EXPECT_EQ(run["ExitCode"], 0) << run.dump();
    EXPECT_GT(run["Wall"], 0);
    EXPECT_GT(run["MaxRSS"], 0);
    if (run["Tool"].get<std::string>().starts_with("brevane")) {
      EXPECT_EQ(run["Files"], 3);
    } else {
      EXPECT_FALSE(run.contains("Files"));
    }
  }
  // Every peer this build knows is timed or skipped, never both.
  std::set<std::string> named(tools.begin(), tools.end());
  for (const auto& s : env["Skipped"]) {
    // The set starts with the timed tools, so the insert fails for a tool that is also listed as
    // skipped, or skipped twice. The size check below then catches one that is in neither list.
    EXPECT_TRUE(named.insert(s["Name"]).second) << s.dump();
  }
  EXPECT_EQ(named.size(), 11u);
  EXPECT_THAT(r.out, HasSubstr("tree           brevane          median "));
  EXPECT_THAT(r.out, HasSubstr("tree           mole             skipped: "
                               "analyze-go is an interactive TUI with no "
                               "batch mode\n"));
  const bool peers = std::ranges::count(tools, "du") == 1 &&
                     std::ranges::count(tools, "gdu") == 1 &&
                     std::ranges::count(tools, "ncdu") == 1;
  // The verdict depends on what is installed: without all three of these tools the run still
  // writes its results but ends with status 1.
  if (peers) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(doc["verdict"], "<nil>");
    // Looks at the raw text, because a JSON parser reads the escaped and the plain angle brackets
    // as the same string.
    EXPECT_THAT(Slurp(out_ + "/000-tree.json"),
                HasSubstr("\"verdict\": \"\\u003cnil\\u003e\""));
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("inconclusive: required competitor"));
  }
  EXPECT_EQ(fs::status(out_ + "/000-tree.json").permissions() & fs::perms::all,
            fs::perms(0644));
}

TEST_F(BenchTest, NothingToTimeAndBadArguments) {
  // No folder to time is not an error: the result folder is made and left empty.
  Outcome none = Bench({});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_TRUE(fs::is_directory(out_));
  EXPECT_TRUE(fs::is_empty(out_));

  Outcome zero = Bench({"--repeats", "0", tree_});
  EXPECT_EQ(zero.status, 1);
  EXPECT_THAT(zero.err,
              HasSubstr(tree_ + ": inconclusive: brevane had 0 failures / 0 "
                                "good runs"));
  const nlohmann::json doc =
      nlohmann::json::parse(Slurp(out_ + "/000-tree.json"), nullptr, false);
  // With no runs the file holds null in both places, not an empty array or object.
  EXPECT_TRUE(doc["runs"].is_null());
  EXPECT_TRUE(doc["summary"].is_null());

  Outcome timeout = Bench({"--timeout", "0s", tree_});
  EXPECT_EQ(timeout.status, 1);
  EXPECT_EQ(timeout.err, "brevane: bench: --timeout must be positive\n");

  Outcome flag = Bench({"--no-such-flag"});
  EXPECT_EQ(flag.status, 1);
}

// With two folders every line of the verdict is one of the engine's
// lines and names its folder.
TEST_F(BenchTest, EveryInconclusiveLineNamesItsFolderAfterThePrefix) {
  const std::string other = tmp_.path() + "/other";
  fs::create_directories(other);
  // Zero repeats leave both folders without a good run, so each must get its own inconclusive
  // line.
  Outcome r = Bench({"--repeats", "0", tree_, other});
  EXPECT_EQ(r.status, 1);
  std::istringstream lines(r.err);
  std::set<std::string> folders;
  for (std::string line; std::getline(lines, line);) {
    for (const std::string& dir : {tree_, other}) {
      if (line.starts_with("brevane: " + dir + ": inconclusive: ")) {
        folders.insert(dir);
      }
    }
    EXPECT_THAT(line, ::testing::StartsWith("brevane: ")) << r.err;
    // Dropping the first character hides the prefix at the start, so a match here would mean a
    // second prefix inside the same line.
    EXPECT_THAT(line.substr(1), ::testing::Not(HasSubstr("brevane: ")))
        << r.err;
  }
  EXPECT_EQ(folders, (std::set<std::string>{tree_, other})) << r.err;
}

TEST_F(BenchTest, TheImageNeedsRootAndSaysWhatElseWorks) {
  // Only root can switch to another user id with setpriv.
  if (::geteuid() != 0) GTEST_SKIP() << "runs the engine as nobody";
  // Bench is not used here because it passes --fixtures=false, and this test needs the engine to
  // ask for the image.
  Outcome r =
      RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  BREVANE_BINARY, "bench", "--out", out_});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("needs root"));
  EXPECT_THAT(r.err, HasSubstr("--fixtures=false"));
  // The refusal must come before the result folder is made.
  EXPECT_FALSE(fs::exists(out_));
}

}  // namespace
}  // namespace brevane::e2e
