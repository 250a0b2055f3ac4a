// The read commands on real scans: du, explain and ledger as a caller runs
// them, against indexes that the scan command saved of trees with hard
// links, a git repository that names commands, names that are not text and
// (as root) clones on an XFS image.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "bridge/xfs_image_for_test.h"
#include "run_engine.h"
#include "scan_fixture.h"

namespace brevane::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p) << text;
}

void Git(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"git", "-C", dir});
  ASSERT_TRUE(bridge::testing::RunQuietly(args)) << args[3];
}

// The keys of an object of a document as it was written.
std::vector<std::string> Keys(const Outcome& r,
                              const std::vector<std::string>& path) {
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(r.out);
  const nlohmann::ordered_json* at = &doc;
  for (const std::string& step : path) {
    at = at->is_array() ? &(*at)[std::stoul(step)] : &(*at)[step];
  }
  std::vector<std::string> keys;
  for (const auto& [k, v] : at->items()) keys.push_back(k);
  return keys;
}

class ReportTest : public ::testing::Test {
 protected:
  ReportTest() {
    store_ = tmp_.path() + "/store";
    home_ = tmp_.path() + "/home";
    fs::create_directories(home_);
    tree_ = tmp_.path() + "/tree";
    // a/ holds two names of one 64 KiB file, b/ a third name of it.
    fs::create_directories(tree_ + "/a/deep");
    fs::create_directories(tree_ + "/b");
    fs::create_directories(tree_ + "/c");
    WriteText(tree_ + "/a/big", std::string(64 << 10, 'x'));
    fs::create_hard_link(tree_ + "/a/big", tree_ + "/a/big2");
    fs::create_hard_link(tree_ + "/a/big", tree_ + "/b/link");
    WriteText(tree_ + "/a/deep/f", std::string(5000, 'y'));
    WriteText(tree_ + "/c/own", std::string(20000, 'z'));
  }

  EnvChanges Env() const {
    return {{"BREVANE_HOME", store_}, {"HOME", home_}, {"TZ", "UTC"}};
  }
  Outcome Run(const std::vector<std::string>& args) const {
    return RunEngine(args, Env());
  }
  void Scan(const std::string& root) const {
    Outcome r = Run({"scan", root});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  nlohmann::json Json(const Outcome& r) const {
    return nlohmann::json::parse(r.out, nullptr, false);
  }

  TempDir tmp_;
  std::string store_, home_, tree_;
};

TEST_F(ReportTest, DuOfARealScan) {
  Scan(tree_);
  Outcome r = Run({"du", tree_, "--json", "--depth", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json d = Json(r);
  EXPECT_EQ(d["schema"], "brevane.du/1");
  EXPECT_EQ(d["path"], tree_);
  EXPECT_EQ(d["index"]["root"], tree_);
  EXPECT_EQ(d["files"], 5);  // every name of the linked file, two others
  // Attributed counts the linked file once; naive counts each name.
  const std::uint64_t attributed = d["attributed"], naive = d["naive"];
  EXPECT_GE(naive, attributed + 2 * (64 << 10));
  ASSERT_TRUE(d["rows"].is_array());
  // Which of a and b owns the linked file depends on the walk's order.
  nlohmann::json a;
  for (const nlohmann::json& row : d["rows"]) {
    if (row["name"] == "a") a = row;
  }
  ASSERT_TRUE(a.contains("rows")) << "depth 2 expands children";
  EXPECT_TRUE(a.contains("shared_among_rows"));

  // Flags after the path give the same result; text form.
  Outcome same = Run({"du", "--depth", "2", "--json", tree_});
  EXPECT_EQ(Json(same)["rows"], d["rows"]);
  r = Run({"du", tree_ + "/a", "--depth", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith(tree_ + "/a: "));
  EXPECT_THAT(r.out,
              HasSubstr("  attributed        naive    exclusive  name\n"));
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);

  r = Run({"du", tree_, "--top", "0", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(Json(r)["rows"].size(), 1u);
  EXPECT_EQ(Json(r)["rows"][0]["kind"], "rest");

  // Too old: everything printed, then exit 4.
  r = RunEngine(
      {"du", tree_, "--max-age", "1s"},
      {{"BREVANE_HOME", store_}, {"BREVANE_FAKE_NOW", "2099-01-01T00:00:00Z"}});
  EXPECT_EQ(r.status, 4);
  EXPECT_THAT(r.out, StartsWith(tree_ + ": "));
  EXPECT_THAT(r.err, HasSubstr("is older than --max-age 1s"));
}

TEST_F(ReportTest, BadInput) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  Scan(tree_);
  for (const Case& c : std::vector<Case>{
           {{"du"}, 2, "brevane: du: exactly one PATH required\n"},
           {{"du", tree_, tree_},
            2,
            "brevane: du: exactly one PATH required\n"},
           {{"du", tree_, "--depth", "-1"},
            2,
            "brevane: du: --depth and --top must be >= 0\n"},
           {{"du", tree_, "--bogus"}, 2, ""},
           {{"explain"}, 2, "brevane: explain: exactly one PATH required\n"},
           {{"explain", tree_, "--deadline", "soon"}, 2, ""},
           {{"ledger", "--bogus"}, 1, ""},
           // The disk view's limit, in the words of the user's flag.
           {{"du", "/", "--depth", "100"},
            2,
            "brevane: du: --depth for / must be 0..64 (not 100)\n"},
       }) {
    Outcome r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(r.out, "") << c.args[0];
  }

  // A file is no folder of the index; a folder created after the scan is
  // missing from it; nothing covers /nonexistent-root: exit 3 with the
  // no-index document (the path shell-quoted in the hint).
  fs::create_directories(tree_ + "/new dir");
  for (const std::string& p :
       {tree_ + "/c/own", tree_ + "/new dir", tmp_.path() + "/a b'c"}) {
    fs::create_directories(tmp_.path() + "/a b'c");
    Outcome r = Run({"du", p, "--json"});
    EXPECT_EQ(r.status, 3) << p << r.err;
    nlohmann::json d = Json(r);
    EXPECT_TRUE(d["index"].is_null());
    EXPECT_EQ(d["path"], p);
    EXPECT_THAT(d["error"].get<std::string>(), HasSubstr(p));
    r = Run({"explain", p});
    EXPECT_EQ(r.status, 3);
    EXPECT_THAT(r.out, StartsWith(p + ": no index (run: brevane scan "));
  }
  Outcome r = Run({"du", tmp_.path() + "/a b'c"});
  EXPECT_EQ(r.out, tmp_.path() + "/a b'c: no index (run: brevane scan '" +
                       tmp_.path() + "/a b'\\''c')\n");
  EXPECT_EQ(r.err, "brevane: no index for " + tmp_.path() +
                       "/a b'c (run: brevane scan '" + tmp_.path() +
                       "/a b'\\''c')\n");

  // An index that no longer opens is an error, not a crash.
  for (const auto& e : fs::recursive_directory_iterator(store_ + "/index")) {
    if (e.path().extension() == ".bvx") fs::resize_file(e.path(), 100);
  }
  r = Run({"du", tree_});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("the index of " + tree_ + " could not be read"));
}

TEST_F(ReportTest, NamesThatAreNotText) {
  const std::string odd = tree_ + "/bad\xff\x01name";
  fs::create_directories(odd);
  WriteText(odd + "/f", std::string(9000, 'q'));
  Scan(tree_);
  Outcome r = Run({"du", tree_, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  bool found = false;
  const nlohmann::json doc = Json(r);
  for (const nlohmann::json& row : doc["rows"]) {
    if (row["name"].is_object()) {
      found = true;
      EXPECT_EQ(row["name"]["b64"], "YmFk/wFuYW1l");
    }
  }
  EXPECT_TRUE(found) << r.out;
  r = Run({"du", tree_});
  EXPECT_THAT(r.out, HasSubstr("(non-UTF-8 name)/\n"));
  r = Run({"du", odd, "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  r = Run({"explain", odd});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("git not checked"));
}

// The reply names the five largest sharing places and counts them all, so
// that "and N more" can be told.
TEST_F(ReportTest, ExplainCountsEverySharingPlace) {
  fs::create_directories(tree_ + "/many/src");
  WriteText(tree_ + "/many/src/f", std::string(8192, 'w'));
  for (int i = 0; i < 7; ++i) {
    const std::string place = tree_ + "/many/p" + std::to_string(i);
    fs::create_directories(place);
    fs::create_hard_link(tree_ + "/many/src/f", place + "/f");
  }
  Scan(tree_);
  Outcome r = Run({"explain", tree_ + "/many/src", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Json(r)["shared_with"].size(), 5u);
  EXPECT_EQ(Json(r)["shared_with_count"], 7);
}

// A file's hint names the folder to scan: a scan of the file would fail.
TEST_F(ReportTest, NoIndexHintOfAFileNamesItsFolder) {
  for (const char* command : {"du", "explain"}) {
    Outcome r = Run({command, tree_ + "/c/own"});
    EXPECT_EQ(r.status, 3) << command << r.err;
    EXPECT_THAT(r.out + r.err, HasSubstr("(run: brevane scan " + tree_ + "/c)"))
        << command;
    r = Run({command, tree_ + "/c", "--json"});
    EXPECT_EQ(Json(r)["hint"], "run: brevane scan " + tree_ + "/c") << command;
  }
}

TEST_F(ReportTest, ExplainHardLinks) {
  Scan(tree_);
  Outcome r = Run({"explain", tree_ + "/a", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json d = Json(r);
  EXPECT_EQ(d["schema"], "brevane.explain/1");
  EXPECT_EQ(d["shared_elsewhere"], 64 << 10);
  EXPECT_EQ(d["shared_elsewhere_objects"], 1);
  EXPECT_EQ(d["shared_elsewhere_lower_bound"], false);
  ASSERT_EQ(d["shared_with"].size(), 1u);
  EXPECT_EQ(d["shared_with"][0]["path"], tree_ + "/b");
  EXPECT_EQ(d["git"], nullptr);
  EXPECT_EQ(d["safety"]["git_skipped"], "not a repository or worktree root");
  EXPECT_EQ(d["probes"]["git"]["skipped"], "not a repository or worktree root");
  // Probe records keep their field order inside the sorted document.
  EXPECT_EQ(Keys(r, {"probes", "git"}),
            (std::vector<std::string>{"skipped", "timed_out"}));
  EXPECT_EQ(Keys(r, {"probes"}),
            (std::vector<std::string>{"git", "processes", "shared_with"}));
  EXPECT_TRUE(std::ranges::is_sorted(Keys(r, {})));
  EXPECT_EQ(d["distinct"], d["exclusive"].get<std::uint64_t>() + (64 << 10));
  EXPECT_LE(d["largest"].size(), 9u);
  EXPECT_THAT(d["verdict"].get<std::string>(),
              HasSubstr("of those blocks are also referenced elsewhere: 64.0 "
                        "KiB by " +
                        tree_ + "/b"));

  // The root: nothing of it lies outside.
  r = Run({"explain", tree_, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Json(r)["shared_elsewhere"], 0);
  EXPECT_TRUE(Json(r)["shared_with"].empty());

  r = Run({"explain", tree_ + "/b"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out,
              HasSubstr("  shared with " + tree_ + "/a: 64.0 KiB (2 refs)\n"));
  EXPECT_THAT(r.out, HasSubstr("  processes working inside: none\n"));
}

// A cloned repository names a clean filter in its config and attributes
// and an fsmonitor command: explain reads its git state and runs neither.
TEST_F(ReportTest, ExplainRunsNothingTheRepositoryNames) {
  const std::string repo = tree_ + "/repo";
  fs::create_directories(repo);
  Git(repo, {"init", "-q", "-b", "main"});
  Git(repo, {"config", "user.email", "t@example.com"});
  Git(repo, {"config", "user.name", "t"});
  WriteText(repo + "/a.txt", "one\n");
  Git(repo, {"add", "a.txt"});
  Git(repo, {"commit", "-q", "-m", "1"});
  const std::string marker = tmp_.path() + "/marker";
  Git(repo, {"config", "filter.lfsish.clean", "touch " + marker + "; cat"});
  Git(repo, {"config", "filter.lfsish.required", "true"});
  Git(repo, {"config", "core.fsmonitor", "touch " + marker + "-fsm; echo"});
  WriteText(repo + "/.gitattributes", "*.txt filter=lfsish\n");
  WriteText(repo + "/a.txt", "ONE\n");  // same size: status compares contents
  fs::last_write_time(repo + "/a.txt",
                      fs::file_time_type::clock::now() + std::chrono::hours(1));
  Scan(tree_);

  Outcome r = RunEngine({"explain", repo, "--json", "--deadline", "10s"},
                        {{"BREVANE_HOME", store_},
                         {"HOME", home_},
                         {"GIT_DIR", "/nonexistent"},
                         {"GIT_WORK_TREE", "/"}});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json d = Json(r);
  ASSERT_TRUE(d["git"].is_object()) << r.out;
  EXPECT_EQ(d["git"]["branch"], "main");
  EXPECT_EQ(d["git"]["dirty"], 1);
  EXPECT_EQ(d["git"]["untracked"], 1);
  EXPECT_EQ(Keys(r, {"git"}),
            (std::vector<std::string>{"branch", "detached", "dirty",
                                      "untracked", "ahead", "on_remote",
                                      "linked_worktree", "local_only_commits",
                                      "stashes", "linked_worktrees"}));
  EXPECT_EQ(d["safety"]["git_known"], true);
  EXPECT_THAT(d["verdict"].get<std::string>(),
              HasSubstr("not safe to delete as-is: 1 changed file, 1 untracked "
                        "entry"));
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(marker + "-fsm"));
}

TEST_F(ReportTest, Ledger) {
  Outcome r = Run({"ledger"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("Data volume: "));
  EXPECT_THAT(r.out, HasSubstr(" inodes used\n"));
  r = Run({"ledger", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
  nlohmann::json d = Json(r);
  EXPECT_EQ(d["statfs"]["Path"], "/");
  EXPECT_TRUE(d["containers"].is_array()) << r.out;
  // Keys in byte order; the volume and container records in field order.
  EXPECT_EQ(Keys(r, {}),
            (std::vector<std::string>{"attribution", "containers", "statfs"}));
  EXPECT_EQ(Keys(r, {"statfs"}),
            (std::vector<std::string>{"Path", "Mount", "FSType", "Capacity",
                                      "Free", "Avail", "FilesUsed"}));
  if (!d["containers"].empty()) {
    EXPECT_EQ(
        Keys(r, {"containers", "0"}),
        (std::vector<std::string>{"UUID", "Capacity", "Free", "Volumes"}));
  }
  EXPECT_EQ(d["attribution"],
            "unavailable without a scan; run `brevane scan /`");
  EXPECT_FALSE(d.contains("schema"));
}

// Two full clones of one file on XFS: du splits their blocks, explain names
// the clone's other copy.
TEST_F(ReportTest, ClonesOnXfs) {
  bridge::testing::XfsImage xfs;
  if (std::string why = xfs.Mount(tmp_.path()); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string root = xfs.path();
  fs::create_directories(root + "/x");
  fs::create_directories(root + "/y");
  WriteText(root + "/x/orig", std::string(1 << 20, 'c'));
  {
    const int src = ::open((root + "/x/orig").c_str(), O_RDONLY);
    const int dst =
        ::open((root + "/y/clone").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::ioctl(dst, FICLONE, src), 0);
    ::close(src);
    ::close(dst);
  }
  ::sync();
  Scan(root);
  Outcome r = Run({"du", root, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json d = Json(r);
  std::uint64_t attributed_xy = 0;
  for (const nlohmann::json& row : d["rows"]) {
    if (row["name"] == "x" || row["name"] == "y") {
      attributed_xy += row["attributed"].get<std::uint64_t>();
      EXPECT_EQ(row["naive"], 1 << 20);
      EXPECT_EQ(row["exclusive"], 0) << "the other copy keeps the blocks";
    }
  }
  EXPECT_EQ(attributed_xy, 1u << 20) << "shared blocks counted once";
  r = Run({"explain", root + "/y", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  d = Json(r);
  EXPECT_EQ(d["shared_elsewhere"], 1 << 20);
  ASSERT_EQ(d["shared_with"].size(), 1u);
  EXPECT_EQ(d["shared_with"][0]["path"], root + "/x");
  EXPECT_THAT(d["verdict"].get<std::string>(), HasSubstr("frees \u2248 0 B"));
}

}  // namespace
}  // namespace brevane::e2e
