#include "report/explain.h"

#include <gtest/gtest.h>

#include "bvx/shared_writer.h"
#include "report/test_tree.h"

namespace brevane::report {
namespace {

using store::testing::TempDir;
using testing::OpenIndex;
using testing::WriteTree;

class ExplainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    built_ = WriteTree(tmp_.path(), "r.bvx", "/r",
                       {{"/r", -1, 4096},
                        {"repo", 0, 10000, {}, 0, 0, bvx::kFlagGitDir},
                        {"plain", 0, 2000}});
    index_ = OpenIndex(built_.path);
    auto shared = bvx::NewSharedWriter(built_.path, index_->ID());
    ASSERT_TRUE(shared);
    ASSERT_TRUE((*shared)->Close());
  }

  ExplainInput In(bvx::NodeID node, std::string path) {
    ExplainInput in;
    in.Index = &*index_;
    in.RootPath = "/r";
    in.Node = node;
    in.Path = std::move(path);
    return in;
  }

  TempDir tmp_;
  testing::Built built_;
  std::optional<bvx::Index> index_;
};

TEST_F(ExplainTest, NotARepository) {
  ExplainProbes probes;
  probes.processesUnder = [](std::string_view) {
    return Result<std::vector<bridge::Process>>(std::vector<bridge::Process>{});
  };
  bvx::Context ctx;
  ExplainResult r = Explain(ctx, In(built_.ids[2], "/r/plain"), probes);
  EXPECT_EQ(r.Attributed, 2000u);
  EXPECT_FALSE(r.Git);
  EXPECT_EQ(r.Probes["git"].skipped, kNotARepository);
  EXPECT_EQ(r.Probes["shared_with"].error, "");
  EXPECT_TRUE(r.SharedWith.empty());
  EXPECT_TRUE(r.Safety().Clean());
  EXPECT_NE(r.Verdict.find("no process working inside; git not checked (not a "
                           "repository root; nested repos not checked)."),
            std::string::npos)
      << r.Verdict;
}

TEST_F(ExplainTest, ProbesThatFailOrRunLate) {
  ExplainProbes probes;
  probes.gitFacts = [](const bvx::Context& ctx, const std::string&) {
    while (ctx.Err()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Result<Git>(std::unexpected(ctx.Err().error()));
  };
  probes.processesUnder = [](std::string_view) {
    return Result<std::vector<bridge::Process>>(
        std::unexpected(Error("no /proc")));
  };
  ExplainInput in = In(built_.ids[1], "/r/repo");
  in.Deadline = std::chrono::milliseconds(20);
  bvx::Context ctx;
  ExplainResult r = Explain(ctx, in, probes);
  EXPECT_TRUE(r.Probes["git"].timed_out);
  EXPECT_EQ(r.Probes["processes"].error, "no /proc");
  EXPECT_FALSE(r.Safety().Clean());
  EXPECT_NE(
      r.Verdict.find("git not checked (timed out); processes not checked"),
      std::string::npos)
      << r.Verdict;
}

TEST_F(ExplainTest, UnreadableRecord) {
  bvx::Context ctx;
  ExplainResult r = Explain(ctx, In(99, "/r/x"));
  ASSERT_EQ(r.Probes.size(), 1u);
  EXPECT_NE(r.Probes["index"].error, "");
  EXPECT_EQ(r.Verdict, "");
}

}  // namespace
}  // namespace brevane::report
