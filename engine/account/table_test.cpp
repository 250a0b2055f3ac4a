// How the table counts references and places shared bytes in the tree.
#include "account/table.h"

#include <gtest/gtest.h>

#include <vector>

#include "account/account_test_util.h"

namespace brevane::account {
namespace {

using testing::Clone;
using testing::HardLink;
using tree::kFlagExclusiveApprox;
using tree::NodeID;
using tree::NoNode;

// root (file id 100) -> a (300), b (150); a -> a1 (400), a2 (200).
class TableTest : public ::testing::Test {
 protected:
  // Some tests call this again halfway to get a fresh table, so it clears whatever an earlier run
  // left. The old table goes before tr_ is replaced, because it was built with a pointer to that
  // tree.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    t_.reset();
    resolved_.clear();
    tr_ = tree::Tree();
    // Rows are numbered from 0 in the order they are added: root_ 0, a_ 1, b_ 2, a1_ 3, a2_ 4. The
    // vectors expected in the tests below are indexed by these numbers, so adding or reordering a
    // folder here shifts them all.
    root_ = tr_.AddDir(NoNode, 100, 0, "/r");
    a_ = tr_.AddDir(root_, 300, 0, "a");
    b_ = tr_.AddDir(root_, 150, 0, "b");
    a1_ = tr_.AddDir(a_, 400, 0, "a1");
    a2_ = tr_.AddDir(a_, 200, 0, "a2");
    testing::SealAll(tr_);
    auto t = NewTableStore(dir_.path(), &tr_, false);
    ASSERT_TRUE(t) << t.error().message();
    t_ = std::move(*t);
  }

  // Resolves with an empty cancel callback and keeps each visited object, so that tests can look
  // at resolved_ by position. A table resolves only once; a test that needs a second pass calls
  // SetUp first.
  void Resolve() {
    auto st = t_->ResolveEach({}, [&](const Object& o) -> Status {
      resolved_.push_back(o);
      return {};
    });
    ASSERT_TRUE(st) << st.error().message();
  }

  // One pair of folder and object id per reference, so two links in the same folder give two equal
  // pairs.
  std::vector<std::pair<NodeID, std::uint32_t>> Refs() {
    std::vector<std::pair<NodeID, std::uint32_t>> out;
    auto st = t_->VisitRefs([&](NodeID d, std::uint32_t id) -> Status {
      out.emplace_back(d, id);
      return {};
    });
    // EXPECT rather than ASSERT: ASSERT returns from the function without a value, which does not
    // compile in one that returns a vector.
    EXPECT_TRUE(st);
    return out;
  }

  // Exclusive bytes of shared objects settled at each row.
  std::vector<std::uint64_t> ExclHere() {
    std::vector<std::uint64_t> out;
    for (NodeID id = 0; id < tr_.Len(); ++id) out.push_back(tr_.ExclHere(id));
    return out;
  }
  // Tells for each row, in row order, whether its exclusive size is marked approximate.
  std::vector<bool> Approx() {
    std::vector<bool> out;
    for (NodeID id = 0; id < tr_.Len(); ++id) {
      out.push_back((tr_.Flags(id) & kFlagExclusiveApprox) != 0);
    }
    return out;
  }

  // Members are destroyed in reverse order, so the table goes before the tree it points to, and
  // both before the directory it was opened in. Keep t_ declared after dir_ and tr_.
  testing::TempDir dir_;
  tree::Tree tr_;
  NodeID root_, a_, b_, a1_, a2_;
  std::unique_ptr<Table> t_;
  std::vector<Object> resolved_;
};

// Both links sit in a1, so a1 is owner folder and lowest common ancestor at once. The 100 bytes
// must be counted once, not as 200.
TEST_F(TableTest, TwoLinksInOneFolder) {
  ASSERT_TRUE(t_->AddEntry(HardLink("zeta", 9, 2, 100), a1_));
  ASSERT_TRUE(t_->AddEntry(HardLink("alpha", 9, 2, 100), a1_));
  EXPECT_EQ(t_->Len(), 1u);
  EXPECT_EQ(*t_->RefCount(9, 1'700'000'000'123'456'789, kHardLink), 2u);
  Resolve();
  ASSERT_EQ(resolved_.size(), 1u);
  const Object& o = resolved_[0];
  EXPECT_EQ(o.Refs, 2u);
  EXPECT_EQ(o.LinkCount, 2u);
  EXPECT_EQ(o.Kind, kHardLink);
  // Within one folder the smaller name owns the object: "alpha" wins although "zeta" was added
  // first.
  EXPECT_EQ(o.Owner, (Owner{a1_, "alpha"}));
  EXPECT_EQ(o.LCA, a1_);
  EXPECT_EQ(o.Private, 100u);
  EXPECT_EQ(Refs(), (std::vector<std::pair<NodeID, std::uint32_t>>{{a1_, 0},
                                                                   {a1_, 0}}));
  EXPECT_EQ(tr_.Subtree(a1_).Alloc, 100u);
  EXPECT_EQ(tr_.Subtree(a1_).Logical, 99u);
  EXPECT_EQ(tr_.Subtree(root_).Alloc, 100u);
  // Row 3 is a1. The bytes are settled only there; Exclusive(root_) reaches 100 by taking in the
  // rows below the root.
  EXPECT_EQ(ExclHere(), (std::vector<std::uint64_t>{0, 0, 0, 100, 0}));
  EXPECT_EQ(tr_.Exclusive(root_), 100u);
  EXPECT_EQ(Approx(), std::vector<bool>(5, false));
}

TEST_F(TableTest, LinksAcrossFoldersChargeOwnerAndLCA) {
  // b has the smallest folder file id, so it owns the file whichever
  // order the listings arrive in; the bytes are exclusive to the root.
  ASSERT_TRUE(t_->AddEntry(HardLink("x", 9, 3, 100), a1_));
  ASSERT_TRUE(t_->AddEntry(HardLink("y", 9, 3, 100), b_));
  ASSERT_TRUE(t_->AddEntry(HardLink("a", 9, 3, 100), a2_));
  Resolve();
  ASSERT_EQ(resolved_.size(), 1u);
  // The folder's file id is compared before the link's name: b has 150, a2 200 and a1 400, so "y"
  // in b wins over "a" in a2.
  EXPECT_EQ(resolved_[0].Owner, (Owner{b_, "y"}));
  EXPECT_EQ(resolved_[0].LCA, root_);
  EXPECT_EQ(tr_.Subtree(b_).Alloc, 100u);
  // Two of the three links lie under a, yet it is charged nothing, since the whole size goes to
  // the owner's folder.
  EXPECT_EQ(tr_.Subtree(a_).Alloc, 0u);
  EXPECT_EQ(tr_.Subtree(root_).Alloc, 100u);
  EXPECT_EQ(ExclHere(), (std::vector<std::uint64_t>{100, 0, 0, 0, 0}));
  EXPECT_EQ(tr_.Exclusive(a_), 0u);
  // The 100 shared bytes settled at the root are no part of its direct exclusive size.
  EXPECT_EQ(tr_.DirectExclusive(root_), 0u);
}

// The file reports two links and the tree holds one. Removing the tree would free nothing, so no
// row gets exclusive bytes, while a1 is still charged the 100 allocated bytes.
TEST_F(TableTest, LinkOutsideTheRootIsNobodysExclusive) {
  ASSERT_TRUE(t_->AddEntry(HardLink("x", 9, 2, 100), a1_));
  Resolve();
  EXPECT_EQ(resolved_[0].Refs, 1u);
  EXPECT_EQ(resolved_[0].LinkCount, 2u);
  // A link that was not seen is no defect of the counts: the object stays eligible and its result
  // stays exact.
  EXPECT_FALSE(resolved_[0].Ineligible());
  EXPECT_EQ(tr_.Subtree(a1_).Alloc, 100u);
  EXPECT_EQ(ExclHere(), std::vector<std::uint64_t>(5, 0));
  EXPECT_EQ(tr_.Exclusive(root_), 0u);
  EXPECT_EQ(Approx(), std::vector<bool>(5, false));
}

// Three ways to lose eligibility: a clone without a valid link count, a clone whose link count is
// 0, and a hard-linked file whose links report different counts (2, then 3).
TEST_F(TableTest, IneligibleObjectsPlaceNoExclusiveBytes) {
  bridge::Record cloneNoCount = Clone("c", 2, 77, 10);
  cloneNoCount.Valid &= ~bridge::kValidLinkCount;
  ASSERT_TRUE(t_->AddEntry(cloneNoCount, a1_));
  ASSERT_TRUE(t_->AddEntry(Clone("c", 3, 78, 20, 0), a1_));
  ASSERT_TRUE(t_->AddEntry(HardLink("p", 4, 2, 30), a1_));
  ASSERT_TRUE(t_->AddEntry(HardLink("q", 4, 3, 30), a2_));
  ASSERT_TRUE(t_->AddEntry(HardLink("r", 4, 3, 30), a2_));
  Resolve();
  ASSERT_EQ(resolved_.size(), 3u);
  for (const Object& o : resolved_) EXPECT_TRUE(o.Ineligible()) << o.ID;
  // The third object is file 4. It keeps the larger count, 3, which equals the references seen, so
  // comparing the two numbers alone would wrongly settle its bytes.
  EXPECT_EQ(resolved_[2].Refs, 3u);
  EXPECT_EQ(resolved_[2].LinkCount, 3u);
  EXPECT_EQ(tr_.Exclusive(root_), 0u);
  // Ineligible objects still count as allocated: 10 + 20 + 30.
  EXPECT_EQ(tr_.Subtree(root_).Alloc, 60u);
}

TEST_F(TableTest, PartialCloneIsCountedByTheFolderNotTheTable) {
  // A partly cloned file: Alloc 100, private 30. It is no shared object;
  // the folder counts its 30 private bytes, approximately.
  bridge::Record partial = HardLink("p", 4, 1, 100);
  // With a link count of 1 and only some blocks shared, the file is neither a hard link nor a full
  // clone, so AddEntry refuses it.
  partial.ExtFlags = bridge::kExtMayShareBlocks;
  partial.PrivateSize = 30;
  partial.Valid |= bridge::kValidPrivateSize;
  EXPECT_EQ(SharedKind(partial), kNotShared);
  EXPECT_EQ(ExclusiveBytes(partial), (ExclusiveSize{30, true}));
  EXPECT_EQ(t_->AddEntry(partial, a1_).error().message(),
            "account: not shared");
}

// The second link makes this file a shared object even though it is partly cloned. Allocated and
// exclusive bytes then differ: the owner a2 is charged all 100, while only the 30 private ones
// settle at a.
TEST_F(TableTest, HardLinkedPartialCloneIsApproximate) {
  bridge::Record r = HardLink("p", 4, 2, 100);
  r.ExtFlags = bridge::kExtMayShareBlocks;
  r.PrivateSize = 30;
  r.Valid |= bridge::kValidPrivateSize;
  ASSERT_TRUE(t_->AddEntry(r, a1_));
  ASSERT_TRUE(t_->AddEntry(r, a2_));
  Resolve();
  const Object& o = resolved_[0];
  EXPECT_EQ(o.Private, 30u);
  EXPECT_TRUE(o.Partial());
  EXPECT_TRUE(o.Approx());
  EXPECT_EQ(tr_.ExclHere(a_), 30u);
  EXPECT_EQ(tr_.Subtree(a_).Alloc, 100u);
  // The mark is set on the row where the bytes settle and on its ancestors, here a and the root.
  // The folders holding the links stay unmarked.
  EXPECT_EQ(Approx(), (std::vector<bool>{true, true, false, false, false}));
}

TEST_F(TableTest, FullClonePairInTwoFolders) {
  for (bool cloneApprox : {false, true}) {
    SCOPED_TRACE(cloneApprox);
    // Each round needs its own table, since the previous one is already resolved, and an empty
    // resolved_.
    SetUp();
    ASSERT_TRUE(t_->AddEntry(Clone("copy", 11, 77, 100), a1_));
    ASSERT_TRUE(t_->AddEntry(Clone("orig", 12, 77, 100), a2_));
    // Set before Resolve, which is where the mark reaches the object and the tree rows.
    t_->SetCloneApprox(cloneApprox);
    Resolve();
    ASSERT_EQ(resolved_.size(), 1u);
    const Object& o = resolved_[0];
    EXPECT_EQ(o.Kind, kClone);
    // Files 11 and 12 meet in one object because a clone's key holds the clone id and not the file
    // id; its second part is 0.
    EXPECT_EQ(o.Key, (Key{77, 0}));
    EXPECT_EQ(o.Owner, (Owner{a2_, "orig"}));  // a2 has the smaller file id
    EXPECT_EQ(o.LCA, a_);
    EXPECT_EQ(o.Refs, 2u);
    EXPECT_EQ(o.Approx(), cloneApprox);
    EXPECT_FALSE(o.Ineligible());
    EXPECT_EQ(tr_.Subtree(a2_).Alloc, 100u);
    EXPECT_EQ(tr_.Subtree(a1_).Alloc, 0u);
    EXPECT_EQ(ExclHere(), (std::vector<std::uint64_t>{0, 100, 0, 0, 0}));
    EXPECT_EQ(tr_.Exclusive(root_), 100u);
    EXPECT_EQ(Approx(), (std::vector<bool>{cloneApprox, cloneApprox, false,
                                           false, false}));
    // The flag lives on in the row for the index writer.
    EXPECT_EQ(t_->Object(0)->Approx(), cloneApprox);
  }
}

TEST_F(TableTest, HardLinkedCloneNeedsEveryLinkSeen) {
  // Clone 77: its file 11 has 3 links, only 2 in the tree. Clone 78: all
  // 3 links of file 12 are in the tree. Clone 79: links disagree.
  ASSERT_TRUE(t_->AddEntry(Clone("x", 11, 77, 100, 3), a1_));
  ASSERT_TRUE(t_->AddEntry(Clone("y", 11, 77, 100, 3), a2_));
  // The folders include b and two below a, so the common ancestor is the root.
  for (NodeID d : {a1_, a2_, b_}) {
    ASSERT_TRUE(t_->AddEntry(Clone("z", 12, 78, 50, 3), d));
  }
  ASSERT_TRUE(t_->AddEntry(Clone("u", 13, 79, 7, 2), a1_));
  ASSERT_TRUE(t_->AddEntry(Clone("v", 13, 79, 7, 3), a2_));
  ASSERT_TRUE(t_->AddEntry(Clone("w", 13, 79, 7, 3), b_));
  Resolve();
  ASSERT_EQ(resolved_.size(), 3u);
  // Unlike a plain hard link with a link outside the tree, a clone that misses a link of one of
  // its files becomes ineligible.
  EXPECT_TRUE(resolved_[0].Ineligible());
  EXPECT_FALSE(resolved_[1].Ineligible());
  EXPECT_TRUE(resolved_[2].Ineligible());
  // Only clone 78 settles its 50 bytes, at the root.
  EXPECT_EQ(ExclHere(), (std::vector<std::uint64_t>{50, 0, 0, 0, 0}));
}

// A known reference brings its sizes and flags along instead of a directory record, and takes the
// next object id just like a listed entry.
TEST_F(TableTest, AddKnownRebuildsTheReference) {
  Known link{.A = 9,
             .B = 5,
             .Kind = kHardLink,
             .Alloc = 100,
             .Logical = 90,
             .Private = 40,
             .LinkCount = 2,
             .Partial = true};
  Known clone{.A = 77,
              .Kind = kClone,
              .Alloc = 64,
              .Logical = 60,
              .Private = 64,
              .LinkCount = 1,
              .Ineligible = true,
              .IncrementalNew = true};
  ASSERT_TRUE(t_->AddKnown(link, a1_));
  EXPECT_EQ(t_->LastID(), 0u);
  ASSERT_TRUE(t_->AddKnown(clone, a2_));
  EXPECT_EQ(t_->LastID(), 1u);
  ASSERT_TRUE(t_->AddEntryApprox(Clone("n", 5, 88, 10), b_));

  auto l = t_->Object(0);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->Key, (Key{9, 5}));
  EXPECT_EQ(l->Private, 40u);
  // Approx is set although Known was not given it: references added this way are approximate, and
  // Partial comes on top.
  EXPECT_EQ(l->Flags, kHardLink | kFlagApprox | kFlagPartial);
  // Known carries no name, so the owner is the folder with an empty name.
  EXPECT_EQ(l->Owner, (Owner{a1_, ""}));
  auto c = t_->Object(1);
  EXPECT_EQ(c->Flags,
            kClone | kFlagApprox | kFlagIneligible | kFlagIncrementalNew);
  EXPECT_EQ(c->LinkCount, 1u);
  // AddEntryApprox sets both the approximate and the incremental-new flag by itself.
  EXPECT_EQ(t_->Object(2)->Flags, kClone | kFlagApprox | kFlagIncrementalNew);

  Known bad = link;
  bad.Kind = 3;
  EXPECT_EQ(t_->AddKnown(bad, a1_).error().message(),
            "account: unknown kind 3");
  // Sticky: the next good add gets the same error.
  EXPECT_EQ(t_->AddKnown(link, a1_).error().message(),
            "account: unknown kind 3");
}

TEST_F(TableTest, ObjectAndRefCountLookups) {
  ASSERT_TRUE(t_->AddEntry(HardLink("x", 9, 2, 100), a1_));
  EXPECT_EQ(*t_->RefCount(9, 1'700'000'000'123'456'789, kHardLink), 1u);
  // A lookup must match both key parts and the kind; a miss is a count of 0, not an error.
  EXPECT_EQ(*t_->RefCount(9, 1'700'000'000'123'456'789, kClone), 0u);
  EXPECT_EQ(*t_->RefCount(9, 0, kHardLink), 0u);
  EXPECT_EQ(t_->Object(1).error().message(), "account: object out of range");
  Resolve();
  // Resolving empties the lookup by key, so RefCount and Len drop to 0, while the object row stays
  // readable by its id.
  EXPECT_EQ(*t_->RefCount(9, 1'700'000'000'123'456'789, kHardLink), 0u);
  EXPECT_EQ(t_->Len(), 0u);
  EXPECT_EQ(t_->ObjectCount(), 1u);
  EXPECT_EQ(t_->Object(0)->Owner.Name, "x");
}

TEST_F(TableTest, EmptyTable) {
  t_->SetExternal(nullptr, nullptr, 5);
  Resolve();
  EXPECT_TRUE(resolved_.empty());
  int visited = 0;
  ASSERT_TRUE(t_->SortedObjects([&](const Object&) -> Status {
    ++visited;
    return {};
  }));
  EXPECT_EQ(visited, 0);
  // The table has no references of its own, so the total is the 5 passed to SetExternal.
  EXPECT_EQ(*t_->References(), 5u);
  EXPECT_TRUE(t_->SpillRows());
  EXPECT_TRUE(t_->Close());
  EXPECT_TRUE(t_->Close());
}

TEST_F(TableTest, AddAfterResolveIsStuck) {
  Resolve();
  EXPECT_EQ(t_->AddEntry(HardLink("x", 9, 2, 100), a1_).error().message(),
            "account: already resolved");
  EXPECT_EQ(t_->ResolveEach({}, nullptr).error().message(),
            "account: already resolved");
  // EmptyTable calls SortedObjects after resolving and succeeds. Here it follows a failed add and
  // returns that add's error.
  EXPECT_EQ(t_->SortedObjects([](const Object&) -> Status { return {}; })
                .error()
                .message(),
            "account: already resolved");
}

TEST_F(TableTest, MissingTree) {
  auto t = NewTableStore(dir_.path(), nullptr, false);
  // Creating a table without a tree succeeds; the error comes with the first use. A second table
  // is made below because the first one already holds its error.
  ASSERT_TRUE(t);
  EXPECT_EQ((*t)->AddEntry(HardLink("x", 9, 2, 100), 0).error().message(),
            "account: missing tree");
  auto u = NewTableStore(dir_.path(), nullptr, false);
  EXPECT_EQ((*u)->ResolveEach({}, nullptr).error().message(),
            "account: missing tree");
}

TEST_F(TableTest, CancelAndVisitorErrorsAreSticky) {
  ASSERT_TRUE(t_->AddEntry(HardLink("x", 9, 2, 100), a1_));
  auto st =
      t_->ResolveEach([] { return Status(Fail("context canceled")); }, nullptr);
  EXPECT_EQ(st.error().message(), "context canceled");
  EXPECT_EQ(t_->AddEntry(HardLink("x", 9, 2, 100), a1_).error().message(),
            "context canceled");

  // The first table keeps the cancel error for good, so the visitor case needs a new one.
  SetUp();
  ASSERT_TRUE(t_->AddEntry(HardLink("x", 9, 2, 100), a1_));
  st = t_->ResolveEach(
      {}, [](const Object&) -> Status { return Fail("visitor says no"); });
  EXPECT_EQ(st.error().message(), "visitor says no");
  // The visitor's own error comes back, not "already resolved".
  EXPECT_EQ(t_->ResolveEach({}, nullptr).error().message(), "visitor says no");
}

}  // namespace
}  // namespace brevane::account
