#include "app/tree/vnode.h"

#include <gtest/gtest.h>

#include <optional>

namespace brevane::kit {
namespace {

// A node's rare facts travel with its copies and count in its equality,
// whether or not they were ever written.
TEST(VNodeTest, RareFactsKeepValueSemantics) {
  VNode plain("h:1", "a", std::nullopt, {1});
  VNode root = plain;
  root.facts.edit().fullPath = "/a";
  EXPECT_NE(root, plain);
  EXPECT_FALSE(plain.facts->fullPath);
  VNode copy = root;
  EXPECT_EQ(copy, root);
  copy.facts.edit().fullPath.reset();
  EXPECT_EQ(copy, plain);
  EXPECT_EQ(root.facts->fullPath, "/a");
  EXPECT_EQ(withoutKids(root).facts->fullPath, "/a");
}

}  // namespace
}  // namespace brevane::kit
