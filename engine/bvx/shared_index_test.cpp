/*
 * Opens a sample index before and after its shared-objects file exists, using a second Index for
 * the second case, and checks verification, the object count, the per-node rollup and the error
 * given after Close.
 */
#include "bvx/reader.h"
#include "bvx/sample_index.h"
#include "bvx/shared_test_util.h"
#include <gtest/gtest.h>
namespace brevane::bvx {
TEST(IndexShared, OpensLazilyAndRollsUp) {
  testing::ScratchDir dir;
  std::string path = dir / "r.bvx";
  SampleTree t = MakeSampleTree(500, 2);
  ASSERT_TRUE(WriteSampleIndex(path, t));
  auto x = Index::Open(path);
  ASSERT_TRUE(x);
  EXPECT_FALSE(x->VerifyShared());
  ASSERT_TRUE(testing::WriteShared(path, x->ID(),
                                   {{10, 0, {3, 7, 200}}, {5, 0, {7, 7}}}));
  auto y = Index::Open(path);
  ASSERT_TRUE(y);
  EXPECT_TRUE(y->VerifyShared());
  EXPECT_EQ(y->SharedLen().value_or(0), 2u);
  Context ctx;
  auto r = y->SharedWith(ctx, 7);
  ASSERT_TRUE(r) << r.error().message();
  // The 5-byte object adds nothing, since both its references come from node 7 itself.
  EXPECT_EQ(r->SharedBytes, 10u);
  EXPECT_EQ(r->Groups.size(), 2u);
  ASSERT_TRUE(y->Close());
  EXPECT_EQ(y->SharedWith(ctx, 7).error().message(), "bvx: index closed");
  EXPECT_EQ(y->VerifyShared().error().message(), "bvx: index closed");
}
} // namespace brevane::bvx
