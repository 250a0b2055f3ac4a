#include <gtest/gtest.h>

#include "app/records/place_key.h"
#include "app/tree/test_trees.h"

namespace brevane::kit {
namespace {

using testing::reply;

VTree serveOf(const std::vector<std::string>& replies,
              std::optional<std::string> volume = std::nullopt) {
  std::vector<TreeNode> nodes;
  for (const std::string& r : replies) nodes.push_back(reply(r));
  VTree tree = VTree::serve(nodes, volume);
  EXPECT_CONSISTENT(tree);
  return tree;
}

TEST(VTreeServe, IdsKindsAndOneGeneration) {
  VTree t = serveOf({R"({"h": "42", "name": "/r", "kind": "dir", "alloc": 100,
      "children": [
        {"name": "a.txt", "kind": "file", "alloc": 60},
        {"h": "43", "name": "sub", "kind": "dir", "alloc": 30},
        {"name": "gone", "kind": "dir", "alloc": 5},
        {"name": "small", "kind": "rest", "alloc": 1}]})"});
  EXPECT_EQ(t.root, "h:42");
  EXPECT_EQ(t.order,
            (std::vector<std::string>{"h:42", "h:42/file:a.txt", "h:43",
                                      "h:42/dir:gone", "h:42/rest:small"}));
  EXPECT_EQ(t["h:42"].a, std::vector<double>{100});
  EXPECT_EQ(t["h:42"].handle, "42");
  EXPECT_FALSE(t["h:42/file:a.txt"].handle);
  EXPECT_TRUE(t["h:42/rest:small"].rest);
  EXPECT_EQ(t["h:42/rest:small"].a, std::vector<double>{5});  // balanced
  EXPECT_TRUE(t["h:42/rest:small"].unsure.empty());
  EXPECT_EQ(t.depth.at("h:43"), 1);

  EXPECT_EQ(serveOf({R"({"name": "x", "kind": "dir", "alloc": 1})"}).root,
            "/dir:x");
  EXPECT_EQ(VTree::serve({}), VTree());
}

// Sibling rows without handles whose names display alike keep ids of
// their own: invalid bytes all show as U+FFFD, a line feed as "\n".
TEST(VTreeServe, NamesThatDisplayAlikeKeepTheirOwnIds) {
  VTree t = serveOf({R"({"h": "1", "name": "/r", "kind": "dir", "alloc": 40,
      "children": [
        {"name": {"b64": "YQpi"}, "kind": "file", "alloc": 10},
        {"name": "a\\nb", "kind": "file", "alloc": 10},
        {"name": {"b64": "/w=="}, "kind": "file", "alloc": 10},
        {"name": {"b64": "/g=="}, "kind": "file", "alloc": 10}]})"});
  EXPECT_EQ(t.nodes.size(), 5u);
  const VNode& lf = t["h:1/file#YQpi"];
  EXPECT_EQ(lf.name, "a\\nb");
  EXPECT_EQ(lf.rawName, "a\nb");
  EXPECT_EQ(t["h:1/file:a\\nb"].rawName, "a\\nb");
  EXPECT_EQ(t["h:1/file#/w=="].rawName, "\xFF");
  EXPECT_EQ(t["h:1/file#/g=="].rawName, "\xFE");
  EXPECT_NE(lf.matchKey(), t["h:1/file:a\\nb"].matchKey());
}

TEST(VTreeServe, PathBytesKeepTheNamesBytes) {
  VTree t = serveOf({R"({"h": "1", "name": "/r\u00e9", "kind": "dir",
      "alloc": 40, "path": {"b64": "L3RtcC//"},
      "children": [{"name": {"b64": "Ygpj"}, "kind": "file", "alloc": 10}]})"});
  EXPECT_EQ(t.path("h:1/file#Ygpj"), "/tmp/\uFFFD/b\\nc");
  EXPECT_EQ(t.pathBytes("h:1/file#Ygpj"), "/tmp/\xFF/b\nc");
}

// A handle the reply repeats (or one that spells another node's id) would
// put two nodes under one id and could make a folder its own ancestor.
TEST(VTreeServe, ARepeatedHandleKeepsTheFirstNode) {
  VTree t = serveOf({R"({"h": "1", "name": "/r", "kind": "dir", "alloc": 50,
      "children": [
        {"h": "2", "name": "a", "kind": "dir", "alloc": 20,
         "children": [{"h": "1", "name": "loop", "kind": "dir", "alloc": 5}]},
        {"h": "2", "name": "b", "kind": "dir", "alloc": 30}]})"});
  EXPECT_EQ(t["h:2"].name, "a");
  EXPECT_TRUE(t["h:2"].kids.empty());
  EXPECT_EQ(t["h:1/rest:"].a, std::vector<double>{30});
}

TEST(VTreeServe, SizesPerGenerationFromGrowth) {
  VTree t = serveOf({
      R"({"h": "1", "name": "/r", "kind": "dir", "alloc": 100, "growth": 40,
          "children": [
            {"h": "2", "name": "a", "kind": "dir", "alloc": 50, "growth": 80,
             "growth_unsure": true},
            {"h": "3", "name": "b", "kind": "dir", "alloc": 50, "growth": -10}]})",
      R"({"h": "1", "name": "/r", "kind": "dir", "alloc": 100, "growth": 5,
          "growth_unsure": true,
          "children": [
            {"h": "2", "name": "a", "kind": "dir", "alloc": 50},
            {"h": "3", "name": "b", "kind": "dir", "alloc": 50}]})",
      R"({"h": "1", "name": "/r", "kind": "dir", "alloc": 100,
          "growth_unsure": true, "growth_approx": true,
          "children": [
            {"h": "2", "name": "a", "kind": "dir", "alloc": 50},
            {"h": "3", "name": "b", "kind": "dir", "alloc": 50},
            {"h": "4", "name": "c", "kind": "dir", "alloc": 0}]})"});
  EXPECT_EQ(t["h:1"].a, (std::vector<double>{60, 95, 100}));
  EXPECT_EQ(t["h:2"].a, (std::vector<double>{0, 50, 50}));  // not negative
  EXPECT_EQ(t["h:3"].a, (std::vector<double>{60, 50, 50}));
  EXPECT_EQ(t["h:4"].a, (std::vector<double>{0, 0, 0}));  // absent before
  EXPECT_EQ(t["h:2"].unsure, GenerationSet{0});
  EXPECT_EQ(t["h:1"].unsure, GenerationSet{1});  // never the last
  EXPECT_TRUE(t["h:1"].growthApprox);
  // The children fill or outgrow the root in every stop: no remainder.
  EXPECT_EQ(t.node(std::string("h:1/rest:")), nullptr);
}

// An older stop's reply is matched to the current tree node by node, by
// id, however it lists them: in another order, under a folder gone since,
// with names that are not plain (their ids spell the bytes in Base64).
TEST(VTreeServe, GrowthFindsEachNodeWhereverTheOlderReplyListsIt) {
  VTree t = serveOf({
      R"({"h": "1", "name": "/r", "kind": "dir", "alloc": 100, "growth": 1,
          "children": [
            {"h": "9", "name": "gone", "kind": "dir", "alloc": 5,
             "growth": 2, "children": [
               {"h": "3", "name": "b", "kind": "dir", "alloc": 40,
                "growth": 3, "children": [
                  {"name": "f", "kind": "file", "alloc": 40, "growth": 4}]},
               {"name": "f", "kind": "file", "alloc": 5, "growth": 5}]},
            {"h": "2", "name": "a", "kind": "dir", "alloc": 60, "growth": 6,
             "children": [
               {"name": "g\u0001", "kind": "file", "alloc": 10, "growth": 7},
               {"name": "\u00e9t\u00e9", "kind": "file", "alloc": 10,
                "growth": 8},
               {"name": "f", "kind": "dir", "alloc": 1, "growth": 9},
               {"name": "f", "kind": "file", "alloc": 30, "growth": 10}]}]})",
      R"({"h": "1", "name": "/r", "kind": "dir", "alloc": 100, "children": [
            {"h": "2", "name": "a", "kind": "dir", "alloc": 60, "children": [
               {"name": "f", "kind": "file", "alloc": 30},
               {"name": "g\u0001", "kind": "file", "alloc": 10},
               {"name": "\u00e9t\u00e9", "kind": "file", "alloc": 10},
               {"name": "zz", "kind": "file", "alloc": 10}]},
            {"h": "3", "name": "b", "kind": "dir", "alloc": 40, "children": [
               {"name": "f", "kind": "file", "alloc": 40}]}]})"});
  const struct {
    std::string id;
    double before;
  } cases[] = {
      {"h:1", 99},
      {"h:2", 54},
      {"h:3", 37},         // moved out of a folder gone since
      {"h:3/file:f", 36},  // below the moved folder
      {"h:2/file:f", 20},  // not the folder of that name
      {"h:2/" + placeKey(NodeKind::file, "g\x01"), 3},
      {"h:2/file:\u00e9t\u00e9", 2},  // plain, though not ASCII
      {"h:2/file:zz", 10},            // no growth figure: as it is now
  };
  for (const auto& c : cases) {
    const VNode* node = t.node(c.id);
    ASSERT_NE(node, nullptr) << c.id;
    EXPECT_EQ(node->a.front(), c.before) << c.id;
  }
  // Nothing of the folder gone since came into the tree.
  EXPECT_EQ(t.node(std::string("h:9")), nullptr);
  EXPECT_EQ(t.node(std::string("h:9/file:f")), nullptr);
}

// An older reply listing the nodes as the current one does pairs them by
// place; one that differs anywhere, even after most nodes paired, still
// finds each node by id, and gives the same sizes as a reply so listed.
TEST(VTreeServe, GrowthOfAnOlderReplyListedAlikeOrNot) {
  const std::string now =
      R"({"h": "1", "name": "/r", "kind": "dir", "alloc": 100, "children": [
            {"h": "2", "name": "a", "kind": "dir", "alloc": 60, "children": [
               {"name": "f", "kind": "file", "alloc": 30},
               {"name": "g\u0001", "kind": "file", "alloc": 10},
               {"name": "f", "kind": "dir", "alloc": 20}]},
            {"name": "n", "kind": "dir", "alloc": 40, "children": [
               {"name": "f", "kind": "file", "alloc": 40}]}]})";
  // The older reply: folder a's handle and its kids in that order, and
  // the name of folder n's file.
  auto older = [](const char* handle, const char* kidsOfA,
                  const char* lastName) {
    return std::string(R"({"h": "1", "name": "/r", "kind": "dir",
        "alloc": 100, "growth": 1, "children": [
          {"h": ")") +
           handle + R"(", "name": "a", "kind": "dir", "alloc": 60,
           "growth": 2, "children": [)" +
           kidsOfA + R"(]},
          {"name": "n", "kind": "dir", "alloc": 40, "growth": 6,
           "children": [{"name": ")" +
           lastName + R"(", "kind": "file", "alloc": 40, "growth": 7}]}]})";
  };
  const std::string file =
      R"({"name": "f", "kind": "file", "alloc": 30, "growth": 3})";
  const std::string odd =
      R"({"name": "g\u0001", "kind": "file", "alloc": 10, "growth": 4,
          "growth_unsure": true})";
  const std::string dir =
      R"({"name": "f", "kind": "dir", "alloc": 20, "growth": 5})";
  const std::string alike = file + "," + odd + "," + dir;
  const std::string swapped = dir + "," + odd + "," + file;
  const std::string ids[] = {"h:1",
                             "h:2",
                             "h:2/file:f",
                             "h:2/" + placeKey(NodeKind::file, "g\x01"),
                             "h:2/dir:f",
                             "h:1/dir:n",
                             "h:1/dir:n/file:f"};
  const struct {
    const char* name;
    std::string older;
    std::vector<double> before;  // by ids
  } cases[] = {
      {"alike", older("2", alike.c_str(), "f"), {99, 58, 27, 6, 15, 34, 33}},
      {"kids swapped",
       older("2", swapped.c_str(), "f"),
       {99, 58, 27, 6, 15, 34, 33}},
      {"last renamed",
       older("2", alike.c_str(), "e"),
       {99, 58, 27, 6, 15, 34, 40}},
      {"other handle",
       older("7", alike.c_str(), "f"),
       {99, 60, 30, 10, 20, 34, 33}},
  };
  for (const auto& c : cases) {
    const VTree t = serveOf({c.older, now});
    for (std::size_t i = 0; i < std::size(ids); ++i) {
      ASSERT_NE(t.node(ids[i]), nullptr) << c.name << " " << ids[i];
      EXPECT_EQ(t.node(ids[i])->a,
                (std::vector<double>{c.before[i], t[ids[i]].a.back()}))
          << c.name << " " << ids[i];
    }
    const bool pairs = c.before[3] == 6;
    EXPECT_EQ(t[ids[3]].unsure, pairs ? GenerationSet{0} : GenerationSet{})
        << c.name;
  }
}

TEST(VTreeServe, UnmeasuredFolders) {
  struct Case {
    const char* flags;
    std::uint64_t alloc;
    std::optional<std::string> why;
    const char* counts = "";
  };
  const Case cases[] = {
      {R"(["inaccessible", "excluded"])", 0, "no access"},
      {R"(["mountpoint"])", 0, "excluded"},
      {R"(["excluded"])", 0, "excluded"},
      {R"(["incomplete"])", 0, "not scanned"},
      {R"(["stale"])", 0, std::nullopt},
      {R"(["inaccessible"])", 7, std::nullopt},
      // A folder the scan could not open holds its own blocks and nothing
      // counted below it; one that was read in part has counts.
      {R"(["inaccessible", "incomplete"])", 4, "no access",
       R"(, "files": 0, "dirs": 0)"},
      {R"(["incomplete"])", 4, "not scanned", R"(, "files": 0, "dirs": 0)"},
      {R"(["incomplete"])", 7, std::nullopt, R"(, "files": 2, "dirs": 0)"},
      {R"(["inaccessible"])", 7, std::nullopt, R"(, "files": 0, "dirs": 1)"},
      {R"(["stale"])", 4, std::nullopt, R"(, "files": 0, "dirs": 0)"},
  };
  for (const Case& c : cases) {
    VTree t =
        serveOf({std::string(R"({"name": "x", "kind": "dir", "alloc": )") +
                 std::to_string(c.alloc) + R"(, "naive": 9, "flags": )" +
                 c.flags + c.counts + "}"});
    const VNode& x = t[t.root];
    EXPECT_EQ(x.facts->why, c.why) << c.flags << c.counts;
    EXPECT_EQ(x.unmeasured, c.why.has_value()) << c.flags << c.counts;
    EXPECT_EQ(x.ns, 9.0 - c.alloc) << c.flags << c.counts;
  }
  // A row of the disk view is never unmeasured, and a file never is.
  EXPECT_FALSE(serveOf({R"({"name": "x", "kind": "root", "alloc": 0,
      "flags": ["inaccessible"]})"})[("/root:x")]
                   .unmeasured);
}

TEST(VTreeServe, SharedPartsAndFacts) {
  VTree t = serveOf({R"({"h": "1", "name": "/r", "kind": "dir", "alloc": 5000,
      "exclusive": 4000, "fid": 7, "crtime": -3, "path": "/r",
      "flags": ["overcounted"], "index": {"created": "x", "created_age_s": 9,
      "stale": true}, "children": [
        {"name": "f", "kind": "file", "alloc": 4096, "exclusive": 0,
         "shared": true},
        {"name": "g", "kind": "file", "alloc": 100}]})"},
                    "vol");
  const VNode& r = t["h:1"];
  EXPECT_EQ(r.xs, 1000);
  EXPECT_EQ(r.ident, "vol:7:-3");
  EXPECT_EQ(r.facts->fullPath, "/r");
  EXPECT_EQ(r.facts->indexAge, 9);
  EXPECT_TRUE(r.stale);
  EXPECT_TRUE(r.overcounted);
  EXPECT_EQ(t["h:1/file:f"].xs, 4096);
  EXPECT_EQ(t["h:1/file:g"].xs, 0);
  EXPECT_FALSE(t["h:1/file:f"].ident);
}

// The identity text holds the volume and both numbers whole, at their
// extremes and after a volume longer than the room it is usually made in.
TEST(VTreeServe, IdentitiesHoldTheVolumeAndBothNumbers) {
  const std::string longVolume(200, 'v');
  struct Case {
    std::string volume;
    std::string fid;
    std::string crtime;
  };
  const Case cases[] = {{"", "0", "0"},
                        {"vol", "18446744073709551615", "-9223372036854775808"},
                        {longVolume, "18446744073709551615", "-1"}};
  for (const Case& c : cases) {
    VTree t = serveOf({R"({"h": "1", "name": "/r", "kind": "dir", "alloc": 1,
        "fid": )" + c.fid +
                       R"(, "crtime": )" + c.crtime + "}"},
                      c.volume);
    EXPECT_EQ(t["h:1"].ident, c.volume + ":" + c.fid + ":" + c.crtime);
  }
}

TEST(VTreeServe, RestRowsBalanceAgainstTheirSiblings) {
  struct Case {
    int a, b;
    double rest;
  };
  for (const Case& c : {Case{30, 17, 50}, Case{70, 50, 0}}) {
    VTree t = serveOf({R"({"h": "1", "name": "/r", "kind": "dir", "alloc": 100,
        "children": [{"name": "a", "kind": "file", "alloc": )" +
                       std::to_string(c.a) + R"(},
          {"name": "small", "kind": "rest", "alloc": 3},
          {"name": "b", "kind": "file", "alloc": )" +
                       std::to_string(c.b) + R"(},
          {"name": "more", "kind": "rest", "alloc": 3}]})"});
    EXPECT_EQ(t["h:1/rest:small"].a[0], c.rest) << c.a + c.b;
    EXPECT_EQ(t["h:1/rest:more"].a[0], 3);  // only the first rest row
  }
}

// The whole-drive view over two stops: joiners sum their children's past,
// free space is what the root's other rows leave of the past.
TEST(VTreeServe, DiskViewBalancesItsPast) {
  VTree t = serveOf({
      R"({"name": "Disk", "kind": "volume", "alloc": 1000, "children": [
          {"h": "9", "name": "/home", "kind": "joiner", "alloc": 400,
           "children": [{"h": "10", "name": "/home/a", "kind": "root",
                         "alloc": 300, "growth": 100, "growth_unsure": true},
                        {"h": "11", "name": "/home/b", "kind": "root",
                         "alloc": 100, "growth": -50}]},
          {"name": "System", "kind": "system", "alloc": 100, "growth": 20,
           "growth_unsure": true},
          {"name": "Free", "kind": "free", "alloc": 500}]})",
      R"({"name": "Disk", "kind": "volume", "alloc": 1000, "children": [
          {"h": "9", "name": "/home", "kind": "joiner", "alloc": 400,
           "children": [{"h": "10", "name": "/home/a", "kind": "root",
                         "alloc": 300}, {"h": "11", "name": "/home/b",
                         "kind": "root", "alloc": 100}]},
          {"name": "System", "kind": "system", "alloc": 100},
          {"name": "Free", "kind": "free", "alloc": 500}]})"});
  const std::string free = "/volume:Disk/free:Free";
  const std::string home = "/volume:Disk/joiner:/home";
  EXPECT_EQ(t.root, "/volume:Disk");
  EXPECT_EQ(t["/volume:Disk"].role, DiskRole::volume);
  ASSERT_NE(t.node(home), nullptr) << ::testing::PrintToString(t.order);
  EXPECT_EQ(t[home].a, (std::vector<double>{350, 400}));
  EXPECT_EQ(t[home].unsure, GenerationSet{0});
  EXPECT_EQ(t[free].a, (std::vector<double>{1000 - 350 - 80, 500}));
  EXPECT_EQ(t[free].unsure, GenerationSet{0});
  EXPECT_EQ(t[home].xs, 0);  // a joiner has no shared part
}

}  // namespace
}  // namespace brevane::kit
