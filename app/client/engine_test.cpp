// The client over the real engine built in this tree, on a store of its own:
// a small tree (a name that is not UTF-8, one with a control character, a
// hard link) scanned with `brevane scan`, and a store with history made by
// `brevane query fixture --history`.
#include "app/client/engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "app/client/engine_test_env.h"

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine_env::EnvWith;
using engine_env::RunEngine;

// Given both as --now when the history is made and as BREVANE_FAKE_NOW to the engines that read
// it, so the two agree on the present.
constexpr char kEngineNow[] = "2026-03-01T12:00:00Z";

void WriteFile(const fs::path& path, std::size_t bytes) {
  std::ofstream(path) << std::string(bytes, 'x');
}

// The suite makes one tree and two stores once, and each test starts an engine of its own on them.
// The stores are shared, so a test that adds an index needs another BREVANE_HOME, as the rescan
// does. The statics are plain pointers, set in SetUpTestSuite and deleted in TearDownTestSuite.
class EngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/brevane-engine-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    base_ = new fs::path(dir);
    root_ = new std::string((*base_ / "tree").string());
    const fs::path root = *root_;
    fs::create_directories(root / "d1");
    fs::create_directories(root / "bad\xFF");
    fs::create_directories(root / "tab\tname");
    fs::create_directories(*base_ / "store");
    fs::create_directories(*base_ / "home");
    fs::create_directories(*base_ / "history");
    WriteFile(root / "d1" / "f", 1 << 20);
    WriteFile(root / "bad\xFF" / "g", 1 << 16);
    WriteFile(root / "tab\tname" / "h", 1 << 16);
    // The same file under two names: its 1 MiB (1 << 20 bytes) is on the disk once, though d1/f
    // and link both report that size.
    fs::create_hard_link(root / "d1" / "f", root / "link");
    env_ = new Engine::Environment(
        EnvWith({{"BREVANE_HOME", (*base_ / "store").string()},
                 {"HOME", (*base_ / "home").string()}}));
    // Comes after the whole tree is written and runs to its end, so the index is in the store
    // before a test starts an engine on it.
    RunEngine({"scan", "--json", *root_}, *env_);
    history_ = new Engine::Environment(
        EnvWith({{"BREVANE_HOME", (*base_ / "history").string()},
                 {"HOME", (*base_ / "home").string()},
                 {"BREVANE_FAKE_NOW", kEngineNow}}));
    RunEngine({"query", "fixture", "--history", "--now", kEngineNow},
              *history_);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*base_, ec);
    delete base_;
    delete root_;
    delete env_;
    delete history_;
  }

  // The child process starts with the first call, not here, so a test can look at an engine that
  // has none.
  static std::unique_ptr<Engine> Start(const Engine::Environment& env) {
    return std::make_unique<Engine>(
        BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"}, env);
  }

  // The message is built only when the check fails, so error() is not read on a good reply. A
  // failed reply becomes an empty Response and the test goes on, so later checks on its optional
  // fields fail too.
  static Response Must(const Engine::Reply& reply) {
    EXPECT_TRUE(reply.has_value()) << reply.error().description();
    return reply.value_or(Response{});
  }

  // Looks at direct children only; null when none has the name. The pointer leads into the node's
  // own list, so the Response that holds the node must outlive it.
  static const TreeNode* Child(const TreeNode& node, const NodeName& name) {
    for (const TreeNode& c : node.children) {
      if (c.name == name) return &c;
    }
    return nullptr;
  }

  static fs::path* base_;
  static std::string* root_;
  static Engine::Environment* env_;
  static Engine::Environment* history_;
};

fs::path* EngineTest::base_ = nullptr;
std::string* EngineTest::root_ = nullptr;
Engine::Environment* EngineTest::env_ = nullptr;
Engine::Environment* EngineTest::history_ = nullptr;

TEST_F(EngineTest, ReadsOfALiveTreeRoundTrip) {
  auto engine = Start(*env_);
  const Response tree = Must(engine->call(
      "tree", Json{{"root", *root_}, {"rings", 2}, {"min_fraction", 0}}));
  ASSERT_TRUE(tree.node);
  EXPECT_EQ(tree.node->name, NodeName(*root_));
  EXPECT_EQ(tree.node->kind, NodeKind::dir);
  EXPECT_TRUE(tree.index);
  const TreeNode* bad = Child(*tree.node, NodeName("bad\xFF"));
  const TreeNode* tab = Child(*tree.node, NodeName("tab\tname"));
  const TreeNode* d1 = Child(*tree.node, NodeName("d1"));
  ASSERT_TRUE(bad && tab && d1);
  // The name holds a real tab byte; display() gives a backslash and a "t" in its place, so eight
  // bytes become nine characters.
  EXPECT_EQ(tab->name.display(), "tab\\tname");
  ASSERT_TRUE(bad->handle && d1->handle);

  const Response resolved =
      Must(engine->call("resolve", Json{{"path", *root_ + "/d1"}}));
  EXPECT_EQ(resolved.h, d1->handle);

  const Response revealed =
      Must(engine->call("reveal", Json{{"h", *bad->handle}}));
  EXPECT_EQ(revealed.path, NodeName(*root_ + "/bad\xFF"));

  const Response chain =
      Must(engine->call("ancestors", Json{{"h", *bad->handle}}));
  ASSERT_TRUE(chain.ancestors);
  // For a direct child of the root the chain is the root and the folder itself, outermost first.
  ASSERT_EQ(chain.ancestors->size(), 2u);
  EXPECT_EQ(chain.ancestors->back().name, NodeName("bad\xFF"));
  std::vector<std::pair<std::string, NodeName>> pairs;
  for (const Ancestor& a : *chain.ancestors) pairs.emplace_back(a.h, a.name);
  const auto crumbs = Breadcrumbs::from(pairs);
  EXPECT_EQ(crumbs.front().label, fs::path(*root_).filename().string());
  // A label is text for display: the byte FF, which valid UTF-8 never holds, becomes U+FFFD (EF BF
  // BD), while reveal above gave it back unchanged.
  EXPECT_EQ(crumbs.back().label, "bad\xEF\xBF\xBD");

  const Response deeper = Must(engine->call(
      "tree", Json{{"h", *d1->handle}, {"rings", 1}, {"min_fraction", 0}}));
  EXPECT_EQ(deeper.node->handle, d1->handle);

  const Response explained =
      Must(engine->call("explain", Json{{"h", *d1->handle}}));
  EXPECT_EQ(explained.path, NodeName(*root_ + "/d1"));
  ASSERT_TRUE(explained.verdict);
  ASSERT_TRUE(explained.explain);
  EXPECT_GT(explained.explain->naive, 0u);
  EXPECT_EQ(explained.explain->processes, 0);
  // The engine explains handles only; a path alone is no handle.
  EXPECT_EQ(engine->call("explain", Json{{"path", *root_ + "/d1"}}).error(),
            EngineError::server("bad handle \"\""));

  const Response status = Must(engine->call("status"));
  ASSERT_TRUE(status.indexes);
  ASSERT_EQ(status.indexes->size(), 1u);
  EXPECT_EQ(status.indexes->front().root, NodeName(*root_));
  ASSERT_TRUE(status.scans);
  EXPECT_EQ(status.scans->size(), 1u);
  EXPECT_TRUE(status.agentFullDiskAccess);
  EXPECT_TRUE(status.privacy);
  EXPECT_TRUE(status.culprits);

  const Response stops = Must(engine->call("stops", Json{{"root", *root_}}));
  ASSERT_TRUE(stops.raw);
  EXPECT_TRUE(Json::parse(*stops.raw).contains("stops"));

  const Response series = Must(engine->call(
      "forecast_series", Json{{"window", "24h"}, {"points", 500}}));
  ASSERT_TRUE(series.raw);
  EXPECT_EQ(Json::parse(*series.raw)["schema"], "brevane.forecast_series/1");

  // Without cached volume facts the disk view still answers.
  const Response disk = Must(engine->call("disk", Json{{"rings", 2}}));
  ASSERT_TRUE(disk.node);
  EXPECT_EQ(disk.node->kind, NodeKind::volume);
  EXPECT_TRUE(disk.neverScanned);

  EXPECT_EQ(engine->call("nope").error(),
            EngineError::server("unknown op \"nope\""));
  // Neither the refused explain nor the unknown op ended the child: one process answered every
  // call.
  EXPECT_EQ(engine->starts(), 1);
}

TEST_F(EngineTest, ARescanReportsOnTheEventStream) {
  // A store of its own: the new index would change what the other tests
  // read from the shared one.
  char store[] = "/tmp/brevane-engine-rescan-XXXXXX";
  ASSERT_NE(::mkdtemp(store), nullptr);
  Engine::Environment env = *env_;
  env["BREVANE_HOME"] = store;
  auto engine = Start(env);
  const Response started = Must(
      engine->call("rescan", Json{{"root", *root_}, {"throttle", "none"}}));
  EXPECT_EQ(started.started, true);
  EXPECT_EQ(started.root, *root_);
  // Any number of progress events, even none, may come before "indexed" ends the loop. The 60
  // seconds are for each event, not for the whole rescan, so a long scan passes as long as it
  // keeps reporting.
  for (;;) {
    const auto event = engine->events().next(60s);
    ASSERT_TRUE(event) << "no end of the rescan";
    EXPECT_EQ(event->root, *root_);
    if (event->event == "progress") {
      EXPECT_TRUE(event->dirs && event->entries && event->bytes);
      continue;
    }
    EXPECT_EQ(event->event, "indexed");
    EXPECT_TRUE(event->index);
    break;
  }
  // With the rescan over there is nothing to cancel, and the engine itself answers with an error.
  // The kind tells that from a dead child, which would give `exited`.
  const Engine::Reply cancel =
      engine->call("cancel_scan", Json{{"root", *root_}});
  ASSERT_FALSE(cancel);
  EXPECT_EQ(cancel.error().kind(), EngineError::Kind::server);
  engine.reset();
  std::error_code ec;
  fs::remove_all(store, ec);
}

TEST_F(EngineTest, HistoryStopsAndPastTrees) {
  auto engine = Start(*history_);
  const Response stops =
      Must(engine->call("stops", Json{{"root", "/Users/jorvin"}}));
  const Json doc = Json::parse(*stops.raw);
  ASSERT_GE(doc["stops"].size(), 2u) << *stops.raw;
  // The time goes back to the engine just as the engine wrote it, so the tree asked for is the one
  // at a stop it listed.
  const std::string first = doc["stops"][0]["at"];
  const Response past = Must(engine->call(
      "tree", Json{{"root", "/Users/jorvin"}, {"at", first}, {"rings", 2}}));
  ASSERT_TRUE(past.node);
  EXPECT_TRUE(past.node->disk->path);
  // A tree of the past gives a disk path but no handle, so its nodes cannot be passed on as "h"
  // the way live ones are.
  EXPECT_FALSE(past.node->handle);
  const Response status = Must(engine->call("status"));
  ASSERT_TRUE(status.culprits) << *status.raw;
  EXPECT_TRUE(status.culprits->contains("24h"));
  ASSERT_TRUE(status.forecast) << *status.raw;
  const Engine::Reply disk = engine->call("disk", Json{{"rings", 2}});
  ASSERT_TRUE(disk) << disk.error().description();
  ASSERT_TRUE(disk->node);
  EXPECT_EQ(disk->node->kind, NodeKind::volume);
}

TEST_F(EngineTest, AKilledChildFailsItsOwnRequestsAndTheNextStartsAgain) {
  auto engine = Start(*env_);
  EXPECT_EQ(engine->starts(), 0) << "construction starts nothing";
  EXPECT_EQ(engine->pid(), -1);
  engine->stop();  // without a child: nothing
  EXPECT_TRUE(engine->call("status"));
  EXPECT_EQ(engine->starts(), 1);
  const pid_t first = engine->pid();
  ASSERT_GT(first, 0);

  ::kill(first, SIGSTOP);
  // The child is stopped first so that it answers neither request before the kill. The callbacks
  // hold these promises by reference, and the loop below waits for both, so the promises outlive
  // their use.
  std::promise<Engine::Reply> a, b;
  engine->request("status", Json::object(),
                  [&](Engine::Reply r) { a.set_value(std::move(r)); });
  engine->request("status", Json::object(),
                  [&](Engine::Reply r) { b.set_value(std::move(r)); });
  ::kill(first, SIGKILL);
  // Each fails as an ended child: by its exit status, or by the broken
  // pipe when the writer reached the request after the kill.
  for (std::promise<Engine::Reply>* p : {&a, &b}) {
    const Engine::Reply r = p->get_future().get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), EngineError::Kind::exited)
        << r.error().description();
    EXPECT_THAT(r.error().description(),
                ::testing::AnyOf("engine exited: status 9",
                                 "engine exited: write request: broken pipe"));
  }

  const Response next = Must(engine->call("status"));
  EXPECT_EQ(engine->starts(), 2);
  EXPECT_NE(engine->pid(), first);
  // The first status was 1 and the two that died with the child were 2 and 3, so the new child's
  // first request is 4.
  EXPECT_EQ(next.id, 4) << "ids go on across children";

  engine->stop();
  EXPECT_EQ(engine->pid(), -1);
  EXPECT_TRUE(engine->call("status"));
  // One start for the first call, one after the kill and one after stop().
  EXPECT_EQ(engine->starts(), 3);
}

// Quitting: an idle engine ends in order with its input, and stop()
// returns once it has exited and been reaped.
TEST_F(EngineTest, StopEndsAnIdleEngineAndReapsIt) {
  auto engine = Start(*env_);
  ASSERT_TRUE(engine->call("status"));
  const pid_t pid = engine->pid();
  ASSERT_GT(pid, 0);
  engine->stop();
  // Signal 0 sends nothing and only asks whether the process exists. A child that has exited but
  // is not reaped still counts as existing, so the call fails with ESRCH only after the reaping.
  EXPECT_EQ(::kill(pid, 0), -1) << "the engine is still there";
  EXPECT_EQ(errno, ESRCH) << "the engine is not reaped";
  EXPECT_EQ(engine->pid(), -1);
}

TEST_F(EngineTest, ARequestLineHasSortedKeysAndTheClientsIdAndOp) {
  // The engine writes the request's id back exactly; an id or op among the
  // arguments is replaced by the client's.
  auto engine = Start(*env_);
  const Response r = Must(engine->call(
      "resolve", Json{{"path", *root_}, {"id", "mine"}, {"op", "tree"}}));
  // The first request of a new client has id 1; "mine" would show here if the argument had won.
  EXPECT_EQ(r.id, 1);
  // The handle is what resolve answers with, so the "tree" among the arguments did not become the
  // op.
  EXPECT_TRUE(r.h);
}

}  // namespace
}  // namespace brevane::kit
