// serve on the real engine's replies: a small tree scanned twice, and the
// synthetic history fixture's stops.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/transition/scan_transition.h"
#include "app/tree/test_trees.h"
#include "proc/runner.h"

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;

class VTreeServeEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/brevane-vtree-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    base_ = dir;
    fs::create_directories(base_ / "store");
    fs::create_directories(base_ / "home");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  // The engine's standard output for args, with its store in base_.
  std::string run(const std::vector<std::string>& args,
                  const std::vector<std::string>& extraEnv = {}) {
    proc::RunSpec spec;
    spec.argv = {BREVANE_BINARY};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    // getenv takes the first of two equal names: leave out those set here.
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var = *e;
      if (!var.starts_with("BREVANE_") && !var.starts_with("HOME=")) {
        env.push_back(var);
      }
    }
    env.push_back("BREVANE_HOME=" + (base_ / "store").string());
    env.push_back("HOME=" + (base_ / "home").string());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    spec.env = std::move(env);
    spec.limit = std::chrono::seconds(120);
    Result<std::string> out = proc::Output(spec);
    EXPECT_TRUE(out.has_value()) << out.error().message();
    return out.value_or("");
  }

  // The node of a `query tree` reply.
  TreeNode tree(const std::vector<std::string>& flags,
                const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> args{"query", "tree",           "--rings",
                                  "8",     "--min-fraction", "0"};
    args.insert(args.end(), flags.begin(), flags.end());
    const std::string out = run(args, extraEnv);
    const Json doc = Json::parse(out, nullptr, false);
    EXPECT_TRUE(doc.is_object() && doc.contains("node")) << out;
    return testing::reply(doc.is_object() && doc.contains("node")
                              ? doc["node"].dump()
                              : R"({"name": "", "alloc": 0})");
  }

  static void write(const fs::path& path, std::size_t bytes) {
    std::ofstream(path) << std::string(bytes, 'x');
  }

  fs::path base_;
};

TEST_F(VTreeServeEngine, ATreeScannedTwice) {
  const fs::path root = base_ / "tree";
  fs::create_directories(root / "kept");
  fs::create_directories(root / "gone");
  write(root / "kept" / "f", 1 << 20);
  write(root / "gone" / "g", 1 << 18);
  run({"scan", "--json", root.string()});
  // The new folder is made before the other goes: it could otherwise take
  // the freed inode and, within the same second, the same identity.
  fs::create_directories(root / "new\n");
  write(root / "new\n" / "h", 1 << 21);
  fs::remove_all(root / "gone");
  run({"scan", "--json", root.string()});

  const std::vector<TreeNode> replies{
      tree({"--root", root.string(), "--base", "previous"}),
      tree({"--root", root.string()})};
  const VTree t = VTree::serve(replies);
  EXPECT_CONSISTENT(t);
  EXPECT_EQ(t.frames(), 2);
  EXPECT_EQ(t.path(t.root), root.string());
  const VNode* made = nullptr;
  const VNode* kept = nullptr;
  for (const VNode& node : t.nodes.all()) {
    if (node.rawName == "new\n") made = &node;
    if (node.rawName == "kept") kept = &node;
  }
  ASSERT_TRUE(made && kept);
  EXPECT_TRUE(made->id.starts_with("h:")) << made->id;
  EXPECT_EQ(made->name, "new\\n");
  EXPECT_EQ(t.pathBytes(made->id), (root / "new\n").string());
  EXPECT_GT(made->a[1], 0);
  EXPECT_EQ(kept->a[0], kept->a[1]);
  // The root's past size is its size less the growth the engine reports.
  ASSERT_TRUE(replies.front().growth);
  EXPECT_EQ(t[t.root].a[0], static_cast<double>(replies.back().alloc) -
                                static_cast<double>(*replies.front().growth));
  EXPECT_LT(t[t.root].a[0], t[t.root].a[1]);

  // The previous scan's own tree, combined with the current one.
  const VTree before = VTree::serve(std::vector<TreeNode>{
      tree({"--root", root.string(), "--generation", "1"})});
  EXPECT_CONSISTENT(before);
  const VTree now = VTree::serve(std::span(&replies.back(), 1));
  const auto move = ScanTransition::combine(before, now);
  EXPECT_CONSISTENT(move.tree);
  EXPECT_EQ(move.kind.at(made->id), ScanTransition::Kind::newItem);
  ASSERT_TRUE(move.freedLabel);
  EXPECT_EQ(move.tree[move.freedLabel->id].name, "gone");
}

TEST_F(VTreeServeEngine, TheHistoryFixturesStops) {
  constexpr char kNow[] = "2026-03-01T12:00:00Z";
  const std::vector<std::string> env{std::string("BREVANE_FAKE_NOW=") + kNow};
  run({"query", "fixture", "--history", "--now", kNow}, env);
  const Json stops = Json::parse(
      run({"query", "stops", "--root", "/Users/jorvin"}, env), nullptr, false);
  ASSERT_TRUE(stops.contains("stops")) << stops.dump();
  std::vector<TreeNode> replies;
  // Every past stop as a growth base, oldest first, then the present.
  for (const Json& stop : stops["stops"]) {
    if (stop.value("now", false)) continue;
    replies.push_back(tree(
        {"--root", "/Users/jorvin", "--base", stop["at"].get<std::string>()},
        env));
  }
  replies.push_back(tree({"--root", "/Users/jorvin"}, env));
  ASSERT_GE(replies.size(), 2u) << stops.dump();
  const VTree t = VTree::serve(replies);
  EXPECT_CONSISTENT(t);
  EXPECT_EQ(t.frames(), static_cast<int>(replies.size()));
}

}  // namespace
}  // namespace brevane::kit
