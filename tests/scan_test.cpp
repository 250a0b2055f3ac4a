// The scan command as a caller runs it: what it prints, what it leaves in
// the store, its exit statuses, its root lock and what a scan killed at any
// moment leaves behind.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "bvx/reader.h"
#include "files/eventually_for_test.h"
#include "run_engine.h"
#include "scan_fixture.h"
#include "store/root_key.h"
#include "store/store.h"

namespace brevane::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A scratch area with a tree to scan, a store and a home folder of its own.
class ScanTest : public ::testing::Test {
 protected:
  ScanTest() {
    store_ = tmp_.path() + "/store";
    home_ = tmp_.path() + "/home";
    fs::create_directories(home_);
    tree_ = MakeTree(tmp_.path(), 4, 5);
  }

  EnvChanges Env() const { return {{"BREVANE_HOME", store_}, {"HOME", home_}}; }
  Outcome Scan(std::vector<std::string> args) const {
    args.insert(args.begin(), "scan");
    return RunEngine(args, Env());
  }
  // The published index files of the store, any root.
  std::vector<std::string> Indexes() const {
    std::vector<std::string> out;
    const fs::path base = fs::path(store_) / "index";
    if (!fs::exists(base)) return out;
    for (const auto& e : fs::recursive_directory_iterator(base)) {
      const std::string name = e.path().filename().string();
      if (e.is_regular_file() && name.ends_with(".bvx") &&
          !name.starts_with(".")) {
        out.push_back(e.path().string());
      }
    }
    return out;
  }

  TempDir tmp_;
  std::string store_;
  std::string home_;
  std::string tree_;
};

TEST_F(ScanTest, TextResultHasLegendSummaryAndIndex) {
  Outcome r = Scan({tree_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith(tree_ + "  "));
  EXPECT_THAT(r.out, HasSubstr("  d0/\n"));  // a row of the root
  EXPECT_THAT(r.out, HasSubstr("\n\n4 dirs, 20 files, 0 errors, "));
  EXPECT_THAT(r.out, HasSubstr(" entries/s\n"));
  EXPECT_TRUE(r.out.find("\nLedger: ") != std::string::npos ||
              r.out.find("\nUnaccounted: ") != std::string::npos)
      << r.out;
  const std::vector<std::string> indexes = Indexes();
  ASSERT_EQ(indexes.size(), 1u);
  EXPECT_THAT(r.out, HasSubstr("\nIndex: " + indexes[0] + "\n"));
  EXPECT_TRUE(r.out.ends_with("Index: " + indexes[0] + "\n"));
}

TEST_F(ScanTest, JsonDocument) {
  Outcome r = Scan({"--json", "--depth", "2", "--top", "3", tree_});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"incomplete", "index", "ledger",
                                            "root", "stats", "tree"}));
  EXPECT_TRUE(doc["incomplete"].is_null());
  EXPECT_EQ(doc["root"], tree_);
  ASSERT_EQ(Indexes().size(), 1u);
  EXPECT_EQ(doc["index"], Indexes()[0]);
  EXPECT_EQ(doc["stats"]["Dirs"], 4);  // the folders below the root
  EXPECT_EQ(doc["stats"]["Files"], 20);
  EXPECT_TRUE(doc["ledger"].contains("Available"));
  EXPECT_TRUE(doc["ledger"]["Equation"].contains("Residual"));
  EXPECT_EQ(doc["tree"]["kind"], "dir");
  EXPECT_EQ(doc["tree"]["files"], 20);
  // --top 3: three rows and the rest in one.
  ASSERT_EQ(doc["tree"]["children"].size(), 4u);
  EXPECT_EQ(doc["tree"]["children"][3]["kind"], "rest");
  // Indented over several lines: the single-line form is --jsonl's.
  EXPECT_THAT(r.out, StartsWith("{\n  \"incomplete\": null,\n"));
}

// The tree printed down a chain of folders grows with the depth, not with
// its square: twice the chain, about twice the bytes.
TEST_F(ScanTest, JsonOfADeepChainGrowsInProportionToItsDepth) {
  auto bytes = [&](int depth) -> std::size_t {
    std::string dir = tmp_.path() + "/chain" + std::to_string(depth);
    const std::string root = dir;
    for (int i = 0; i < depth; ++i) dir += "/d";
    fs::create_directories(dir);
    Outcome r = Scan(
        {"--json", "--no-save", "--depth", std::to_string(depth + 1), root});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(nlohmann::json::accept(r.out));
    return r.out.size();
  };
  const std::size_t shallow = bytes(300);
  const std::size_t deep = bytes(600);
  EXPECT_LT(deep, shallow * 5 / 2) << shallow << " then " << deep;
}

TEST_F(ScanTest, UnreadableFolderIsListedAsIncomplete) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  const fs::path locked = fs::path(tree_) / "d0" / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::none);
  Outcome r = Scan({tree_, "--json", "--no-save"});
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  ASSERT_TRUE(doc["incomplete"].is_array()) << r.out;
  ASSERT_EQ(doc["incomplete"].size(), 1u);
  EXPECT_EQ(doc["incomplete"][0]["path"], locked.string());
  EXPECT_THAT(doc["incomplete"][0]["error"].get<std::string>(),
              HasSubstr("ermission denied"));
}

TEST_F(ScanTest, NoSaveKeepsNothingInTheStore) {
  Outcome r = Scan({"--no-save", "--json", tree_});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_TRUE(doc["index"].is_null());
  EXPECT_EQ(doc["stats"]["Files"], 20);
  const fs::path base = fs::path(store_) / "index";
  if (fs::exists(base)) {
    EXPECT_TRUE(fs::is_empty(base));
  }
  EXPECT_FALSE(fs::exists(fs::path(store_) / "growth"));
  EXPECT_FALSE(fs::exists(fs::path(store_) / "carried.json"));

  Outcome text = Scan({"--no-save", tree_});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_THAT(text.out, ::testing::Not(HasSubstr("Index: ")));
}

// Without an index to read back, --no-save prints from the walk what a
// saved scan prints from its index: the same legend, tree and figures,
// only the times and the index path aside.
TEST_F(ScanTest, NoSavePrintsWhatASavedScanPrints) {
  const fs::path t(tree_);
  WriteFile(t / "d0" / "big", 3 << 20);
  WriteFile(t / "d1" / "linked", 200 << 10);
  fs::create_hard_link(t / "d1" / "linked", t / "d2" / "linked-too");
  fs::create_directories(t / "app" / "node_modules" / "pkg" / "lib");
  WriteFile(t / "app" / "node_modules" / "pkg" / "lib" / "x.js", 70 << 10);
  fs::create_directories(t / "deep" / "a" / "b" / "c");
  WriteFile(t / "deep" / "a" / "b" / "c" / "leaf", 5000);
  WriteFile(t / "d3" / std::string("caf\xe9"), 300);

  // The figures that are times of this run, and where the index went.
  auto untimed = [](nlohmann::json doc) {
    for (const char* k : {"WalkTime", "ReaddTime", "ResolveTime", "Elapsed",
                          "IndexEncodeTime", "IndexBuildTime", "Paced"}) {
      doc["stats"].erase(k);
    }
    doc["ledger"].erase("At");
    doc.erase("index");
    return doc;
  };
  auto withoutRunLines = [](const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line.ends_with(" entries/s") || line.starts_with("Index: ")) {
        continue;
      }
      out += line + "\n";
    }
    return out;
  };
  Outcome saved = Scan({"--json", "--depth", "3", "--top", "3", tree_});
  Outcome unsaved =
      Scan({"--json", "--no-save", "--depth", "3", "--top", "3", tree_});
  ASSERT_EQ(saved.status, 0) << saved.err;
  ASSERT_EQ(unsaved.status, 0) << unsaved.err;
  const nlohmann::json a = nlohmann::json::parse(saved.out);
  const nlohmann::json b = nlohmann::json::parse(unsaved.out);
  EXPECT_EQ(b["stats"]["SharedObjects"], 1);
  EXPECT_TRUE(b["stats"]["wumps"].contains("node_modules"));
  EXPECT_EQ(untimed(a), untimed(b));
  EXPECT_FALSE(b["stats"].contains("IndexEncodeTime"));  // nothing encoded

  Outcome savedText = Scan({"--depth", "3", "--top", "3", tree_});
  Outcome unsavedText =
      Scan({"--no-save", "--depth", "3", "--top", "3", tree_});
  ASSERT_EQ(savedText.status, 0) << savedText.err;
  ASSERT_EQ(unsavedText.status, 0) << unsavedText.err;
  EXPECT_EQ(withoutRunLines(savedText.out), withoutRunLines(unsavedText.out));
}

TEST_F(ScanTest, IndexOutWritesThere) {
  const std::string out = tmp_.path() + "/out/mine.bvx";
  fs::create_directories(tmp_.path() + "/out");
  Outcome r = Scan({tree_, "--index-out", out, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["index"], out);
  auto index = bvx::Index::Open(out);
  ASSERT_TRUE(index) << index.error().message();
  EXPECT_TRUE(index->Verify());
  EXPECT_TRUE(Indexes().empty());
}

TEST_F(ScanTest, FlagsAfterThePathAndAfterDashDash) {
  Outcome after = Scan({tree_, "--json", "--depth", "0"});
  ASSERT_EQ(after.status, 0) << after.err;
  const nlohmann::json doc = nlohmann::json::parse(after.out);
  EXPECT_FALSE(doc["tree"].contains("children"));  // --depth 0

  // A path that begins with a dash, given after "--".
  const fs::path dashed = fs::path(tmp_.path()) / "-dashed";
  fs::create_directories(dashed / "sub");
  const std::string cwd = fs::current_path().string();
  fs::current_path(tmp_.path());
  Outcome r = Scan({"--json", "--no-save", "--", "-dashed"});
  fs::current_path(cwd);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["root"], dashed.string());
}

TEST_F(ScanTest, EachScanIsAGenerationAndTheNewestTwoStay) {
  for (int i = 0; i < 3; ++i) {
    Outcome r = Scan({tree_});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Indexes().size(), static_cast<std::size_t>(std::min(i + 1, 2)));
  }
  store::Store st{store_ + "/index"};
  auto gens = st.Generations(tree_);
  ASSERT_TRUE(gens) << gens.error().message();
  EXPECT_EQ(gens->size(), 2u);
  // Every run is in the root's history.
  std::ifstream history(store_ + "/history/" + store::RootKey(tree_) +
                        ".jsonl");
  int lines = 0;
  for (std::string line; std::getline(history, line); ++lines) {
    EXPECT_EQ(nlohmann::json::parse(line)["outcome"], "done") << line;
  }
  EXPECT_EQ(lines, 3);
}

// Linux asks no one for consent: a home scan measures the folders macOS
// guards (Documents, Desktop, Library/Mail, ...) and leaves out only the
// cloud folders; a root inside one of them is scanned.
TEST_F(ScanTest, HomeScanMeasuresEveryReadableFolder) {
  for (const char* rel : {"Documents", "Desktop", "Pictures/a.photoslibrary",
                          "Library/Mail", "Library/CloudStorage/Drive"}) {
    fs::create_directories(fs::path(home_) / rel);
    WriteFile(fs::path(home_) / rel / "f", 50000);
  }
  Outcome r = Scan({"--json", "--depth", "3", home_});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json tree = nlohmann::json::parse(r.out)["tree"];
  auto child = [](const nlohmann::json& n, const std::string& name) {
    for (const nlohmann::json& c : n["children"]) {
      if (c["name"] == name) return c;
    }
    return nlohmann::json();
  };
  for (const char* name : {"Documents", "Desktop", "Pictures"}) {
    EXPECT_GE(child(tree, name)["alloc"].get<std::uint64_t>(), 50000u) << name;
  }
  const nlohmann::json library = child(tree, "Library");
  EXPECT_GE(child(library, "Mail")["alloc"].get<std::uint64_t>(), 50000u);
  // The cloud folder is left out: only its own entry is counted.
  EXPECT_LT(child(library, "CloudStorage")["alloc"].get<std::uint64_t>(),
            50000u);
  EXPECT_TRUE(nlohmann::json::parse(r.out)["incomplete"].is_null());

  Outcome docs = Scan({"--no-save", home_ + "/Documents"});
  EXPECT_EQ(docs.status, 0) << docs.err;
}

TEST_F(ScanTest, ExitStatuses) {
  const fs::path file = fs::path(tmp_.path()) / "plain";
  WriteFile(file, 10);
  fs::create_directories(fs::path(home_) / "Library" / "CloudStorage");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // a part of standard error
  };
  const std::vector<Case> cases = {
      {{}, 2, "usage: brevane scan [flags] PATH [PATH...]"},
      {{"--top", "-1", tree_}, 1, "scan: --top must be >= 0"},
      {{tree_, "--depth=-1"}, 1, "scan: --depth must be >= 0"},
      {{"--frobnicate", tree_}, 1, "frobnicate"},
      {{"--workers", "many", tree_}, 1, "many"},
      {{"--throttle", "33", tree_}, 2, "throttle \"33\""},
      {{"--scheduled", "often", tree_},
       2,
       "--scheduled \"often\": utility or standard"},
      {{"--incremental", "--no-save", tree_},
       2,
       "scan: --incremental saves into the store"},
      {{"--incremental", "--index-out", "x.bvx", tree_},
       2,
       "scan: --incremental saves into the store"},
      {{"--index-out", "x.bvx", tree_, tree_},
       2,
       "scan: --index-out takes one PATH"},
      {{tmp_.path() + "/missing"}, 1, "scan root: "},
      {{file.string()}, 1, "not a directory (symlinks are not followed)"},
      {{home_ + "/Library/CloudStorage"}, 2, "pass --include-protected"},
  };
  for (const Case& c : cases) {
    Outcome r = Scan(c.args);
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err)) << what;
    EXPECT_EQ(r.out, "") << what;
  }
  EXPECT_TRUE(Indexes().empty());
  EXPECT_FALSE(fs::exists(fs::path(store_) / "history"));
}

TEST_F(ScanTest, ThrottleWithPercentAndIncrementalFallsBackToFull) {
  Outcome r =
      Scan({"--throttle", "25%", "--workers", "8", "--incremental", tree_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("brevane: incremental scan of " + tree_ +
                               ": full scan instead: "));
  std::ifstream history(store_ + "/history/" + store::RootKey(tree_) +
                        ".jsonl");
  std::string line;
  ASSERT_TRUE(std::getline(history, line));
  const nlohmann::json run = nlohmann::json::parse(line);
  EXPECT_EQ(run["mode"], "full");
  EXPECT_EQ(run["throttle"], "25");
  EXPECT_EQ(run["outcome"], "done");
  EXPECT_FALSE(run["full_reason"].get<std::string>().empty());
}

TEST_F(ScanTest, SeveralRootsOneAfterAnother) {
  const std::string other = MakeTree(tmp_.path() + "/b", 2, 1);
  Outcome text = Scan({tree_, other, "--no-save"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_THAT(text.out, StartsWith("== " + tree_ + "\n"));
  EXPECT_THAT(text.out, HasSubstr("\n\n== " + other + "\n"));

  Outcome listed = Scan({"--json", "--no-save", tree_, other});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::istringstream lines(listed.out);
  std::vector<std::string> roots;
  for (std::string line; std::getline(lines, line);) {
    roots.push_back(nlohmann::json::parse(line)["root"]);
  }
  EXPECT_EQ(roots, (std::vector<std::string>{tree_, other}));

  Outcome failing = Scan({tree_, tmp_.path() + "/missing", "--no-save"});
  EXPECT_EQ(failing.status, 1);
  EXPECT_THAT(failing.err, HasSubstr("brevane: scan " + tmp_.path() +
                                     "/missing: scan root: "));
  EXPECT_THAT(failing.err, HasSubstr("scan: 1 of 2 roots failed"));
}

// A scan started in the background, its output going to files.
struct Started {
  pid_t pid = -1;
  std::string errPath;
};

// one_cpu confines the scan to one of this process's CPUs, so that a
// throttle's pacing (a share of the CPUs the scan may use) slows it down
// as much as the level says, whatever the machine's size.
Started StartScan(const std::vector<std::string>& args, const EnvChanges& env,
                  const std::string& dir, bool one_cpu = false) {
  Started s;
  s.errPath = dir + "/err." + std::to_string(::getpid()) + "." +
              std::to_string(std::rand());
  std::vector<std::string> argv_strings{BREVANE_BINARY, "scan"};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  cpu_set_t one;
  CPU_ZERO(&one);
  if (one_cpu) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
          CPU_SET(cpu, &one);
          break;
        }
      }
    }
  }
  s.pid = ::fork();
  if (s.pid == 0) {
    if (CPU_COUNT(&one) == 1) ::sched_setaffinity(0, sizeof one, &one);
    for (const auto& [k, v] : env) {
      if (v) ::setenv(k.c_str(), v->c_str(), 1);
    }
    const int out = ::open("/dev/null", O_WRONLY);
    const int err = ::open(s.errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return s;
}

int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ScanTest, SecondScanWaitsForTheLock) {
  store::Store st{store_ + "/index"};
  auto held = st.LockRoot(tree_, false);
  ASSERT_TRUE(held) << held.error().message();

  Started s = StartScan({tree_}, Env(), tmp_.path());
  const std::string waiting =
      "brevane: waiting for another brevane scan of " + tree_ + " to finish\n";
  // A busy machine may take many seconds to start a sanitised engine.
  EXPECT_TRUE(files::testing::Eventually([&] {
    return ReadAll(s.errPath) == waiting;
  })) << ReadAll(s.errPath);
  EXPECT_TRUE(Indexes().empty());  // nothing walked while the lock is held
  EXPECT_EQ(::waitpid(s.pid, nullptr, WNOHANG), 0);

  held->Close();
  EXPECT_EQ(Wait(s.pid), 0);
  EXPECT_EQ(ReadAll(s.errPath), waiting);  // said once
  EXPECT_EQ(Indexes().size(), 1u);
}

TEST_F(ScanTest, DifferentRootsScanTogether) {
  const std::string other = MakeTree(tmp_.path() + "/b", 2, 1);
  store::Store st{store_ + "/index"};
  auto held = st.LockRoot(tree_, false);
  ASSERT_TRUE(held);
  Outcome r = Scan({other});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("waiting")));
}

TEST_F(ScanTest, TerminatedScanFailsAndKeepsThePreviousIndex) {
  const std::string big = MakeTree(tmp_.path() + "/big", 400, 50);
  Outcome first = Scan({big, "--depth", "0"});
  ASSERT_EQ(first.status, 0) << first.err;
  store::Store st{store_ + "/index"};
  const std::string before = *st.Latest(big);

  // Slowed down to a tenth of one CPU (a walk of a few seconds), and
  // stopped once its first progress line shows the walk is under way.
  Started s =
      StartScan({"--progress", "--throttle", "10", "--workers", "1", big},
                Env(), tmp_.path(), true);
  // A busy machine may take many seconds to get a sanitised engine that far;
  // a signal before its handler is set would end it the default way.
  for (int i = 0;
       i < 6000 && ReadAll(s.errPath).find("\"scanning\"") == std::string::npos;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(ReadAll(s.errPath).find("\"scanning\""), std::string::npos)
      << "no progress within a minute: " << ReadAll(s.errPath);
  ::kill(s.pid, SIGTERM);
  const int status = Wait(s.pid);
  if (status == 0) GTEST_SKIP() << "the walk ended before the signal";
  EXPECT_EQ(status, 1) << ReadAll(s.errPath);
  EXPECT_EQ(*st.Latest(big), before);
  std::ifstream history(store_ + "/history/" + store::RootKey(big) + ".jsonl");
  std::string line, last;
  while (std::getline(history, line)) last = line;
  EXPECT_EQ(nlohmann::json::parse(last)["outcome"], "cancelled") << last;
  // The lock is free again.
  EXPECT_FALSE(st.RootLocked(big));
}

TEST_F(ScanTest, KilledScansLeaveThePreviousGenerationInForce) {
  const std::string big = MakeTree(tmp_.path() + "/big", 60, 50);
  Outcome first = Scan({big});
  ASSERT_EQ(first.status, 0) << first.err;
  store::Store st{store_ + "/index"};
  auto before = st.Latest(big);
  ASSERT_TRUE(before);

  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> delay(0, 150);
  std::string latest_before = *before;
  std::size_t count_before = Indexes().size();
  for (int round = 0; round < 24; ++round) {
    Started s = StartScan({big}, Env(), tmp_.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(rng)));
    ::kill(s.pid, SIGKILL);
    Wait(s.pid);
    auto latest = st.Latest(big);
    ASSERT_TRUE(latest) << "round " << round;
    for (const std::string& path : Indexes()) {
      auto index = bvx::Index::Open(path);
      ASSERT_TRUE(index) << path << ": " << index.error().message();
      EXPECT_TRUE(index->Verify()) << path;
      EXPECT_TRUE(index->VerifyShared()) << path;
    }
    // Where the kill lands is up to the machine: before the new index is
    // published nothing may stay behind; after it, before the old ones are
    // swept, one index more may (and two such rounds in a row leave two).
    const std::size_t count = Indexes().size();
    if (*latest == latest_before) {
      EXPECT_LE(count, count_before) << "round " << round << ": unpublished";
    } else {
      EXPECT_LE(count, count_before + 1) << "round " << round;
    }
    latest_before = *latest;
    count_before = count;
  }
  // A scan after all that succeeds and sweeps what the killed ones left.
  Outcome last = Scan({big});
  ASSERT_EQ(last.status, 0) << last.err;
  for (const auto& e :
       fs::directory_iterator(fs::path(*st.Latest(big)).parent_path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
  }
  EXPECT_EQ(Indexes().size(), 2u);
}

}  // namespace
}  // namespace brevane::e2e
