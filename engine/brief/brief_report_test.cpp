/*
 * Tests the brief report at two levels. The Brief fixture runs briefReport against a temporary
 * store: once after a real scan of git worktrees and node_modules folders, once with no index, and
 * once with old saved roots under a fake clock. The plain tests feed fixed values to the deadline,
 * text and disk-line functions. Several checks compare the document with the text made from it, so
 * that the two forms stay in step. The real-scan test needs git and sleep on the path.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "brief/brief.h"
#include "covering/test_store.h"
#include "scanrun/run.h"

// POSIX leaves it to the program to declare this; Spawn passes it on so that children inherit the
// test's environment.
extern char** environ;

namespace brevane::brief {
namespace {

namespace fs = std::filesystem;
using covering::testing::ScopedEnv;
using covering::testing::StoreFixture;
using json = nlohmann::json;

// Runs a program with an argument vector in dir; its pid, or -1.
pid_t Spawn(const std::string& dir, std::vector<std::string> args) {
  // The pointers refer into args, which must stay unchanged until the spawn call. The closing null
  // marks the end of the vector.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Descriptors 1 and 2 go to /dev/null, so the children's output doesn't mix with the test log.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 1, 0);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  pid_t pid = -1;
  const int rc =
      posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Waits for the program and expects exit code 0. It returns void because gtest's ASSERT macros
// need that, and args must hold at least two strings, since the last message prints args[1].
void RunIn(const std::string& dir, std::vector<std::string> args) {
  const pid_t pid = Spawn(dir, args);
  ASSERT_GT(pid, 0) << args[0];
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[1];
}

// Creates the parent folders and replaces a file that already exists, which is how the test later
// changes a tracked file.
void Fill(const fs::path& file, std::size_t bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << std::string(bytes, 'x');
}

std::vector<std::string> FreePaths(const json& doc) {
  std::vector<std::string> out;
  for (const json& w : doc["free"]) out.push_back(w["path"].get<std::string>());
  return out;
}

class Brief : public StoreFixture {
 protected:
  // Resolved through canonical because a temporary folder can lie behind a symbolic link, as on
  // macOS; the expected paths would then differ from resolved ones. The base class is built first,
  // so dir_ is ready here.
  const std::string tree_ = fs::canonical(dir_.path()).string() + "/tree";
};

// A repository with unpushed commits, two linked worktrees (one with a
// changed file), and two node_modules folders, one with a process working
// inside: only the clean worktree and the idle node_modules are offered.
TEST_F(Brief, RealScanNeverOffersFoldersInUse) {
  const std::string repo = tree_ + "/repo";
  const std::string remote =
      fs::canonical(dir_.path()).string() + "/remote.git";
  fs::create_directories(repo);
  RunIn(dir_.path(), {"git", "init", "-q", "--bare", remote});
  RunIn(repo, {"git", "init", "-q", "-b", "main"});
  RunIn(repo, {"git", "config", "user.email", "t@example.com"});
  RunIn(repo, {"git", "config", "user.name", "t"});
  Fill(repo + "/a.txt", 100000);
  RunIn(repo, {"git", "add", "."});
  RunIn(repo, {"git", "commit", "-q", "-m", "first"});
  RunIn(repo, {"git", "remote", "add", "origin", remote});
  RunIn(repo, {"git", "push", "-q", "origin", "main"});
  // This second commit is never pushed, so the repository holds work that its remote lacks.
  Fill(repo + "/b.txt", 100000);
  RunIn(repo, {"git", "add", "."});
  RunIn(repo, {"git", "commit", "-q", "-m", "unpushed"});
  RunIn(repo,
        {"git", "worktree", "add", "-q", "-b", "clean", tree_ + "/wt-clean"});
  RunIn(repo,
        {"git", "worktree", "add", "-q", "-b", "dirty", tree_ + "/wt-dirty"});
  // The folders that must be refused are larger than the ones offered: 4 MiB dirty against 3 MiB
  // clean, and 5 MiB busy against 2 MiB idle. Their absence from the list therefore can't be put
  // down to a small size.
  Fill(tree_ + "/wt-clean/big.bin", 3 << 20);
  RunIn(tree_ + "/wt-clean", {"git", "add", "."});
  RunIn(tree_ + "/wt-clean", {"git", "commit", "-q", "-m", "big"});
  Fill(tree_ + "/wt-dirty/big.bin", 4 << 20);
  RunIn(tree_ + "/wt-dirty", {"git", "add", "."});
  RunIn(tree_ + "/wt-dirty", {"git", "commit", "-q", "-m", "big"});
  Fill(tree_ + "/wt-dirty/a.txt", 10);  // a tracked file changed
  Fill(tree_ + "/busy/node_modules/p/x.js", 5 << 20);
  Fill(tree_ + "/idle/node_modules/p/x.js", 2 << 20);

  // The process only has to exist with its working directory inside the folder. It sleeps for 300
  // seconds, far beyond the 20-second probe deadline.
  const pid_t sleeper = Spawn(tree_ + "/busy/node_modules/p", {"sleep", "300"});
  ASSERT_GT(sleeper, 0);
  // Ends and reaps the sleeper even when an assertion leaves the test early. It is set up only
  // after the pid proved positive, since kill with -1 would signal every process the user may
  // signal.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reaper{sleeper};

  scanrun::Options scan;
  scan.json = true;
  ASSERT_TRUE(scanrun::scanRoot(scan, tree_));
  brief::BriefOptions opt;
  // Takes the place of the default budget of at most 200 ms, so that slow git probes don't leave
  // candidates unchecked and the exact list below can be expected.
  opt.deadline = std::chrono::seconds(20);
  auto r = brief::briefReport(opt);
  ASSERT_TRUE(r) << r.error().message();
  const json& doc = r->doc;
  // The order is part of the check: the 3 MiB worktree stands before the 2 MiB node_modules
  // folder.
  EXPECT_EQ(FreePaths(doc),
            (std::vector<std::string>{tree_ + "/wt-clean",
                                      tree_ + "/idle/node_modules"}))
      << doc["free"].dump(2);
  for (const json& w : doc["free"]) EXPECT_TRUE(w["checked"].get<bool>());
  EXPECT_EQ(doc["free_unchecked"], 0);
  EXPECT_EQ(doc["schema"], "brevane.brief/1");
  ASSERT_FALSE(doc["where"].empty());
  EXPECT_EQ(doc["freshness"]["indexes"][0]["root"], tree_);
  EXPECT_EQ(doc["freshness"]["last_scan"]["outcome"], "done");
  const std::string text = brief::briefText(*r);
  EXPECT_EQ(text.substr(0, text.find('\n')), doc["headline"]);
  EXPECT_NE(text.find("Could free (recommendations only"), std::string::npos);
  EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 40);
}

// A missing index is a successful result that carries exit code 3 in after, so the caller can
// still print the document first.
TEST_F(Brief, NoIndexWritesTheShortDocumentAndExitsThree) {
  auto r = brief::briefReport({});
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_TRUE(r->after);
  EXPECT_EQ(r->after->exit_code(), 3);
  const json& doc = r->doc;
  EXPECT_EQ(doc["headline"],
            "No index yet, so brief can't say where the space is.");
  EXPECT_EQ(doc["where"], json::array());
  EXPECT_EQ(doc["free"], json::array());
  EXPECT_TRUE(doc["growth"].is_null());
  // The early return comes before the probes are counted, so the member is absent rather than 0.
  EXPECT_FALSE(doc.contains("free_unchecked"));
  EXPECT_EQ(doc["freshness"]["hint"],
            "run in the background: brevane scan ~ &");
  const std::string text = brief::briefText(*r);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  // The text starts the hint with a capital but adds no full stop, which would otherwise become
  // part of the command.
  EXPECT_TRUE(text.ends_with("Run in the background: brevane scan ~ &\n"));
}

TEST_F(Brief, StaleRootsGetOneQuotedCommandEach) {
  // Ten hours after kT0, the time both roots are saved with, which is well past the 1.5 h named in
  // the text.
  const std::int64_t now =
      covering::testing::kT0 + 10 * 3600 * covering::testing::kSecond;
  ScopedEnv fake_now(
      "BREVANE_FAKE_NOW",
      cli::FormatRFC3339(cli::Time(std::chrono::nanoseconds(now))));
  Save("/opt", covering::testing::kT0, {});
  Save("/srv/My Code", covering::testing::kT0, {});
  auto r = brief::briefReport({});
  ASSERT_TRUE(r) << r.error().message();
  const json& f = r->doc["freshness"];
  EXPECT_TRUE(f["stale"].get<bool>());
  // The path with a blank is quoted and the plain one is not; both roots appear in one hint.
  EXPECT_EQ(f["hint"],
            "run in the background: brevane scan /opt &; brevane scan "
            "'/srv/My Code' &");
  const std::string text = brief::briefText(*r);
  EXPECT_NE(text.find("\nOver 1.5 h old; run in the background: "),
            std::string::npos)
      << text;
}

// The cases are 200 - 120 = 80 ms, then 200 - 180 = 20 raised to the floor of 40, then a flag that
// wins over the budget. The last shows that a negative flag also counts as set and skips the
// floor.
TEST(BriefDeadline, WhatIsLeftOfTheBudget) {
  using std::chrono::milliseconds;
  EXPECT_EQ(brief::briefDeadline(milliseconds(0), milliseconds(120)),
            milliseconds(80));
  EXPECT_EQ(brief::briefDeadline(milliseconds(0), milliseconds(180)),
            milliseconds(40));
  EXPECT_EQ(brief::briefDeadline(milliseconds(3000), milliseconds(500)),
            milliseconds(3000));
  EXPECT_EQ(brief::briefDeadline(milliseconds(-5), milliseconds(0)),
            milliseconds(-5));
}

// The home folder is replaced only as a whole path part: /Users/ab/x merely begins with the same
// letters as /Users/a and stays. An empty home changes nothing.
TEST(BriefText, HomeAndSentences) {
  struct Case {
    std::string text, home, want;
  } cases[] = {
      {"/Users/a", "/Users/a", "~"},
      {"run brevane explain /Users/a/x before deciding", "/Users/a",
       "run brevane explain ~/x before deciding"},
      {"inside /Users/a", "/Users/a", "inside ~"},
      {"/Users/ab/x", "/Users/a", "/Users/ab/x"},
      {"/Users/a/x", "", "/Users/a/x"},
      // Inside quotes "~" would not expand: the command keeps the path.
      {"run brevane explain '/Users/a/My Code' before deciding", "/Users/a",
       "run brevane explain '/Users/a/My Code' before deciding"},
  };
  for (const Case& c : cases) EXPECT_EQ(brief::tildeIn(c.text, c.home), c.want);
  EXPECT_EQ(brief::sentence(""), "");
  EXPECT_EQ(brief::sentence("no process working inside"),
            "No process working inside.");
  // A text that already ends in a full stop doesn't get a second one.
  EXPECT_EQ(brief::sentence("done."), "Done.");
}

// Each step changes one member of the same object and keeps the earlier changes, so the order of
// the steps shows which member wins over which.
TEST(BriefText, DiskLine) {
  json f = {
      {"samples", 10},   {"primary_window", "1h"}, {"primary_reason", "fast"},
      {"filling", true}, {"eta_full_h", "3 h"},    {"confidence", "high"}};
  json disk = {
      {"avail_h", "1.0 GiB"}, {"capacity_h", "2.0 GiB"}, {"forecast", f}};
  EXPECT_EQ(brief::briefDiskLine(disk),
            "1.0 GiB free of 2.0 GiB; full in ~3 h at the last hour's rate "
            "(high confidence).");
  // The window is still "1h" here; the reason alone moves the wording back to today's rate.
  disk["forecast"]["primary_reason"] = "steady";
  EXPECT_NE(brief::briefDiskLine(disk).find("today's rate"), std::string::npos);
  // Filling is still true, so this shows that an estimate of "now" is tested first.
  disk["forecast"]["eta_full_h"] = "now";
  EXPECT_EQ(brief::briefDiskLine(disk),
            "1.0 GiB free of 2.0 GiB; the disk is full.");
  disk["forecast"]["eta_full_h"] = "3 h";
  disk["forecast"]["filling"] = false;
  EXPECT_EQ(brief::briefDiskLine(disk),
            "1.0 GiB free of 2.0 GiB; not filling.");
  // With no samples the remaining forecast members no longer count.
  disk["forecast"]["samples"] = 0;
  EXPECT_EQ(brief::briefDiskLine(disk),
            "1.0 GiB free of 2.0 GiB; no fill forecast yet.");
  // Neither the free space nor a forecast is known, and the line still reads as a full sentence.
  EXPECT_EQ(brief::briefDiskLine(json{{"forecast", nullptr}}),
            "Free space unknown; no fill forecast yet.");
}

}  // namespace
}  // namespace brevane::brief
