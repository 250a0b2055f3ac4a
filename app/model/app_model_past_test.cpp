// Folders of a past tree against a scripted engine: the past selector, the
// refine folded at the history's floor, and the one-line answers about a
// folder missing from a saved scan. The folders on disk are named with a
// line feed and with a byte that is not UTF-8, whose display text names no
// folder at all.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/model/testing/chart_fixture.h"
#include "app/tasks/scripted_engine.h"
#include "app/tree/test_trees.h"
#include "cli/names.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;
using kit::Json;
using testing::ChartModel;
using testing::Refused;
using testing::ReplyOf;
using testing::ScriptedEngine;

constexpr char kLineFeed[] = "line\nfeed";
// The byte 0xFF never occurs in UTF-8, so this name has to reach the engine in the b64 form. A \x
// escape takes in every hex digit that follows it; in the literals of this file a quote or a slash
// ends it.
constexpr char kNotUTF8[] = "odd\xFF";

TEST(PastSelectorTest, TheLongestCoveringRoot) {
  kit::testing::Builder b("disk");
  // pastSelector passes over the volume, as it takes only nodes whose role is root.
  b.add("disk", std::nullopt, {3e9}).role = kit::DiskRole::volume;
  for (const auto& [id, path] :
       {std::pair{"u", "/Users"}, {"ua", "/Users/ann"}}) {
    kit::VNode& root = b.add(id, "disk", {1e9});
    root.role = kit::DiskRole::root;
    root.facts.edit().fullPath = path;
    root.facts.edit().rawFullPath = path;
  }
  const kit::VTree disk = b.finished();
  using Selector = AppModel::PastSelector;
  // The longest candidate wins, whether it comes from the selector or from the tree: with a saved
  // root of "/", /Users/ann/src still gives /Users/ann, and the "/src" left over loses its slash.
  // /Usersx starts with /Users, but the next byte is x and not a slash, so no root covers it.
  const struct {
    std::optional<Json> selector;
    std::string path;
    std::optional<Selector> want;
  } cases[] = {
      {std::nullopt, "/Users/ann/src", Selector{"/Users/ann", "src"}},
      {std::nullopt, "/Users/ann", Selector{"/Users/ann", ""}},
      {std::nullopt, "/Users/bob/x", Selector{"/Users", "bob/x"}},
      {std::nullopt, "/Usersx", std::nullopt},
      {std::nullopt, "/var", std::nullopt},
      // A saved root of "/" covers every absolute path.
      {Json{{"root", "/"}}, "/var/log", Selector{"/", "var/log"}},
      {Json{{"root", "/"}}, "/", Selector{"/", ""}},
      {Json{{"root", "/"}}, "/Users/ann/src", Selector{"/Users/ann", "src"}},
      {Json{{"root", "/Users/ann/src"}}, "/Users/ann/src",
       Selector{"/Users/ann/src", ""}},
      // A root named by bytes comes in the engine's Base64 form.
      {Json{{"root", cli::encodeName("/odd\xFF")}}, "/odd\xFF/in",
       Selector{"/odd\xFF", "in"}},
      {Json{{"disk", true}}, "/Users/x", Selector{"/Users", "x"}},
  };
  for (const auto& c : cases) {
    ChartModel m(disk);
    m->historySelector = c.selector;
    EXPECT_EQ(m->pastSelector(c.path), c.want) << c.path;
  }
}

// Each test gets its own folder under /tmp, where the two odd names exist by their raw bytes and
// gone is never created, so the disk probe can give both answers.
class PastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/brevane-past-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    root = dir;
    fs::create_directories(root + "/" + kLineFeed);
    fs::create_directories(root + "/" + kNotUTF8);
  }
  void TearDown() override { fs::remove_all(root); }

  // A past tree of root: the two odd folders and one gone from the disk.
  kit::VTree PastTree() const {
    kit::testing::Builder b("t");
    // The top is given no role, so pastSelector finds its root through historySelector, which
    // Model sets, and not through this tree.
    kit::VNode& top = b.add("t", std::nullopt, {4e9, 4e9});
    top.facts.edit().fullPath = root;
    top.facts.edit().rawFullPath = root;
    for (const auto& [id, raw] :
         {std::pair{"lf", kLineFeed}, {"odd", kNotUTF8}, {"gone", "gone"}}) {
      kit::VNode& node = b.add(id, "t", {1e9, 1e9});
      // For odd the two differ, as its display text has a replacement character: a path built from
      // name instead of rawName would miss the folder.
      node.rawName = raw;
      node.name = kit::NodeName(raw).display();
    }
    return b.finished();
  }

  // A model showing the past tree at its first stop.
  std::unique_ptr<AppModel> Model(ScriptedEngine::Script script) {
    testing::App();
    engine = std::make_shared<ScriptedEngine>(std::move(script));
    auto m = std::make_unique<AppModel>(
        engine, root,
        HeadlessSurroundings(std::make_shared<ManualClock>(kit::Time{})));
    kit::HistoryBar bar;
    bar.stops = {{kit::Time{}, true, false, "2026-01-01T00:00:00Z"},
                 {kit::Time{}, true, false, "2026-02-01T00:00:00Z"},
                 {kit::Time{}, true, true, std::nullopt}};
    bar.compare = 0;
    // Stops are counted from 0, so this is the second one, and its raw id goes out as "at". The
    // last stop has no raw id; showing it would end refinePast before any request.
    bar.showing = 1;
    m->storeHistory(bar);
    m->historySelector = Json{{"root", root}};
    m->pastDrawn = true;
    m->setTree(PastTree());
    m->setFocusID("t");
    return m;
  }

  std::string root;
  std::shared_ptr<ScriptedEngine> engine;
};

TEST_F(PastTest, MissingFolderAnswers) {
  // PastMissingAnswer looks for its phrase anywhere in the error and then replaces the whole text,
  // so the wording after the colon does not reach the message.
  const std::string notInHistory =
      "not in history at 2026-02-01T00:00:00Z: x (smaller than 16 MiB then, "
      "or not there)";
  // refinePast passes showOther as true and explainMissingThen as false, so the same "index
  // corrupt" is shown by the one and dropped by the other.
  const struct {
    const char* what;
    bool refine;  // refinePast, else explainMissingThen
    std::string id;
    std::string error;
    std::optional<std::string> want;
  } cases[] = {
      {"refine, still on disk", true, "lf", notInHistory,
       "smaller than 16 MB then"},
      {"refine, not UTF-8, on disk", true, "odd", notInHistory,
       "smaller than 16 MB then"},
      {"refine, gone", true, "gone", notInHistory, "not there then"},
      {"refine, another failure", true, "lf", "index corrupt", "index corrupt"},
      {"probe, still on disk", false, "lf", notInHistory,
       "smaller than 16 MB then"},
      {"probe, gone", false, "gone", notInHistory, "not there then"},
      {"probe, another failure", false, "lf", "index corrupt", std::nullopt},
      {"probe, found", false, "lf", "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto m = Model([&](const ScriptedEngine::Request&) {
      return c.error.empty() ? ReplyOf(Json::object()) : Refused(c.error);
    });
    const std::string path = m->tree()->pathBytes(c.id);
    TaskScope scope;
    ASSERT_TRUE(testing::RunToEnd(
        scope, c.refine ? m->refinePast(c.id) : m->explainMissingThen(path)));
    EXPECT_EQ(m->message(), c.want) << c.what;
    // The checks below index requests[0], so an empty list has to end the test here.
    ASSERT_FALSE(engine->requests.empty()) << c.what;
    const Json& args = engine->requests[0].args;
    EXPECT_EQ(engine->requests[0].op, "tree");
    EXPECT_EQ(cli::decodeName(args["root"]), root) << c.what;
    // The folders lie directly below root, so what is left after cutting root off is the bare name
    // in its bytes.
    EXPECT_EQ(cli::decodeName(args["path"]),
              std::string((*m->tree())[c.id].rawName))
        << c.what;
    EXPECT_EQ(args["at"], "2026-02-01T00:00:00Z") << c.what;
    if (!c.refine) {
      EXPECT_EQ(args["rings"], 0) << c.what;
    }
  }
}

TEST_F(PastTest, RefineFoldsAtTheHistoryFloor) {
  const Json reply = Json::parse(R"({"node": {"kind": "dir", "name": "x",
      "alloc": 31457280, "children": [
        {"kind": "dir", "name": "small", "alloc": 10485760},
        {"kind": "dir", "name": "big", "alloc": 20971520}]}})");
  // The children take 10 MiB (10485760) and 20 MiB (20971520). Without a document, or with one
  // that names no floor, the fold is at 16777216, which is 16 MiB, so small goes into the smaller
  // items. 5 << 20 is 5 MiB, below both, and both keep their names.
  const struct {
    std::optional<std::uint64_t> floor;
    bool withDoc;
    std::vector<std::string> want;
  } cases[] = {
      {std::nullopt, false, {"big", "smaller items"}},
      {std::nullopt, true, {"big", "smaller items"}},
      {5 << 20, true, {"big", "small"}},
  };
  for (const auto& c : cases) {
    auto m =
        Model([&](const ScriptedEngine::Request&) { return ReplyOf(reply); });
    if (c.withDoc) {
      m->historyDoc = kit::StopsDoc{};
      m->historyDoc->floor = c.floor;
    }
    // A message is set beforehand so that finding none at the end shows refinePast cleared it.
    m->setMessage("earlier");
    TaskScope scope;
    ASSERT_TRUE(testing::RunToEnd(scope, m->refinePast("lf")));
    std::vector<std::string> names;
    // The reply's node carries no handle; refinePast renames it to lf before grafting, so its
    // children are looked for under lf.
    for (const auto& kid : (*m->tree())["lf"].kids) {
      names.push_back((*m->tree())[kid].name);
    }
    EXPECT_EQ(names, c.want) << c.floor.value_or(0);
    EXPECT_EQ(m->message(), std::nullopt);
    EXPECT_EQ(m->focusID(), "t") << "a past refine leaves the focus";
  }
}

TEST_F(PastTest, NotOnDiskNow) {
  auto m = Model(
      [](const ScriptedEngine::Request&) { return ReplyOf(Json::object()); });
  EXPECT_EQ(m->notOnDiskNow("gone"), "gone is not on disk now");
  // Asked by the bytes: the display texts "line\nfeed" and "odd\uFFFD"
  // name nothing on disk.
  EXPECT_EQ(m->notOnDiskNow("lf"), std::nullopt);
  EXPECT_EQ(m->notOnDiskNow("odd"), std::nullopt);
  // Rest items and unknown ids are turned away before a path is built for them.
  EXPECT_EQ(m->notOnDiskNow("t/rest:"), std::nullopt);
  EXPECT_EQ(m->notOnDiskNow("no such id"), std::nullopt);
  // The folder is still absent, but with pastDrawn off the answer is none before the disk is
  // looked at.
  m->pastDrawn = false;
  EXPECT_EQ(m->notOnDiskNow("gone"), std::nullopt);
}

}  // namespace
}  // namespace brevane::model
