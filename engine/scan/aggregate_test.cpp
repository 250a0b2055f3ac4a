/*
 * Checks how directory listings are added up into a tree of sizes, using hand-made records in
 * place of a disk walk. The fixture builds a scheduler and an aggregator that starts with one job,
 * the root. Each call to list() or failNext() pops one job and passes its result to receive(),
 * which updates the tree and counters and queues jobs for the subfolders to be entered. A test
 * must therefore answer jobs in the order the scheduler hands them out, and a folder's totals are
 * final only once the jobs below it are answered. Everything runs on the test's own thread, so
 * results can be read straight after each call.
 */
#include "scan/aggregate.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bridge/temp_tree_for_test.h"
#include "scan/file_sums.h"
#include "scan/prepare.h"

namespace brevane::scan {
namespace {

// Device and inode given to the aggregator as the root's identity. A record that carries kRootIno
// on this device stands for the root showing up again inside itself.
constexpr std::uint64_t kDev = 7;
constexpr std::uint64_t kRootIno = 100;

// Records view their names: keep every name alive for the whole test run.
std::span<const std::uint8_t> keepName(const std::string& name) {
  // A deque keeps references to its elements valid while it grows at the end. A vector would move
  // the strings, and the spans of short names stored inside the string object would dangle.
  static std::deque<std::string> names;
  const std::string& kept = names.emplace_back(name);
  return {reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()};
}

// Builds a record with its size, link count, identity and flags all marked valid. Tests clear
// single bits in Valid to stand for an attribute the system did not report, so a zero size with
// its bit set is a known zero.
bridge::Record file(const std::string& name, std::uint64_t alloc,
                    std::uint64_t id) {
  bridge::Record r;
  r.Name = keepName(name);
  r.Kind = bridge::kKindFile;
  r.FileID = id;
  r.Alloc = alloc;
  r.Logical = alloc;
  r.LinkCount = 1;
  r.Valid = bridge::kValidIdentity | bridge::kValidAlloc |
            bridge::kValidLogical | bridge::kValidLinkCount |
            bridge::kValidExtFlags;
  return r;
}

// A folder's alloc is its own size, not that of its contents. It enters the folder's totals even
// when the folder is never listed.
bridge::Record dir(const std::string& name, std::uint64_t alloc,
                   std::uint64_t id) {
  bridge::Record r = file(name, alloc, id);
  r.Kind = bridge::kKindDir;
  return r;
}

// Records with the same id become names of one object: the shared table is looked up by id
// together with Crtime, so the fixed 5 lets two calls with the same id meet.
bridge::Record hardLink(const std::string& name, std::uint64_t alloc,
                        std::uint64_t id) {
  bridge::Record r = file(name, alloc, id);
  r.LinkCount = 2;
  r.Crtime = 5;
  return r;
}

// An aggregator over a real scheduler and real stores in a temp folder;
// listings are made by hand and fed as the workers would.
class AggregatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    auto s = sched::Scheduler::New(1, 1024, tmp_.path());
    ASSERT_TRUE(s) << s.error().message();
    sched_ = std::move(*s);
    Options opt;
    opt.Root = "/r";
    opt.SpillDir = tmp_.path();
    // Tests pick sizes on either side of this floor: a file of 10 stays out of the large-file rows
    // and one of 1000 gets in.
    opt.LargeFileFloor = 50;
    ctx_ = std::make_shared<Context>();
    agg_ = std::make_unique<aggregator>(ctx_, *sched_, kDev, kRootIno, 0, opt);
    ASSERT_FALSE(agg_->err) << agg_->err->message();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when an ASSERT ended SetUp early, so either pointer may still
    // be null here.
    if (agg_) agg_->closeStores();
    if (sched_) (void)sched_->Close();
  }

  // Pops the next job and feeds it the given entries.
  sched::Job list(const std::vector<bridge::Record>& entries) {
    auto job = sched_->Pop(0);
    EXPECT_TRUE(job);
    listingResult r;
    r.job = *job;
    r.staged = std::make_unique<stagedListing>();
    for (const bridge::Record& e : entries) {
      // As a walk's lister does: plain files summed, the rest staged.
      if (fold_ &&
          foldPlainFile(e, agg_->opt.LargeFileFloor, r.staged->plainFiles())) {
        continue;
      }
      EXPECT_TRUE(r.staged->add(1 << 20, tmp_.path(), e));
    }
    agg_->receive(r);
    return *job;
  }
  // Pops the next job and fails it with err.
  sched::Job failNext(Error err, bool mismatch = false) {
    // The result carries an error and no staged listing. The mismatch mark travels beside the
    // error and has its own counter, so a caller that wants it counted must pass it explicitly.
    auto job = sched_->Pop(0);
    EXPECT_TRUE(job);
    listingResult r;
    r.job = *job;
    r.err = std::move(err);
    r.mismatch = mismatch;
    agg_->receive(r);
    return *job;
  }
  tree::Tree& tr() { return *agg_->tree; }
  // Chooses how list() delivers plain files. It must be set before the first listing of a walk for
  // the whole walk to go one way.
  bool fold_ = false;
  // Looks among direct children only. A missing name fails the test but still returns NoNode,
  // since a function with a result cannot use the ASSERT macros.
  tree::NodeID child(tree::NodeID parent, std::string_view name) {
    for (tree::NodeID c : tr().Children(parent)) {
      if (tr().Name(c) == name) return c;
    }
    ADD_FAILURE() << "no child " << name;
    return tree::NoNode;
  }

  // Members are destroyed in reverse order, so the aggregator goes before the scheduler it was
  // built on, and the temp folder goes last, after both users of its path.
  bridge::testing::TempTree tmp_;
  std::unique_ptr<sched::Scheduler> sched_;
  std::shared_ptr<Context> ctx_;
  std::unique_ptr<aggregator> agg_;
};

TEST_F(AggregatorTest, FilesAddToTheOwnAllocationOfTheirFolder) {
  list({dir("d", 4, 200)});
  list({file("a", 10, 1), file("b", 20, 2), file("c", 30, 3)});
  const tree::NodeID d = child(0, "d");
  // Allocation is the folder's own 4 plus 10 + 20 + 30, giving 64. Logical size counts the files
  // alone, giving 60. The last field counts folders below, so it is 0 here and 1 for the root.
  EXPECT_EQ(tr().Direct(d), (tree::Totals{64, 60, 3, 0}));
  EXPECT_EQ(tr().Naive(d), 64u);
  EXPECT_EQ(tr().Exclusive(d), 64u);
  EXPECT_TRUE(tr().Complete(0));
  EXPECT_EQ(tr().Subtree(0), (tree::Totals{64, 60, 3, 1}));
  EXPECT_EQ(agg_->stats.Files, 3);
  EXPECT_EQ(agg_->stats.Dirs, 1);
  EXPECT_EQ(agg_->stats.Entries, 4);
  EXPECT_EQ(agg_->stats.Listed, 2);
}

// The naive total charges each name in full, 100 + 100 + 10 = 210. The subtree total after
// resolveShared() charges the object once, 100 + 10 = 110, while both names still count as files,
// making 3.
TEST_F(AggregatorTest, HardLinksGoToTheTableAndCountOnceAfterResolution) {
  list({hardLink("x", 100, 9), hardLink("y", 100, 9), file("p", 10, 3)});
  EXPECT_EQ(tr().Direct(0).Alloc, 10u) << "links add nothing directly";
  EXPECT_EQ(tr().Naive(0), 210u);
  EXPECT_EQ(agg_->shared->ObjectCount(), 1u);
  auto refs = agg_->shared->RefCount(9, 5, account::kHardLink);
  ASSERT_TRUE(refs);
  EXPECT_EQ(*refs, 2u);
  ASSERT_TRUE(resolveShared(*agg_, true, ctx_));
  EXPECT_EQ(tr().Subtree(0).Alloc, 110u);
  EXPECT_EQ(tr().Subtree(0).Files, 3u);
  EXPECT_EQ(agg_->stats.SharedObjects, 1);
}

// Three of the four entries are refused: one with an error, one without identity and one file
// without a size. The folder without a size is kept, because its contents can still be listed and
// counted.
TEST_F(AggregatorTest, UnusableEntriesAreRecordedAndSkipped) {
  bridge::Record denied = file("secret", 10, 1);
  denied.Err = EACCES;
  bridge::Record bare = file("bare", 10, 2);
  bare.Valid &= ~bridge::kValidIdentity;
  bridge::Record dirNoAlloc = dir("sub", 0, 3);
  dirNoAlloc.Valid &= ~bridge::kValidAlloc;
  bridge::Record fileNoAlloc = file("f", 0, 4);
  fileNoAlloc.Valid &= ~bridge::kValidAlloc;
  list({denied, bare, dirNoAlloc, fileNoAlloc});
  // The two bookkeeping flags are masked out so that the comparison shows any other flag in the
  // range, kFlagInaccessible among them. The same EACCES on opening a folder does set that flag.
  EXPECT_EQ(
      tr().Flags(0) & 0x3FF & ~tree::kFlagComplete & ~tree::kFlagDirectSet,
      kFlagIncomplete)
      << "an entry's error never makes the folder inaccessible";
  ASSERT_EQ(agg_->incomplete.size(), 3u);
  EXPECT_EQ(agg_->incomplete[0].Path, "/r/secret");
  EXPECT_EQ(agg_->incomplete[0].Err.message(), "permission denied");
  EXPECT_EQ(agg_->incomplete[0].Err.sys_errno(), EACCES);
  EXPECT_EQ(agg_->incomplete[1].Path, "/r/bare");
  EXPECT_TRUE(agg_->incomplete[1].Err.Is(ErrMissingAttributes()));
  EXPECT_EQ(agg_->incomplete[2].Path, "/r/f");
  EXPECT_EQ(agg_->stats.Errors, 3);
  EXPECT_EQ(agg_->stats.Dirs, 1) << "a directory without a size is usable";
  EXPECT_EQ(agg_->stats.Files, 0);
}

TEST_F(AggregatorTest, ExclusiveBytesFollowTheExtendedFlags) {
  bridge::Record partial = file("partial", 100, 1);
  // The file holds 100 bytes but only 30 are known to be its own. Direct allocation still takes
  // the full 100, while the exclusive total takes 30 and the folder is marked approximate.
  partial.ExtFlags = bridge::kExtMayShareBlocks;
  partial.PrivateSize = 30;
  partial.Valid |= bridge::kValidPrivateSize;
  bridge::Record exact = file("exact", 7, 2);
  list({dir("a", 0, 10), dir("b", 0, 11), partial, exact});
  EXPECT_EQ(tr().Direct(0).Alloc, 107u);
  EXPECT_EQ(tr().Flags(0) & kFlagExclusiveApprox, kFlagExclusiveApprox);
  bridge::Record noFlags = file("old", 5, 3);
  // Without valid extended flags nothing tells whether blocks are shared, so the file counts in
  // full but its folder is marked approximate.
  noFlags.Valid &= ~bridge::kValidExtFlags;
  list({exact});    // b (newest job first)
  list({noFlags});  // a
  EXPECT_EQ(tr().Flags(child(0, "b")) & kFlagExclusiveApprox, 0);
  EXPECT_EQ(tr().Flags(child(0, "a")) & kFlagExclusiveApprox,
            kFlagExclusiveApprox);
  // The root's files give 30 + 7, folder b gives 7 and folder a gives 5, so 49 in all. The
  // approximate mark stays on the folder holding the file and does not reach b.
  EXPECT_EQ(tr().Exclusive(0), 30u + 7 + 7 + 5);
}

// A folder that shows an ancestor again (a bind mount, flagged or not)
// holds no blocks of its own: they are the ancestor's, counted there. A
// mount root on another device that merely shares the ancestor's inode
// number is a folder of its own.
TEST_F(AggregatorTest, FoldersNotEnteredAreSealedWithTheirOwnSize) {
  bridge::Record mount = dir("mnt", 8, 300);
  mount.MountPoint = true;
  bridge::Record excludedMount = dir("xm", 8, 301);
  excludedMount.MountPoint = true;
  // Exclusions are matched by device and inode together, not by path. 301 is also a mount point
  // and must carry both flags, while 302 is a plain folder and carries one.
  agg_->exclude.insert({kDev, 301});
  agg_->exclude.insert({kDev, 302});
  bridge::Record loop = dir("loop", 8, kRootIno);  // the root again
  bridge::Record boundLoop = dir("bound", 8, kRootIno);
  boundLoop.MountPoint = true;
  bridge::Record otherFs = dir("other", 8, kRootIno);
  otherFs.MountPoint = true;
  otherFs.OtherDevice = true;
  list({mount, excludedMount, dir("ex", 8, 302), loop, boundLoop, otherFs,
        dir("go", 8, 303)});
  EXPECT_EQ(tr().Flags(child(0, "mnt")) & (kFlagMountPoint | kFlagExcluded),
            kFlagMountPoint);
  EXPECT_EQ(tr().Flags(child(0, "xm")) & (kFlagMountPoint | kFlagExcluded),
            kFlagMountPoint | kFlagExcluded);
  EXPECT_EQ(tr().Flags(child(0, "ex")) & (kFlagMountPoint | kFlagExcluded),
            kFlagExcluded);
  // The record did not set MountPoint. The flag comes from its identity being that of an ancestor.
  EXPECT_EQ(tr().Flags(child(0, "loop")) & kFlagMountPoint, kFlagMountPoint);
  EXPECT_EQ(agg_->stats.Excluded, 2);
  for (auto name : {"mnt", "xm", "ex", "loop", "bound", "other"}) {
    EXPECT_TRUE(tr().Complete(child(0, name))) << name;
    EXPECT_EQ(tr().Flags(child(0, name)) & kFlagExcluded,
              name == std::string_view("xm") || name == std::string_view("ex")
                  ? kFlagExcluded
                  : 0)
        << name;
  }
  EXPECT_EQ(tr().Subtree(child(0, "loop")).Alloc, 0u);
  EXPECT_EQ(tr().Subtree(child(0, "bound")).Alloc, 0u);
  EXPECT_EQ(tr().Subtree(child(0, "other")).Alloc, 8u);
  // Only "go" was queued.
  sched::Job go = list({});
  EXPECT_EQ(go.Path, "/r/go");
  EXPECT_EQ(go.Ino, 303u);
  EXPECT_EQ(go.Dev, kDev);
  EXPECT_TRUE(tr().Complete(0));
  // Five folders of 8 bytes make 40. The two that repeat the root add nothing, or its blocks would
  // be counted again.
  EXPECT_EQ(tr().Subtree(0).Alloc, 40u) << "mnt, xm, ex, other and go";
}

TEST_F(AggregatorTest, GitEntriesFlagTheirFolder) {
  bridge::Record link = file(".git", 1, 3);
  link.Kind = bridge::kKindSymlink;
  // Both kinds of .git are put in one listing, which no real folder could hold, to show that each
  // sets its own flag without hiding the other.
  list({dir(".git", 0, 1), file(".git", 1, 2), dir("s", 0, 4)});
  EXPECT_EQ(tr().Flags(0) & (kFlagGitDir | kFlagGitFile),
            kFlagGitDir | kFlagGitFile);
  list({});      // .git
  list({link});  // s
  EXPECT_EQ(tr().Flags(child(0, "s")) & (kFlagGitDir | kFlagGitFile), 0);
}

TEST_F(AggregatorTest, FailedFoldersKeepTheirOwnSizeAndAreFlagged) {
  // Jobs come back newest first: queued as slow, gone, locked, moved, they are failed as moved,
  // locked, gone, slow. The incomplete list follows the order of failure, which puts locked at
  // index 1.
  list({dir("slow", 4, 1), dir("gone", 4, 2), dir("locked", 4, 3),
        dir("moved", 4, 4)});
  failNext(Error::FromErrno(EACCES, "open /r/moved"));  // moved: newest
  failNext(TimedOut(std::chrono::seconds(60)));         // locked
  failNext(Error::FromErrno(ENOENT, "open /r/gone"));   // gone
  failNext(bridge::ErrIdentityChanged(), true);         // slow
  const auto flags = [&](std::string_view n) {
    return tr().Flags(child(0, n)) &
           (kFlagInaccessible | kFlagIncomplete | kFlagChanged);
  };
  // A refused or timed-out folder is inaccessible. One that vanished or changed identity is only
  // incomplete, and the change is flagged on its parent, since the parent's listing is what went
  // stale.
  EXPECT_EQ(flags("moved"), kFlagInaccessible | kFlagIncomplete);
  EXPECT_EQ(flags("locked"), kFlagInaccessible | kFlagIncomplete);
  EXPECT_EQ(flags("gone"), kFlagIncomplete);
  EXPECT_EQ(flags("slow"), kFlagIncomplete);
  EXPECT_EQ(tr().Flags(0) & kFlagChanged, kFlagChanged);
  EXPECT_EQ(agg_->stats.TimedOut, 1);
  // Both the vanished folder and the one with a new identity count as changed, but only the latter
  // was reported as a mismatch.
  EXPECT_EQ(agg_->stats.Changed, 2);
  EXPECT_EQ(agg_->stats.Mismatches, 1);
  EXPECT_EQ(agg_->stats.Errors, 4);
  EXPECT_EQ(agg_->timedOut.at(child(0, "locked")), 1u);
  ASSERT_EQ(agg_->incomplete.size(), 4u);
  EXPECT_EQ(agg_->incomplete[1].Path, "/r/locked");
  EXPECT_TRUE(agg_->incomplete[1].Err.Is(ErrTimedOut()));
  EXPECT_TRUE(tr().Complete(0));
  // Failure does not take away the size already known from the parent's listing: 4 folders of 4
  // bytes give 16.
  EXPECT_EQ(tr().Subtree(0).Alloc, 16u);
}

// The root has no parent to carry the changed flag, so it takes the flag itself. It must still be
// completed, with nothing listed.
TEST_F(AggregatorTest, ARootThatVanishesMarksItself) {
  failNext(Error::FromErrno(ENOENT, "open /r"));
  EXPECT_EQ(tr().Flags(0) & kFlagChanged, kFlagChanged);
  EXPECT_TRUE(tr().Complete(0));
}

TEST_F(AggregatorTest, AfterCancellationSubfoldersAreSealedUnlisted) {
  // The root's job was queued before the cancellation, so it can still be popped and its listing
  // is still taken in. Only the queuing of subfolders stops, and they close with their own 4 bytes
  // each.
  ctx_->Cancel();
  list({dir("a", 4, 1), dir("b", 4, 2)});
  EXPECT_TRUE(tr().Complete(0));
  EXPECT_EQ(tr().Flags(child(0, "a")) & kFlagExcluded, 0);
  EXPECT_EQ(tr().Subtree(0).Alloc, 8u);
  EXPECT_FALSE(sched_->Pop(0)) << "nothing was queued";
}

TEST_F(AggregatorTest, LargeFilesBecomeCandidateRows) {
  list({file("big", 1000, 1), file("small", 10, 2)});
  // Shared files are resolved before the candidates are prepared, and rows can be asked for only
  // after both.
  ASSERT_TRUE(resolveShared(*agg_, true, ctx_));
  ASSERT_TRUE(prepareCandidates(*agg_));
  large::Settings settings;
  settings.LargeFileFloor = 50;
  // The two totals are the subtree and direct allocation of the root, 1000 + 10 each, as no
  // subfolder exists.
  auto rows = agg_->candidates->get(0, 1010, 1010, settings);
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].Name, "big");
  EXPECT_EQ((*rows)[0].Alloc, 1000u);
}

// The listers sum plain files themselves; the tree, the counts and the
// large-file rows come out as when the aggregation reads every entry.
TEST_F(AggregatorTest, FoldedPlainFilesAggregateAsListedOnes) {
  auto walk = [&] {
    bridge::Record approx = file("approx", 100, 4);
    approx.ExtFlags = bridge::kExtMayShareBlocks;
    approx.PrivateSize = 30;
    approx.Valid |= bridge::kValidPrivateSize;
    bridge::Record broken = file("broken", 9, 5);
    broken.Err = EACCES;
    list({file("small", 10, 1), file("big", 1000, 2), file(".git", 3, 3),
          approx, broken, hardLink("h1", 40, 6), dir("sub", 4, 7)});
    list({file("big2", 800, 8), hardLink("h2", 40, 6), file("tiny", 1, 9)});
    EXPECT_TRUE(resolveShared(*agg_, true, ctx_));
    EXPECT_TRUE(prepareCandidates(*agg_));
    std::vector<std::string> facts;
    large::Settings settings;
    settings.LargeFileFloor = 50;
    // Writes one line for each node with its totals, flags and large-file rows, so that a
    // difference between the two ways of listing shows up as differing text.
    for (tree::NodeID n = 0; n < tr().Len(); ++n) {
      const tree::Totals d = tr().Direct(n);
      std::string row =
          std::string(tr().Name(n)) + " " + std::to_string(d.Alloc) + " " +
          std::to_string(d.Logical) + " " + std::to_string(d.Files) + " " +
          std::to_string(tr().Naive(n)) + " " +
          std::to_string(tr().Exclusive(n)) + " " +
          std::to_string(tr().Flags(n));
      auto rows =
          agg_->candidates->get(n, tr().Subtree(n).Alloc, d.Alloc, settings);
      EXPECT_TRUE(rows);
      for (const large::Row& r : *rows) row += " " + r.Name;
      facts.push_back(row);
    }
    facts.push_back(std::to_string(agg_->stats.Files) + " files, " +
                    std::to_string(agg_->stats.Entries) + " entries, " +
                    std::to_string(agg_->stats.Errors) + " errors, " +
                    std::to_string(agg_->sharingOutsideGroups));
    return facts;
  };
  const std::vector<std::string> listed = walk();
  // Rebuilds the scheduler and aggregator within one test, so the second walk starts from an empty
  // tree and zeroed counters. fold_ is the only thing that differs between the walks.
  TearDown();
  SetUp();
  fold_ = true;
  const std::vector<std::string> folded = walk();
  EXPECT_EQ(folded, listed);
  // The root gives 5 usable files and sub gives 3, so 8. Entries also count the broken file and
  // the folder: 7 + 3 = 10.
  EXPECT_EQ(listed.back(), "8 files, 10 entries, 1 errors, 1");
  EXPECT_NE(listed.front().find(" big approx"), std::string::npos)
      << listed.front();
}

TEST_F(AggregatorTest, ProgressReportsAtMostEveryFifthOfASecond) {
  int calls = 0;
  Progress last;
  agg_->opt.Progress = [&](const Progress& p) {
    ++calls;
    last = p;
  };
  // The two listings follow each other well within the interval, so only the first reports, and
  // last keeps the root's figures: one folder and two entries.
  list({dir("a", 4, 1), file("f", 10, 2)});
  list({});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(last.Path, "/r");
  EXPECT_EQ(last.Dirs, 1);
  EXPECT_EQ(last.Entries, 2);
}

}  // namespace
}  // namespace brevane::scan
