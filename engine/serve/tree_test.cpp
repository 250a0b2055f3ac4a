/*
 * Checks tree replies against small synthetic indexes whose sizes are chosen so that each expected
 * number can be worked out by hand. Most tests save an index with Save, send a request through Ask
 * or ErrorOf and inspect the JSON that comes back. One test skips the request and calls treeNode
 * and treeNodeText directly, to hold the two output forms to the same bytes. The cases cover row
 * order and fields, argument limits, the size floor, the object budget and the volume id.
 */
#include "serve/tree.h"

#include <gtest/gtest.h>

#include <functional>

#include "serve/serve_test_util.h"

namespace brevane::serve {
namespace {

using nlohmann::json;
using testing::Folder;
using testing::kT0;
using testing::ServeTest;

// Every object of a reply's node tree, the node itself included.
std::size_t Objects(const json& node) {
  // Starts at one for the node itself, so the total is directly comparable with kNodeBudget, which
  // counts the focus too.
  std::size_t n = 1;
  if (node.contains("children")) {
    for (const json& c : node["children"]) n += Objects(c);
  }
  return n;
}

// The sizes add up to 1,557,106 bytes, so the default floor is 1,558: the 3,000 bytes of other
// files keep their row and the 10 bytes of tiny do not.
TEST_F(ServeTest, TreeNodesAndRows) {
  const std::string path = Save(
      kT0,
      {{"", 3000, 3, 4096, {{"big.iso", 900000}, {"clone.img", 50000}}, 0x2},
       {"src", 0, 0, 0, {}, 0, 0x1 | 0x20 | 0x40 | 0x400},
       {"src/lib", 600000},
       {"tiny", 10}},
      "",
      {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0, 1, 2, 3, 4, 5, 6, 7});
  json r = Ask({{"op", "tree"}, {"root", root_}, {"rings", 1}, {"id", 5}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  const json& node = r["node"];
  const std::uint64_t total = 3000 + 4096 + 900000 + 50000 + 600000 + 10;
  EXPECT_EQ(node["h"], r["node"]["h"]);
  EXPECT_EQ(node["name"], root_);
  EXPECT_EQ(node["kind"], "dir");
  EXPECT_EQ(node["alloc"], total);
  // The 4,096 bytes of the root's own blocks count as allocated but not as logical size.
  EXPECT_EQ(node["logical"], total - 4096);
  EXPECT_EQ(node["naive"], total);
  EXPECT_EQ(node["exclusive"], total);
  // Two files listed by name and three counted only as other files.
  EXPECT_EQ(node["files"], 5);
  // Folders below the node, without the node itself: src, src/lib and tiny.
  EXPECT_EQ(node["dirs"], 3);
  EXPECT_EQ(node["fid"], 100);
  EXPECT_EQ(node["crtime"], 1'600'000'100);
  EXPECT_FALSE(node.contains("flags"));
  EXPECT_FALSE(node.contains("growth"));
  EXPECT_EQ(r["volume"], "01234567-89AB-CDEF-0001-020304050607");
  EXPECT_EQ(r["index"], path);
  EXPECT_EQ(r["created"], "2023-11-14T22:13:20Z");
  EXPECT_FALSE(r.contains("truncated"));
  EXPECT_FALSE(r.contains("growth_base"));

  // Rows by size; the default floor (0.1% of the focus) merges "tiny".
  const json& kids = node["children"];
  ASSERT_EQ(kids.size(), 6u) << kids.dump();
  EXPECT_EQ(kids[0], (json{{"name", "big.iso"},
                           {"kind", "file"},
                           {"alloc", 900000},
                           {"logical", 900000},
                           {"naive", 900000},
                           {"exclusive", 900000},
                           {"files", 1},
                           {"shared", true}}));
  EXPECT_EQ(kids[1]["name"], "src");
  EXPECT_EQ(kids[1]["kind"], "dir");
  // Four flag bits are set on src but only two have names, so the others must leave no trace in
  // the list.
  EXPECT_EQ(kids[1]["flags"], (json{"inaccessible", "excluded"}));
  EXPECT_TRUE(kids[1]["h"].is_string());
  EXPECT_EQ(kids[1]["dirs"], 1);
  EXPECT_FALSE(kids[1].contains("children")) << "one ring only";
  EXPECT_EQ(kids[2]["name"], "clone.img");
  EXPECT_EQ(kids[3]["name"], "(this directory)");
  EXPECT_EQ(kids[3]["kind"], "self");
  EXPECT_EQ(kids[3]["alloc"], 4096);
  EXPECT_EQ(kids[4], (json{{"name", "other files"},
                           {"kind", "other"},
                           {"alloc", 3000},
                           {"logical", 3000},
                           {"naive", 3000},
                           {"exclusive", 3000},
                           {"files", 3}}));
  // The merged folder counts in both dirs and items: dirs sums directories, items the rows that
  // were merged.
  EXPECT_EQ(kids[5], (json{{"name", "smaller objects\u2026"},
                           {"kind", "rest"},
                           {"alloc", 10},
                           {"logical", 10},
                           {"naive", 10},
                           {"exclusive", 10},
                           {"files", 0},
                           {"dirs", 1},
                           {"items", 1}}));

  // Without a floor nothing is merged.
  r = Ask({{"op", "tree"}, {"root", root_}, {"rings", 1}, {"min_fraction", 0}});
  EXPECT_EQ(r["node"]["children"].size(), 6u);
  EXPECT_EQ(r["node"]["children"][5]["name"], "tiny");
  // Its own row counts only the folders below it, while the rest row above counted tiny itself.
  EXPECT_EQ(r["node"]["children"][5]["dirs"], 0);

  // rings 0: the focus alone, without children.
  r = Ask({{"op", "tree"}, {"root", root_}, {"path", "src"}, {"rings", 0}});
  EXPECT_FALSE(r["node"].contains("children"));
  EXPECT_EQ(r["node"]["flags"], (json{"inaccessible", "excluded"}));
  // A folder without rows, expanded: an empty list.
  Save(kT0 + 1, {{"leaf"}});
  r = Ask({{"op", "tree"}, {"root", root_}, {"path", "leaf"}});
  EXPECT_EQ(r["node"]["children"], json::array());
}

TEST_F(ServeTest, TreeRingsAndFloorAreChecked) {
  Save(kT0, {{"a", 10}});
  // One value just past each end of the two ranges; all four get the same message.
  for (const json& bad :
       {json{{"rings", 65}}, json{{"rings", -1}}, json{{"min_fraction", 1.5}},
        json{{"min_fraction", -0.1}}}) {
    json req = bad;
    req["op"] = "tree";
    req["root"] = root_;
    EXPECT_EQ(ErrorOf(req), "rings must be 0..64 and min_fraction 0..1")
        << bad.dump();
  }
  // The upper ends, 64 rings and a fraction of 1, are themselves allowed.
  json r = Ask(
      {{"op", "tree"}, {"root", root_}, {"rings", 64}, {"min_fraction", 1}});
  EXPECT_EQ(r["ok"], true);
  // Node selection fails first.
  EXPECT_EQ(ErrorOf({{"op", "tree"}, {"rings", 99}}),
            "tree: h, root or index required");
}

TEST_F(ServeTest, TreeFloorMergesIntoOneRestRow) {
  // A 10 GB focus: the default floor is 10,000,000 bytes.
  std::vector<Folder> folders{{"huge", 9'960'000'000}, {"edge", 10'000'003}};
  for (int i = 0; i < 3; ++i)
    folders.push_back({"s" + std::to_string(i), 9'999'999});
  Save(kT0, folders);
  json r = Ask({{"op", "tree"}, {"root", root_}, {"rings", 1}});
  const json& kids = r["node"]["children"];
  ASSERT_EQ(kids.size(), 3u) << kids.dump();
  EXPECT_EQ(kids[0]["name"], "huge");
  EXPECT_EQ(kids[1]["name"], "edge");  // 10,000,003 bytes
  EXPECT_EQ(kids[2]["kind"], "rest");
  EXPECT_EQ(kids[2]["items"], 3);
  EXPECT_EQ(kids[2]["dirs"], 3);
  EXPECT_EQ(kids[2]["alloc"], 3 * 9'999'999);
}

// A folder the scan could not read whole shows only its own blocks, far
// below the floor; its size is unknown, not small, so it keeps its row at
// every level. Folders left out on purpose and small read ones still merge.
TEST_F(ServeTest, UnreadFoldersKeepTheirRowsBelowTheFloor) {
  constexpr std::uint64_t kInaccessible = 0x1, kIncomplete = 0x2,
                          kExcluded = 0x400;
  // The floor comes to 9,960,034 bytes, so every folder but huge is below it. What decides is the
  // flag: locked and partial are incomplete and stay, while left-out and small merge.
  Save(kT0, {{"huge", 9'960'000'000},
             {"huge/locked", 0, 0, 4096, {}, 0, kInaccessible | kIncomplete},
             {"huge/small", 4096},
             {"locked", 0, 0, 4096, {}, 0, kInaccessible | kIncomplete},
             {"partial", 5000, 2, 4096, {}, 0, kIncomplete},
             {"left-out", 0, 0, 4096, {}, 0, kExcluded},
             {"small", 8192}});
  const json r = Ask({{"op", "tree"}, {"root", root_}, {"rings", 2}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  // Reduces the children to their names in order, with a rest row shown by its item count, so one
  // comparison checks order, kept rows and merging together.
  auto names = [](const json& node) {
    std::vector<std::string> out;
    for (const json& kid : node["children"]) {
      out.push_back(kid["kind"] == "rest" ? "rest " + kid["items"].dump()
                                          : kid["name"].get<std::string>());
    }
    return out;
  };
  const json& kids = r["node"]["children"];
  // The rest row holds 12,288 bytes, more than partial with 9,096, and still comes last: it does
  // not take part in the order by size.
  ASSERT_EQ(names(r["node"]),
            (std::vector<std::string>{"huge", "partial", "locked", "rest 2"}))
      << kids.dump();
  EXPECT_EQ(kids[2]["flags"], (json{"inaccessible", "incomplete"}));
  EXPECT_EQ(kids[2]["alloc"], 4096);
  EXPECT_EQ(kids[3]["alloc"], 4096 + 8192) << "left-out and small";
  // The second level uses the floor of the focus as well. The bytes of huge itself are in files
  // without a name of their own, hence the first row.
  EXPECT_EQ(names(kids[0]),
            (std::vector<std::string>{"other files", "locked", "rest 1"}))
      << kids[0].dump();
}

TEST_F(ServeTest, TheNodeBudgetCutsTheReply) {
  // 150 x 150 folders: 22,651 objects when whole.
  std::vector<Folder> folders;
  for (int i = 0; i < 150; ++i) {
    for (int k = 0; k < 150; ++k) {
      folders.push_back(
          {"a" + std::to_string(i) + "/b" + std::to_string(k), 4096});
    }
  }
  Save(kT0, folders);
  json r =
      Ask({{"op", "tree"}, {"root", root_}, {"rings", 2}, {"min_fraction", 0}});
  ASSERT_EQ(r["ok"], true);
  EXPECT_EQ(r["truncated"], true);
  // The focus takes 1, the 132 whole folders 19,932, and the 67 left pay for the 133rd folder and
  // 66 of its children.
  EXPECT_EQ(Objects(r["node"]), 20000u);
  // Depth first: 132 folders whole (151 objects each), the 133rd with the
  // 66 children it got when the budget ran out, the rest never reached.
  const json& kids = r["node"]["children"];
  ASSERT_EQ(kids.size(), 133u);
  EXPECT_EQ(kids[131]["children"].size(), 150u);
  EXPECT_EQ(kids[132]["children"].size(), 66u);

  // Within the budget: not cut.
  r = Ask({{"op", "tree"}, {"root", root_}, {"rings", 1}, {"min_fraction", 0}});
  EXPECT_FALSE(r.contains("truncated"));
  EXPECT_EQ(Objects(r["node"]), 151u);
}

// Growth for every other file id, approximate for some.
class FakeGrowth : public GrowthLookup {
 public:
  std::optional<GrowthValue> deltaKey(std::uint64_t fid, std::int64_t,
                                      std::uint64_t alloc,
                                      bool unsure) const override {
    // Returns nothing for odd ids so that the null branch is written too. The value is negative to
    // exercise signed output, and approx holds only for multiples of four.
    if (fid % 2 == 1) return std::nullopt;
    return GrowthValue{-static_cast<std::int64_t>(alloc), fid % 4 == 0, unsure};
  }
  bool unsureNode(bvx::NodeID id) const override { return id == 2; }
};

// Replies are written straight to text; the value form (the whole-drive
// view's) must say exactly the same, byte for byte once written.
TEST_F(ServeTest, TreeTextIsTheValueWritten) {
  // The names are picked to strain the writers: bytes that are not UTF-8, a quote, a backslash, a
  // control character, HTML characters and U+2028. The literal with deep is split because d and e
  // are hex digits and would be read as part of the \x01 escape.
  const std::string path = Save(
      kT0,
      {{"", 3000, 3, 4096, {{"big.iso", 900000}, {"c\xff<&>", 50000}}, 0x6},
       {"src", 0, 0, 0, {}, 0, 0x1 | 0x20 | 0x40 | 0x400},
       {"src/lib", 600000, 2, 0, {{"l\"\\ib.a", 300000}}},
       {"src/lib/\xfe\x01"
        "deep",
        70000},
       {"tiny", 10},
       {"\u2028sep", 11}});
  auto ix = bvx::Index::Open(path);
  ASSERT_TRUE(ix) << ix.error().message();
  // Shared by all the treeNodeText calls, whereas treeNode makes a fresh cache each time, so the
  // comparison also shows that reused records do not change the output.
  bvx::BlockCache cache(*ix);
  struct Case {
    std::int64_t rings;
    std::uint64_t min;
    std::int64_t budget;
  };
  const FakeGrowth growth;
  // Covers no children, one level, full depth, two floors and two budgets that run out. A floor of
  // 11 keeps the 11-byte folder and merges the 10-byte one; a budget of 0 drops the first row
  // already.
  for (const Case& c :
       {Case{0, 0, 100}, Case{1, 0, 100}, Case{3, 0, 100}, Case{3, 20000, 100},
        Case{64, 11, 100}, Case{3, 0, 4}, Case{3, 0, 0}}) {
    for (bvx::NodeID id = 0; id < ix->Len(); ++id) {
      // Alternates between nodes, so replies with and without growth keys are both compared.
      const GrowthLookup* lookup = id % 2 == 0 ? &growth : nullptr;
      auto dir = ix->Node(id);
      ASSERT_TRUE(dir);
      // Each call counts down its own copy. Equal remainders at the end show that both forms
      // stopped at the same row.
      std::int64_t by_value = c.budget, by_text = c.budget;
      auto value = treeNode(*ix, id, c.rings, c.min, by_value, lookup, *dir);
      auto text =
          treeNodeText(cache, id, c.rings, c.min, by_text, lookup, *dir);
      ASSERT_TRUE(value && text);
      EXPECT_EQ(*text, cli::DumpJSON(*value))
          << "rings " << c.rings << " min " << c.min << " node " << id;
      EXPECT_EQ(by_text, by_value);
    }
  }
}

TEST(VolumeString, ZeroIsUnknown) {
  EXPECT_TRUE(volumeString({}).is_null());
  std::array<std::uint8_t, 16> u{};
  // One byte that is not zero, in the last place, is enough to make the id known; the leading
  // zeros must then be printed in full.
  u[15] = 0xfe;
  EXPECT_EQ(volumeString(u), "00000000-0000-0000-0000-0000000000FE");
}

}  // namespace
}  // namespace brevane::serve
