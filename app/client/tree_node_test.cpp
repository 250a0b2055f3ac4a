#include "app/records/tree_node.h"

#include <gtest/gtest.h>

#include "app/client/response.h"

namespace brevane::kit {
namespace {

Json ParseJson(const char* text) { return Json::parse(text); }

// A reply's node is read from the parser's events, not from a document;
// both readers must agree on every node.
Result<TreeNode> DecodeBothWays(const char* text) {
  Result<TreeNode> dom = DecodeAs<TreeNode>(ParseJson(text));
  Result<Response> reply =
      DecodeResponse(std::string(R"({"id":1,"node":)") + text + "}");
  EXPECT_EQ(dom.has_value(), reply.has_value()) << text;
  if (dom && reply) {
    EXPECT_EQ(*dom, reply->node) << text;
  }
  return dom;
}

TEST(TreeNodeTest, Defaults) {
  Result<TreeNode> node = DecodeBothWays((R"({"name":"a","alloc":5})"));
  ASSERT_TRUE(node.has_value()) << node.error().message();
  EXPECT_EQ(node->kind, NodeKind::unknown);
  EXPECT_EQ(node->logical, 0u);
  EXPECT_EQ(node->naive, 5u);
  EXPECT_EQ(node->exclusive, 5u);
  EXPECT_TRUE(node->children.empty());
  EXPECT_FALSE(node->shared());
  EXPECT_EQ(node->id(), "unknown:a");
}

TEST(TreeNodeTest, StrictKeysFailTheNodeAndEveryAncestor) {
  const char* bad[] = {
      R"({"name":"a"})",
      R"({"name":"a","alloc":null})",
      R"({"name":"a","alloc":-1})",
      R"({"name":"a","alloc":1.5})",
      R"({"name":"a","alloc":2.0})",
      R"({"name":"a","alloc":"5"})",
      R"({"alloc":5})",
      R"({"name":{"b64":"!!"},"alloc":5})",
      R"({"name":"a","alloc":5,"kind":3})",
      R"({"name":"a","alloc":5,"fid":-2})",
      R"({"name":"a","alloc":5,"flags":"changed"})",
      R"({"name":"a","alloc":5,"growth":"1"})",
      R"({"name":"a","alloc":5,"shared":1})",
      R"({"name":"a","alloc":5,"children":[{"name":"b","alloc":1,
          "children":[{"name":"c","alloc":1,"files":"2"}]}]})",
      R"([1])",
  };
  for (const char* text : bad) {
    EXPECT_FALSE(DecodeBothWays((text)).has_value()) << text;
  }
  Result<TreeNode> deep = DecodeAs<TreeNode>(
      ParseJson(R"({"name":"a","alloc":5,"children":[{"name":"b","alloc":1,
          "children":[{"name":"c","alloc":1,"files":"2"}]}]})"));
  EXPECT_EQ(
      deep.error().message(),
      "children: [0]: children: [0]: files: expected an unsigned integer");
}

TEST(TreeNodeTest, LenientDiskViewFactsAreDroppedAlone) {
  Result<TreeNode> node = DecodeBothWays((R"({
      "name":"Data","alloc":9,"kind":"volume","capacity":"lots",
      "index":{"stale":true},"includes":{"snapshots":"x"},
      "path":5,"inside":{"b64":"!!"},"volume_name":{"b64":"/w=="}})"));
  ASSERT_TRUE(node.has_value()) << node.error().message();
  EXPECT_EQ(node->kind, NodeKind::volume);
  EXPECT_FALSE(node->capacity);
  EXPECT_FALSE(node->index);
  EXPECT_FALSE(node->includes);
  EXPECT_FALSE(node->path);
  EXPECT_FALSE(node->inside);
  EXPECT_EQ(node->volumeName, NodeName("\xFF"));
}

TEST(TreeNodeTest, FullNode) {
  Result<TreeNode> node = DecodeBothWays((R"({
      "h":"1:7","name":"x","kind":"folder","alloc":10,"logical":4,"naive":12,
      "exclusive":8,"files":3,"dirs":1,"items":null,"shared":false,
      "flags":["changed","stale"],"growth":-5,"growth_approx":true,
      "growth_unsure":false,"fid":77,"crtime":-3,"children":null,
      "index":{"created":"2026-01-01T00:00:00Z","created_age_s":5,
               "stale":false,"stale_after_s":60.5,"other":1},
      "includes":{"snapshots":3,"carried":9}})"));
  ASSERT_TRUE(node.has_value()) << node.error().message();
  EXPECT_EQ(node->id(), "1:7");
  EXPECT_EQ(node->kind, NodeKind::unknown);
  EXPECT_EQ(node->naive, 12u);
  EXPECT_EQ(node->exclusive, 8u);
  EXPECT_EQ(node->flags, (std::vector<std::string>{"changed", "stale"}));
  EXPECT_EQ(node->growth, -5);
  EXPECT_EQ(node->growthApprox, true);
  EXPECT_EQ(node->crtime, -3);
  EXPECT_FALSE(node->shared());
  EXPECT_EQ(node->index,
            (TreeNode::IndexAge{"2026-01-01T00:00:00Z", 5.0, false, 60.5}));
  EXPECT_EQ(node->includes, TreeNode::Includes{3});
}

TEST(TreeNodeTest, IdsOfNamesThatDisplayAlikeDiffer) {
  TreeNode tab{.name = NodeName("a\tb"), .kind = NodeKind::file};
  TreeNode escaped{.name = NodeName("a\\tb"), .kind = NodeKind::file};
  TreeNode invalid1{.name = NodeName("\xFF"), .kind = NodeKind::file};
  TreeNode invalid2{.name = NodeName("\xFE"), .kind = NodeKind::file};
  // A plain name equal to another name's Base64 text.
  TreeNode lookalike{.name = NodeName("/w=="), .kind = NodeKind::file};
  EXPECT_EQ(escaped.id(), "file:a\\tb");
  EXPECT_NE(tab.id(), escaped.id());
  EXPECT_NE(invalid1.id(), invalid2.id());
  EXPECT_NE(invalid1.id(), lookalike.id());
  TreeNode rest{.name = NodeName("smaller objects\u2026"),
                .kind = NodeKind::rest};
  EXPECT_EQ(rest.id(), "rest:smaller objects\u2026");
}

TEST(TreeNodeTest, Ancestor) {
  EXPECT_EQ(
      DecodeAs<Ancestor>(ParseJson(R"({"h":"1:0","name":{"b64":"/w=="}})")),
      (Ancestor{"1:0", NodeName("\xFF")}));
  EXPECT_FALSE(DecodeAs<Ancestor>(ParseJson(R"({"name":"a"})")).has_value());
  EXPECT_FALSE(DecodeAs<Ancestor>(ParseJson(R"({"h":"1:0"})")).has_value());
}

}  // namespace
}  // namespace brevane::kit
