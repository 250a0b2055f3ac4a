/*
 * Checks how the facts of an explain reply are read from JSON and how the git chip is worded. The
 * first test decodes a minimal object, a fuller one and a list of objects that must fail. The
 * second calls chip() on Git values built in place, so no JSON is involved, and a field a row
 * leaves out is simply empty.
 */
#include "app/records/explain_facts.h"

#include <gtest/gtest.h>

namespace brevane::kit {
namespace {

TEST(ExplainFactsTest, Decode) {
  Result<ExplainFacts> f = DecodeAs<ExplainFacts>(
      Json::parse(R"({"verdict":"x","naive":0,"exclusive":0})"));
  ASSERT_TRUE(f.has_value()) << f.error().message();
  EXPECT_TRUE(f->sharedWith.empty());
  EXPECT_FALSE(f->git);
  EXPECT_FALSE(f->probes);

  // A null for "ahead" or "on_remote" reads as absent rather than as an error, and the unread
  // "error" key inside a probe does no harm.
  f = DecodeAs<ExplainFacts>(Json::parse(R"({"naive":5,"exclusive":3,
      "shared_with":[{"path":"/a","bytes":2,"refs":3,"direct":true},
                     {"path":"/b","bytes":1}],
      "git":{"ahead":null,"on_remote":null,"branch":"main"},
      "probes":{"git":{"skipped":"not a repository","timed_out":false},
                "index":{"timed_out":true,"error":"x"}},"processes":2})"));
  ASSERT_TRUE(f.has_value()) << f.error().message();
  ASSERT_EQ(f->sharedWith.size(), 2u);
  EXPECT_EQ(f->sharedWith[0].refs, 3);
  EXPECT_FALSE(f->sharedWith[1].refs);
  EXPECT_FALSE(f->sharedWith[1].direct);
  EXPECT_FALSE(f->git->ahead);
  EXPECT_FALSE(f->git->onRemote);
  EXPECT_EQ(f->probes->at("git").skipped, "not a repository");
  EXPECT_EQ(f->probes->at("index").timedOut, true);

  // Each text breaks one rule: a missing key, a negative or fractional size, a place without
  // bytes, a path that is not plain text, or a value of the wrong type. One bad nested value fails
  // the whole record.
  for (
      const char* bad : {
          R"({"exclusive":0})",
          R"({"naive":-1,"exclusive":0})",
          R"({"naive":1.5,"exclusive":0})",
          R"({"naive":0,"exclusive":0,"shared_with":[{"path":"/a"}]})",
          R"({"naive":0,"exclusive":0,"shared_with":[{"path":{"b64":"/w=="},"bytes":1}]})",
          R"({"naive":0,"exclusive":0,"git":{"dirty":"3"}})",
          R"({"naive":0,"exclusive":0,"probes":{"git":true}})",
          R"({"naive":0,"exclusive":0,"processes":"2"})",
      }) {
    EXPECT_FALSE(DecodeAs<ExplainFacts>(Json::parse(bad)).has_value()) << bad;
  }
}

TEST(ExplainFactsTest, GitChip) {
  using Git = ExplainFacts::Git;
  // A count of local-only commits replaces "not on any remote", unless the head is detached, when
  // both appear. In a linked worktree the unpushed, local-only, stash and worktree counts are left
  // out, so the row with dirty = 1 gives just "1 changed". Zero and negative counts add nothing.
  const struct {
    Git git;
    const char* want;
  } cases[] = {
      {Git{}, "clean \u2713"},
      {Git{.dirty = 0, .untracked = 0}, "clean \u2713"},
      {Git{.dirty = 3, .untracked = 1, .ahead = 2},
       "3 changed, 1 untracked, 2 unpushed"},
      {Git{.onRemote = false}, "not on any remote"},
      {Git{.onRemote = false, .localOnlyCommits = 4}, "4 local only"},
      {Git{.detached = true, .onRemote = false, .localOnlyCommits = 4},
       "not on any remote, 4 local only"},
      {Git{.stashes = 1}, "1 stash"},
      {Git{.stashes = 2}, "2 stashes"},
      {Git{.linkedWorktrees = 1}, "1 linked worktree"},
      {Git{.linkedWorktrees = 3}, "3 linked worktrees"},
      {Git{.branch = "main", .onRemote = false, .linkedWorktree = true},
       "branch main not on any remote"},
      {Git{.branch = "", .onRemote = false, .linkedWorktree = true},
       "not on any remote"},
      {Git{.branch = "main",
           .detached = true,
           .onRemote = false,
           .linkedWorktree = true},
       "clean \u2713"},
      {Git{.dirty = 1,
           .ahead = 2,
           .linkedWorktree = true,
           .localOnlyCommits = 3,
           .stashes = 1,
           .linkedWorktrees = 1},
       "1 changed"},
      {Git{.dirty = -1, .ahead = -2, .stashes = -1}, "clean \u2713"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.git.chip(), c.want);
}

}  // namespace
}  // namespace brevane::kit
