// Hostile store files and injected failures, run against the built engine:
// whatever sits at a store path and whatever the system refuses, a command
// ends with success or a clear error (never a crash or a hang), and a
// saving scan keeps the index it has.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_engine.h"
#include "scan_fixture.h"
#include "store/root_key.h"

namespace brevane::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr int kKilled = 128 + 9;  // what the time limit below gives

class Hardening : public ::testing::Test {
 protected:
  Hardening() {
    store_ = tmp_.path() + "/store";
    home_ = tmp_.path() + "/home";
    fs::create_directories(home_);
    tree_ = MakeTree(tmp_.path(), 3, 2);
  }

  EnvChanges Env() const { return {{"BREVANE_HOME", store_}, {"HOME", home_}}; }
  // The engine under a time limit: a hang shows as kKilled, not as a test
  // that never ends. SIGKILL, since a hung open ignored SIGTERM.
  Outcome Run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"timeout", "-s", "KILL", "20",
                                     BREVANE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, Env());
  }
  std::string Newest() const {
    Outcome r = Run({"index", "path", tree_});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
  }
  static std::string Deep(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  }

  TempDir tmp_;
  std::string store_;
  std::string home_;
  std::string tree_;
};

// Store documents nested 100,000 deep used to overflow the stack of every
// saving scan after its index was published. A damaged table counts as
// empty: the scan succeeds and its index stands.
TEST_F(Hardening, DeeplyNestedStoreDocumentsDoNotCrashAScan) {
  struct Case {
    const char* name;
    bool besideIndex;  // in the newest index's folder, else in the store
    const char* file;
  };
  const Case cases[] = {
      {"last-known table", false, "known/last-known.json"},
      {"carried sizes", true, "carried.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(store_);
    ASSERT_EQ(Run({"scan", tree_}).status, 0);
    const std::string file =
        (c.besideIndex ? fs::path(Newest()).parent_path().string() : store_) +
        "/" + c.file;
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file) << "{\"entries\":" << Deep(100000) << "}";

    Outcome r = Run({"scan", tree_});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string newest = Newest();
    Outcome verify = Run({"index", "verify", tree_});
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_THAT(r.out, HasSubstr("Index: " + newest + "\n"));
  }
}

// A FIFO where an index file belongs used to block the open for good (the
// root's lock held meanwhile). Own files are opened without blocking and
// must be regular files.
TEST_F(Hardening, AFifoAtAnIndexPathDoesNotHang) {
  struct Case {
    const char* suffix;
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const std::string root = tree_;
  const Case cases[] = {
      {".bvx", {"index", "list"}, 0, ""},
      {".bvx", {"index", "path", root}, 3, "no index for "},
      {".bvx",
       {"index", "verify", root},
       1,
       ".bvx: bvx: invalid or corrupt index"},
      {".bvx", {"scan", root}, 0, ""},
      {".bvx", {"scan", "--incremental", root}, 0, ""},
      {".bvs", {"index", "verify", root}, 1, ".bvs: not a regular file"},
      {".bvi", {"scan", "--incremental", root}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.suffix) + " " + c.args[0] + " " + c.args[1]);
    fs::remove_all(store_);
    ASSERT_EQ(Run({"scan", tree_}).status, 0);
    const std::string index = Newest();
    const std::string path =
        index.substr(0, index.size() - 4) + c.suffix;  // .bvx → suffix
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);

    Outcome r = Run(c.args);
    ASSERT_NE(r.status, kKilled) << "hung";
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.says));
  }
}

// Runs the engine as an unprivileged user (root ignores both the
// permission bits and RLIMIT_NPROC), optionally with a thread limit.
class AsNobody : public Hardening {
 protected:
  AsNobody() {
    fs::permissions(tmp_.path(), fs::perms::all);
    fs::create_directories(store_);
    RunAs(65534);
  }
  // The user the engine runs as, and the owner of its store and home.
  void RunAs(uid_t uid) {
    uid_ = uid;
    ::chown(store_.c_str(), uid, uid);
    ::chown(home_.c_str(), uid, uid);
  }
  Outcome RunAsNobody(const std::vector<std::string>& args,
                      const char* nproc = nullptr) const {
    std::vector<std::string> argv = {"timeout", "-s", "KILL", "60"};
    if (nproc != nullptr) {
      argv.insert(argv.end(), {"prlimit", std::string("--nproc=") + nproc});
    }
    const std::string id = std::to_string(uid_);
    argv.insert(argv.end(), {"setpriv", "--reuid=" + id, "--regid=" + id,
                             "--clear-groups", BREVANE_BINARY});
    argv.insert(argv.end(), args.begin(), args.end());
    EnvChanges env = Env();
    // The leak checker starts a thread of its own at exit, which a thread
    // limit can refuse.
    if (nproc != nullptr) {
      env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1";
    }
    return RunProgram(argv, env);
  }
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  }

  uid_t uid_ = 65534;
};

// With almost no threads to start, the scan used to abort, or to stall and
// save an empty generation over a good one. Now it fails with the reason,
// records its run and keeps the previous index.
TEST_F(AsNobody, AScanWithoutThreadsFailsCleanly) {
  // A thread limit counts every process of the user, so this test's user
  // is one that no other test runs as at the same time.
  RunAs(65533);
  Outcome first = RunAsNobody({"scan", tree_});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string before = Newest();

  Outcome r = RunAsNobody({"scan", "--workers", "8", tree_}, "4");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("resource temporarily unavailable"));
  EXPECT_EQ(Newest(), before);
  Outcome verify = Run({"index", "verify", tree_});
  EXPECT_EQ(verify.status, 0) << verify.err;
}

// Folders and files that cannot be read say why in the same words:
// the system's message in lower case.
TEST_F(AsNobody, PermissionErrorsReadTheSameForFoldersAndFiles) {
  const fs::path locked = fs::path(tree_) / "locked";
  const fs::path blind = fs::path(tree_) / "blind";
  fs::create_directories(locked);
  fs::create_directories(blind);
  WriteFile(blind / "f", 10);
  fs::permissions(locked, fs::perms::none);
  fs::permissions(blind, fs::perms::owner_read | fs::perms::group_read |
                             fs::perms::others_read);

  Outcome r = RunAsNobody({"scan", "--no-save", "--json", tree_});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const fs::path& p : {locked, blind / "f"}) {
    EXPECT_THAT(r.out, HasSubstr("\"error\": \"permission denied\",\n      "
                                 "\"path\": \"" +
                                 p.string() + "\""));
  }
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Permission denied")));
}

TEST_F(Hardening, MessagesAndExitStatuses) {
  struct Case {
    std::vector<std::string> args;
    EnvChanges env;
    int status;
    std::string err;
  };
  const std::string file = tmp_.path() + "/not-a-folder";
  std::ofstream(file) << "x";
  const Case cases[] = {
      {{"scan", "/nonexistent"},
       {},
       1,
       "brevane: scan root: lstat /nonexistent: no such file or directory\n"},
      {{"scan", "--workers", "40000", tree_},
       {},
       1,
       "brevane: scan: --workers must be <= 256\n"},
      {{"index", "list"},
       {{"BREVANE_HOME", file}},
       1,
       "brevane: store: open " + file + "/index: not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    EnvChanges env = Env();
    for (const auto& [k, v] : c.env) env[k] = v;
    std::vector<std::string> argv = {"timeout", "-s", "KILL", "20",
                                     BREVANE_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Outcome r = RunProgram(argv, env);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace brevane::e2e
