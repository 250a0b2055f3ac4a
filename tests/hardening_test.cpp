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

  // A roomy disk (capacity, free, available), so the agent's tick has
  // nothing to warn of, whatever this machine's disk holds: a warning
  // needs a session bus, which a test run has none of.
  EnvChanges Env() const {
    return {{"BREVANE_HOME", store_},
            {"HOME", home_},
            {"BREVANE_FAKE_DATA_VOLUME",
             "1000000000000,800000000000,800000000000"}};
  }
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
  // Runs the engine with a FIFO in path's place: it must end, with this
  // status and error text.
  void ExpectEndsWithFifoAt(const std::string& path,
                            const std::vector<std::string>& args, int status,
                            const std::string& says) const {
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    Outcome r = Run(args);
    ASSERT_NE(r.status, kKilled) << "hung";
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(says));
  }
  // Each case starts from a store of its own. Removing the last case's
  // store raced with what its commands leave running (the agent's tick
  // starts a detached scan), which can still be writing there: remove_all
  // then found a folder refilled behind it.
  void NewStore() {
    store_ = tmp_.path() + "/store-" + std::to_string(++stores_);
  }
  static std::string Deep(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  }

  TempDir tmp_;
  std::string store_;
  std::string home_;
  std::string tree_;
  int stores_ = 0;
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
    NewStore();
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
    std::string says;
  };
  const std::string root = tree_;
  const Case cases[] = {
      {".bvx", {"index", "list"}, 0, ""},
      {".bvx",
       {"index", "path", root},
       1,
       "the index of " + root + " could not be read: "},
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
    NewStore();
    ASSERT_EQ(Run({"scan", tree_}).status, 0);
    const std::string index = Newest();
    const std::string path =
        index.substr(0, index.size() - 4) + c.suffix;  // .bvx → suffix
    ExpectEndsWithFifoAt(path, c.args, c.status, c.says);
  }
}

// A FIFO at the path of a lock file or a log of the store used to block
// its open for good: status and brief on history.lock, config set on
// config.lock, every scan (holding the root's lock, deaf to SIGTERM) on
// the recorder's lock. Each command now ends, with the reason when it
// cannot go on without the file.
TEST_F(Hardening, AFifoAtALockOrLogPathDoesNotHang) {
  struct Case {
    std::string file;  // in the store
    std::vector<std::string> args;
    int status;
    const char* says;  // in the error output
  };
  const std::string key = store::RootKey(tree_);
  const Case cases[] = {
      {"history.lock", {"status"}, 0, ""},
      {"history.lock", {"brief"}, 0, ""},
      {"history.lock", {"forecast"}, 1, "history.lock: not a regular file"},
      {"history.lock", {"query", "stops", "--disk"}, 0, ""},
      {"history.lock", {"agent", "tick"}, 1, "history.lock: not a regular"},
      {"config.lock",
       {"config", "set", "scan-every", "6h"},
       2,
       "config.lock: not a regular file"},
      {"agent.log", {"agent", "tick"}, 0, ""},
      {"tick.lock", {"agent", "tick"}, 0, ""},
      {"events/recorder.lock", {"scan", tree_}, 0, ""},
      {"events/lock", {"scan", "--incremental", tree_}, 0, ""},
      {"locks/" + key + ".lock", {"scan", tree_}, 1, ".lock: not a regular"},
      {"history/" + key + ".jsonl", {"scan", tree_}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.args[0] + " " + c.args.back());
    NewStore();
    ASSERT_EQ(Run({"scan", tree_}).status, 0);
    const std::string path = store_ + "/" + c.file;
    fs::create_directories(fs::path(path).parent_path());
    ExpectEndsWithFifoAt(path, c.args, c.status, c.says);
  }
}

// A huge file in the place of a small store document used to be read
// whole (4 GiB: minutes and gigabytes). Each is now refused by its size
// before it is read, and counts as the damaged file it is.
TEST_F(Hardening, AHugeStoreDocumentIsNotReadWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::string root = tree_;
  const Case cases[] = {
      {"growth summary", {"growth", root}},
      {"growth summary", {"status"}},
      {"volume.json", {"growth", root}},
      {"volume.json", {"explain", root}},
      {"known/last-known.json", {"status"}},
      {"known/last-known.json", {"scan", root}},
      {"carried.json", {"status"}},
      {"carried.json", {"brief"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args[0]);
    NewStore();
    ASSERT_EQ(Run({"scan", tree_}).status, 0);
    std::string path = store_ + "/" + c.name;
    if (std::string(c.name) == "carried.json") {
      path = fs::path(Newest()).parent_path().string() + "/carried.json";
    } else if (std::string(c.name) == "growth summary") {
      const fs::path dir = store_ + "/growth/" + store::RootKey(tree_);
      ASSERT_TRUE(fs::is_directory(dir));
      path = fs::directory_iterator(dir)->path().string();
    }
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream{path};
    fs::resize_file(path, 4ull << 30);  // sparse: no disk space taken

    Outcome r = Run(c.args);
    EXPECT_NE(r.status, kKilled) << "read whole";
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

// An index the user may not read used to be reported as missing ("no
// index for X (run: brevane scan X)"): a scan would not help. The error
// says it could not be read, and why.
TEST_F(AsNobody, AnUnreadableIndexIsNotCalledMissing) {
  ASSERT_EQ(RunAsNobody({"scan", tree_}).status, 0);
  ASSERT_EQ(::chmod(Newest().c_str(), 0), 0);
  for (const char* cmd : {"du", "explain"}) {
    Outcome r = RunAsNobody({cmd, tree_});
    EXPECT_EQ(r.status, 1) << cmd;
    EXPECT_THAT(r.err, HasSubstr("the index of " + tree_ +
                                 " could not be read: open "));
    EXPECT_THAT(r.err, HasSubstr("permission denied")) << r.err;
  }
}

// A damaged shared-blocks file used to read as a probe out of time.
TEST_F(Hardening, ADamagedSharedBlocksFileIsSaidToBeUnreadable) {
  ASSERT_EQ(Run({"scan", tree_}).status, 0);
  const std::string index = Newest();
  const std::string bvs = index.substr(0, index.size() - 4) + ".bvs";
  std::ofstream(bvs, std::ios::trunc) << "damaged";
  Outcome r = Run({"explain", tree_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out,
              HasSubstr("where its shared blocks live could not be read"));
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
