/*
 * Exercises fixture decoding and the validation that follows it. The decoding tests feed JSON text
 * to Fixture::decode or a path to Fixture::read and compare fields or error messages. The
 * validation tests skip JSON: Node and WithTop build trees in memory, and Message turns the
 * outcome into text, so one table can hold passing and failing cases. Limits are tried at the last
 * accepted value and at the first refused one.
 */
#include "app/offscreen/fixture.h"

#include <gtest/gtest.h>

#include <string>

#include "app/offscreen/fixture_validate.h"

namespace brevane::ui {
namespace {

constexpr char kTreeData[] =
    "fixture has duplicate IDs or out-of-range tree data";
// One more than the largest size validation accepts, so k2p61 - 1 is the value that must pass.
constexpr std::uint64_t k2p61 = std::uint64_t{1} << 61;

// Gives the four sizes one value, so a case needs a single number. Without a handle, the display
// id depends on the node's other fields, which the same-name cases below rely on.
kit::TreeNode Node(std::string name, kit::NodeKind kind, std::uint64_t alloc,
                   std::optional<std::string> handle = std::nullopt) {
  kit::TreeNode node;
  node.name = kit::NodeName(std::move(name));
  node.kind = kind;
  node.alloc = node.logical = node.naive = node.exclusive = alloc;
  node.handle = std::move(handle);
  return node;
}

// The disk figures are small and in range, so a case can fail only for what it changes.
Fixture WithTop(kit::TreeNode top) {
  Fixture fixture;
  fixture.root = "/r";
  fixture.avail = 10;
  fixture.capacity = 100;
  fixture.node = std::move(top);
  return fixture;
}

// Success becomes the empty string, so a table needs only one expected text per case.
std::string Message(const Status& status) {
  return status ? std::string() : status.error().message();
}

TEST(FixtureTest, DecodesTheDocumentAndIgnoresOtherKeys) {
  // The unknown key holds a nested array and object, so ignoring it means passing over a whole
  // value and not just a number.
  const Result<Fixture> got = Fixture::decode(R"({
    "root": "/Users/a", "avail": 5, "capacity": 9, "other": [1, {"x": 2}],
    "disk_capacity": 20, "at": "2026-10-09T09:41:00Z", "forecast": null,
    "never_scanned": [{"path": "/Volumes/x", "label": "x"}],
    "node": {"name": "a", "kind": "dir", "alloc": 3, "h": "1:0",
             "children": [{"name": "f", "kind": "file", "alloc": 2}]}})");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->root, "/Users/a");
  EXPECT_EQ(got->avail, 5u);
  EXPECT_EQ(got->capacity, 9u);
  EXPECT_EQ(got->diskCapacity, 20u);
  EXPECT_EQ(got->at, "2026-10-09T09:41:00Z");
  EXPECT_FALSE(got->forecast);  // null is absent
  ASSERT_TRUE(got->neverScanned);
  EXPECT_EQ(got->neverScanned->size(), 1u);
  ASSERT_EQ(got->node.children.size(), 1u);
  EXPECT_EQ(got->node.children[0].alloc, 2u);
}

TEST(FixtureTest, TheDefaultFixtureReadsAndPasses) {
  const Result<Fixture> got = Fixture::read(BREVANE_DEFAULT_FIXTURE);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->root, "/Users/jorvin");
  // Reading does not apply the off-screen limits, so they are checked as a separate step.
  EXPECT_TRUE(Offscreen::validate(*got));
  EXPECT_FALSE(got->node.children.empty());
  const Result<Fixture> missing = Fixture::read("/nonexistent/tree.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "cannot read /nonexistent/tree.json: No such file or directory");
}

TEST(FixtureTest, RefusesDocumentsItCannotUse) {
  const std::string node =
      R"("node": {"name": "a", "kind": "dir", "alloc": 1})";
  // Messages are compared by prefix, because for some cases only the key at the start matters, as
  // with the negative avail. The cut-off document has an empty prefix, which matches any message,
  // so that case asks only for a refusal.
  const struct {
    std::string text;
    std::string wantPrefix;
  } cases[] = {
      {R"({"avail": 1, "capacity": 1, )" + node + "}", "root: missing"},
      {R"({"root": "/r", "avail": null, "capacity": 1, )" + node + "}",
       "avail: missing"},
      {R"({"root": "/r", "avail": -1, "capacity": 1, )" + node + "}",
       "avail: "},
      {R"({"root": "/r", "avail": 1, "capacity": 1})", "node: missing"},
      {R"({"root": "/r", "avail": 1, "capacity": 1, "node": null})",
       "node: missing"},
      {R"({"root": "/r", "avail": 1, "capacity": 1, "node": {"name": "a"}})",
       "node: "},
      {"[1]", "expected an object"},
      {"{", ""},
  };
  for (const auto& c : cases) {
    const Result<Fixture> got = Fixture::decode(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_TRUE(got.error().message().starts_with(c.wantPrefix))
        << c.text << " → " << got.error().message();
  }
}

TEST(FixtureTest, RefusesANestingBombWithoutRecursing) {
  // 200,000 nested children: the reader refuses it by its depth before
  // any recursive code could exhaust the stack.
  const int levels = 200'000;
  // Each round opens an object and an array, so with the outer object the text nests 400,001
  // levels.
  std::string text = R"({"root": "/r", "avail": 1, "capacity": 1, "node": )";
  for (int i = 0; i < levels; ++i)
    text += R"({"name": "d", "kind": "dir", "alloc": 1, "children": [)";
  for (int i = 0; i < levels; ++i) text += "]}";
  text += "}";
  const Result<Fixture> got = Fixture::decode(text);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "JSON nests deeper than 512 levels");
}

TEST(FixtureTest, ValidateChecksSizesIdsAndAllocations) {
  using K = kit::NodeKind;
  // The top folder allocates 100 and has the handle 1:0, which the children in the table avoid.
  const auto children = [](std::vector<kit::TreeNode> kids) {
    kit::TreeNode top = Node("r", K::dir, 100, "1:0");
    top.children = std::move(kids);
    return WithTop(std::move(top));
  };
  Fixture availOver = children({});
  availOver.avail = k2p61;
  Fixture availMax = children({});
  availMax.avail = k2p61 - 1;
  Fixture diskOver = children({});
  diskOver.diskCapacity = k2p61;
  Fixture allocOver = WithTop(Node("r", K::dir, k2p61, "1:0"));
  Fixture growthOver = children({});
  // Growth is signed, so its limit is tried on the negative side, where a check of the upper bound
  // alone would miss it.
  growthOver.node.growth = -static_cast<std::int64_t>(k2p61);
  Fixture growthMax = children({});
  growthMax.node.growth = -static_cast<std::int64_t>(k2p61 - 1);
  Fixture dirsOver = children({});
  dirsOver.node.dirs = k2p61;

  // 60+40 fills the parent exactly, while in 60+41 the first child leaves 40 and the second asks
  // for 41. Two nodes without handles clash when both name and kind agree, but a file and a folder
  // may share a name.
  const struct {
    const char* name;
    Fixture fixture;
    std::string want;
  } cases[] = {
      {"60+40",
       children({Node("a", K::dir, 60, "1:1"), Node("b", K::dir, 40, "1:2")}),
       ""},
      {"60+41",
       children({Node("a", K::dir, 60, "1:1"), Node("b", K::dir, 41, "1:2")}),
       "fixture child allocation exceeds parent"},
      {"same handle",
       children({Node("a", K::dir, 1, "1:1"), Node("b", K::dir, 1, "1:1")}),
       kTreeData},
      {"two files of a name",
       children({Node("a", K::file, 1), Node("a", K::file, 1)}), kTreeData},
      {"a file and a folder of a name",
       children({Node("a", K::file, 1), Node("a", K::dir, 1)}), ""},
      {"avail 2^61", availOver, "fixture disk size out of range"},
      {"avail 2^61-1", availMax, ""},
      {"disk capacity 2^61", diskOver, "fixture disk size out of range"},
      {"alloc 2^61", allocOver, kTreeData},
      {"growth -2^61", growthOver, kTreeData},
      {"growth -(2^61-1)", growthMax, ""},
      {"dirs 2^61", dirsOver, kTreeData},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Message(Offscreen::validate(c.fixture)), c.want) << c.name;
}

TEST(FixtureTest, ValidateBoundsDepthAndSize) {
  using K = kit::NodeKind;
  // The top is at depth 0, so chain(127) has 128 nodes. Each child is as large as its parent,
  // which the allocation check allows, so depth alone decides. The pointer stays valid because
  // each children vector gets just one element and top is moved only after the loop.
  const auto chain = [](int depth) {
    kit::TreeNode top = Node("d0", K::dir, 1);
    kit::TreeNode* at = &top;
    for (int i = 1; i <= depth; ++i) {
      at->children.push_back(Node("d" + std::to_string(i), K::dir, 1));
      at = &at->children.back();
    }
    return WithTop(std::move(top));
  };
  // The count includes the top, so flat(100'000) has 99,999 children, and nodes must be at least 1
  // or the subtraction wraps. Zero sizes let any number of children fit.
  const auto flat = [](std::size_t nodes) {
    kit::TreeNode top = Node("r", K::dir, 0);
    top.children.reserve(nodes - 1);
    for (std::size_t i = 1; i < nodes; ++i)
      top.children.push_back(Node("f" + std::to_string(i), K::file, 0));
    return WithTop(std::move(top));
  };
  EXPECT_EQ(Message(Offscreen::validate(chain(127))), "");
  EXPECT_EQ(Message(Offscreen::validate(chain(128))), kTreeData);
  EXPECT_EQ(Message(Offscreen::validate(flat(100'000))), "");
  EXPECT_EQ(Message(Offscreen::validate(flat(100'001))), kTreeData);
}

}  // namespace
}  // namespace brevane::ui
