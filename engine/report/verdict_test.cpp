/*
 * Compares the sentence and its safety clause with fixed texts, so a change of wording in the code
 * must be matched here. CleanRepo and Plain supply a base record that triggers no risk and no
 * sharing, and each test changes only the fields it is about. One test covers the plain sentence
 * and units, one the clauses, one the sharing texts, and one the quoting of names.
 */
#include "report/verdict.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace brevane::report {
namespace {

constexpr std::uint64_t kVerdictGiB = 1ull << 30;

// A clean repository with an upstream, every count known, no process.
Safety CleanRepo() {
  Safety s;
  s.Probed = s.GitKnown = s.ProcsKnown = true;
  // The zeros are set on purpose: an unset optional means unknown, and LocalOnly, Stashes or
  // Worktrees would then be listed as not checked.
  s.Unpushed = 0;
  s.OnRemote = true;
  s.LocalOnly = 0;
  s.Stashes = 0;
  s.Worktrees = 0;
  s.Branch = "main";
  return s;
}

VerdictInput Plain(Safety s) {
  VerdictInput in;
  in.Path = "/a/b";
  // Equal figures with nothing shared elsewhere select the short "on disk" form.
  in.Attributed = in.Naive = in.Exclusive = kVerdictGiB;
  in.Safety = std::move(s);
  return in;
}

// Ends the sentence when the file system type names none that keeps snapshots, as with the empty
// FsType in Plain.
constexpr const char* kScope = ". Within the indexed scope.";

TEST(Verdict, CleanRepositoryWithoutSharing) {
  EXPECT_EQ(Verdict(Plain(CleanRepo())),
            std::string("1.0 GiB on disk, none of it shared; deleting /a/b "
                        "frees \u2248 1.0 GiB; no uncommitted or unpushed "
                        "work, no stashes, no linked worktrees (not checked: "
                        "ignored files, nested repositories, submodules), no "
                        "process working inside") +
                kScope);
  VerdictInput dec = Plain(CleanRepo());
  dec.Units = 1;
  // The same 1073741824 bytes read 1.0 in GiB but 1.07, rounded to 1.1, in decimal GB.
  EXPECT_TRUE(Verdict(dec).starts_with("1.1 GB on disk")) << Verdict(dec);
  dec.Home = "/a";
  EXPECT_NE(Verdict(dec).find("deleting ~/b frees"), std::string::npos);
}

TEST(Verdict, Clauses) {
  struct Case {
    const char* name;
    Safety s;
    std::string clause;
    bool clean;
  };
  Safety not_repo;
  not_repo.Probed = not_repo.ProcsKnown = true;
  not_repo.GitSkipped = kNotARepository;
  // ProcsKnown stays false, so the expected text names both missing checks and Clean is false
  // although there are no risks.
  Safety timed;
  timed.Probed = true;
  timed.GitSkipped = "timed out";
  Safety no_remote = CleanRepo();
  no_remote.OnRemote.reset();
  Safety pushed = CleanRepo();
  pushed.LocalOnly.reset();
  Safety linked = CleanRepo();
  linked.Linked = true;
  linked.OnRemote = false;
  linked.Branch = "B";
  // Three unpushed commits would be a risk in an ordinary repository; in a linked worktree they
  // must not show up, and Clean stays true.
  linked.Unpushed = 3;
  Safety risky = CleanRepo();
  risky.Changed = 2;
  risky.Processes = 1;
  Safety detached = CleanRepo();
  detached.Detached = true;
  detached.OnRemote = false;
  detached.LocalOnly = 1;
  // Differs from the detached case in one field only, which isolates the rule that drops the
  // general remote text on a branch.
  Safety on_branch = detached;
  on_branch.Detached = false;
  const std::vector<Case> cases{
      {"not a repository", not_repo,
       "no process working inside; git not checked (not a repository root; "
       "nested repos not checked)",
       true},
      {"timed out", timed, "git not checked (timed out); processes not checked",
       false},
      {"no remote check", no_remote,
       "no uncommitted work (not checked: pushes, ignored files, nested "
       "repositories, submodules), no process working inside",
       true},
      {"other branches unknown", pushed,
       "no uncommitted work, HEAD's branch pushed (not checked: other "
       "branches, ignored files, nested repositories, submodules), no process "
       "working inside",
       true},
      {"linked worktree", linked,
       "no uncommitted work (not checked: ignored files, nested repositories, "
       "submodules), no process working inside; its commits live in the main "
       "repository's object store (branch B not on any remote)",
       true},
      {"risks", risky,
       "not safe to delete as-is: 2 changed files, 1 process working inside",
       false},
      {"detached: both remote risks", detached,
       "not safe to delete as-is: commits not on any remote, 1 commit on "
       "local branches or tags not on any remote",
       false},
      {"on a branch: local-only covers HEAD", on_branch,
       "not safe to delete as-is: 1 commit on local branches or tags not on "
       "any remote",
       false},
      {"nothing known", Safety{}, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.s.clause(), c.clause) << c.name;
    EXPECT_EQ(c.s.Clean(), c.clean) << c.name;
  }
}

TEST(Verdict, Sharing) {
  VerdictInput in = Plain(Safety{});
  // Distinct is 1024 + 1024 = 2048, which differs from the naive 4096, so both sizes appear.
  // SharedPlaces is still 0, so the list of two yields one more place.
  in.Exclusive = 1024;
  in.Naive = 4096;
  in.Attributed = 2048;
  in.SharedElsewhere = 1024;
  in.SharedWith = {{"/a/c", false, 1024, 1}, {"/a", true, 512, 2}};
  EXPECT_EQ(Verdict(in),
            std::string("References 2.0 KiB of distinct blocks (4.0 KiB "
                        "counting every reference, as du does); 1.0 KiB of "
                        "those blocks are also referenced elsewhere: 1.0 KiB "
                        "by /a/c (+1 more place); deleting /a/b frees \u2248 "
                        "1.0 KiB") +
                kScope);
  // Five places listed of seven in all.
  in.SharedPlaces = 7;
  // Two places are listed, but the total of 7 wins over the list length: 7 - 1 = 6.
  EXPECT_NE(Verdict(in).find("by /a/c (+6 more places)"), std::string::npos);
  // Back to 0 so that the list length counts again; the third entry then makes it 3 - 1 = 2.
  in.SharedPlaces = 0;
  in.SharedWith.push_back({"/x", false, 1, 1});
  in.Incomplete = true;
  in.Snapshots = 3;
  in.FsType = "btrfs";
  const std::string v = Verdict(in);
  EXPECT_NE(v.find("References at least 2.0 KiB"), std::string::npos) << v;
  EXPECT_NE(v.find("(+2 more places) (search incomplete)"), std::string::npos);
  EXPECT_NE(v.find(". Within the indexed scope, ignoring btrfs snapshots "
                   "(blocks held by 3 snapshots are freed only when those "
                   "snapshots are deleted)."),
            std::string::npos)
      << v;
  in.FsType = "ext4";  // no snapshots: no clause
  EXPECT_TRUE(Verdict(in).ends_with(". Within the indexed scope.")) << v;
  // The record is carried on from step to step, so Incomplete is still set here. With nothing
  // shared, that selects the text about the search and not the one that says there are no other
  // references.
  in.SharedElsewhere = 0;
  in.SharedWith.clear();
  EXPECT_NE(Verdict(in).find(
                "; where its shared blocks live was not determined in time"),
            std::string::npos);
  // A damaged shared-blocks file is no timeout.
  in.SharedUnreadable = true;
  EXPECT_NE(
      Verdict(in).find("; where its shared blocks live could not be read;"),
      std::string::npos);
  // Attributed 2048 still differs from naive 4096, which keeps the long form even with the search
  // complete and nothing shared.
  in.SharedUnreadable = false;
  in.Incomplete = false;
  in.Approx = true;
  EXPECT_NE(Verdict(in).find("; none of them is referenced elsewhere; "
                             "deleting /a/b frees about 1.0 KiB (approximate"),
            std::string::npos)
      << Verdict(in);
}

// Names reach the verdict as every other engine text shows them: a name
// with control characters or bytes that are not UTF-8 is quoted, so no raw
// line break or escape sequence reaches a terminal or the app.
TEST(Verdict, QuotesNamesThatDoNotPrint) {
  struct Case {
    std::string path, shown;
  };
  const std::vector<Case> cases = {
      {"/a/nl\nname", R"("/a/nl\nname")"},
      {"/a/esc\x1b[31m", R"("/a/esc\x1b[31m")"},
      {"/a/bad\xff", R"("/a/bad\xff")"},
      {"/home/u/tab\there", R"("~/tab\there")"},
      {"/a/caf\xc3\xa9", "/a/caf\xc3\xa9"},  // printable UTF-8 stays as it is
  };
  for (const Case& c : cases) {
    VerdictInput in = Plain(Safety{});
    in.Path = c.path;
    in.Home = "/home/u";
    // Doubling Naive and adding a shared byte forces the long form, so the name also passes
    // through the text for the shared place, not only through "deleting".
    in.Naive = 2 * in.Attributed;
    in.SharedElsewhere = 1;
    in.SharedWith = {{c.path + "/x", false, 1, 1}};
    const std::string v = Verdict(in);
    EXPECT_NE(v.find("deleting " + c.shown + " frees"), std::string::npos) << v;
    // Bytes are taken as unsigned because, where char is signed, those of "é" would be negative
    // and count as below 0x20.
    EXPECT_FALSE(std::ranges::any_of(v, [](unsigned char b) {
      return b < 0x20 || b == 0x7f;
    })) << v;
  }
  // A branch name takes another way into the text, through clause, and has to be quoted there as
  // well.
  Safety linked = CleanRepo();
  linked.Linked = true;
  linked.OnRemote = false;
  linked.Branch = "feat\x1b[2J";
  EXPECT_NE(linked.clause().find(R"((branch "feat\x1b[2J" not on any remote))"),
            std::string::npos)
      << linked.clause();
}

}  // namespace
}  // namespace brevane::report
