/*
 * Tests the writer by the bytes it produces, by what the reader makes of them and by the errors it
 * reports. The writing tests put a fake index in a scratch directory and create x.bvs beside it,
 * either through WriteShared or by driving a writer call by call. Comparing whole files ties
 * together the in-memory, spilled and deferred ways of building the per-object lists. A table of
 * call sequences covers refusals and sticky errors, and directory listings show whether temporary
 * files were left behind.
 */
#include "bvx/shared_writer.h"

#include <gtest/gtest.h>

#include "bvx/shared_reader.h"
#include "bvx/shared_test_util.h"
#include "crc32c/crc32c.h"

namespace brevane::bvx {
namespace {

using testing::ReadAll;
using testing::ScratchDir;
using testing::TestObject;
using testing::WriteFakeIndex;
using testing::WriteShared;

constexpr std::uint32_t kWriterID = 0xC0FFEE11;

// The pointer is good only while the string lives unchanged.
const std::uint8_t* ConstU8(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

TEST(SharedWriter, EmptyFileIsOnlyTheHeader) {
  ScratchDir dir;
  std::string index = WriteFakeIndex(dir, 10);
  ASSERT_TRUE(WriteShared(index, kWriterID, {}));
  std::string f = ReadAll(dir / "x.bvs");
  // With no objects each section is empty and position 256 is already aligned, so no padding
  // follows the header either.
  ASSERT_EQ(f.size(), 256u);
  EXPECT_EQ(f.substr(0, 4), "BVS1");
  EXPECT_EQ(LoadU16(ConstU8(f) + 4), 3);
  EXPECT_EQ(LoadU16(ConstU8(f) + 6), 256);
  EXPECT_EQ(LoadU32(ConstU8(f) + 8), kWriterID);
  EXPECT_EQ(LoadU32(ConstU8(f) + 16), 10u);
  EXPECT_EQ(LoadU32(ConstU8(f) + 20), 0u);
  EXPECT_EQ(LoadU64(ConstU8(f) + 24), 0u);
  EXPECT_EQ(LoadU32(ConstU8(f) + 32), 0u);
  for (int k = 0; k < 6; ++k) {
    // Entry k has its offset at 40 + 24k, its length 8 bytes later and its checksum 16 bytes
    // later.
    EXPECT_EQ(LoadU64(ConstU8(f) + 40 + 24 * k), 256u) << k;
    EXPECT_EQ(LoadU64(ConstU8(f) + 48 + 24 * k), 0u) << k;
    EXPECT_EQ(LoadU32(ConstU8(f) + 56 + 24 * k), 0u) << k;  // CRC of nothing
  }
  std::string zeroed = f;
  // The stored checksum covers the header with its own field zeroed, so the test clears bytes 12
  // to 15 in a copy before computing it.
  StoreU32(reinterpret_cast<std::uint8_t*>(zeroed.data()) + 12, 0);
  EXPECT_EQ(LoadU32(ConstU8(f) + 12), crc32c::Value(zeroed));

  SharedSide side(dir / "x.bvs", kWriterID, 10);
  EXPECT_TRUE(side.VerifyShared());
  // The fallback 99 keeps a failed call from passing as an empty file.
  EXPECT_EQ(side.SharedLen().value_or(99), 0u);
  // The full listing also proves that the temporary file is gone.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"x.bvs", "x.bvx"}));
}

TEST(SharedWriter, RoundTripThroughTheReader) {
  ScratchDir dir;
  std::string index = WriteFakeIndex(dir, 300);
  // Two hard links in one folder (node 7 twice), a clone spread widely,
  // and enough objects and groups to fill more than one index block.
  std::vector<TestObject> objects = {
      {4096, 4000, {7, 7}, 2, kObjectHardLink},
      {1 << 20, 1 << 20, {3, 9, 250}, 0, kObjectClone | kObjectApprox},
  };
  // Adds 200 objects to the first two, 202 in all. Their references touch 206 different
  // directories, so both the object index and the group index pass their 128-entry step.
  for (NodeID n = 10; n < 210; ++n) {
    objects.push_back({n * 10, n, {n, NodeID(n + 1), 299}, 0, kObjectClone});
  }
  ASSERT_TRUE(WriteShared(index, kWriterID, objects));

  SharedSide side(dir / "x.bvs", kWriterID, 300);
  ASSERT_TRUE(side.VerifyShared());
  ASSERT_EQ(side.SharedLen().value_or(0), objects.size());
  auto o0 = side.SharedObject(0);
  ASSERT_TRUE(o0);
  // The owner is 7 and both references come from that same directory, so the count is 2 although
  // only one directory is involved.
  EXPECT_EQ(*o0, (SharedObjectInfo{4096, 4000, 7, 2, 2, kObjectHardLink}));
  auto o1 = side.SharedObject(1);
  ASSERT_TRUE(o1);
  EXPECT_EQ(o1->Flags, kObjectClone | kObjectApprox);
  auto last = side.SharedObject(objects.size() - 1);
  ASSERT_TRUE(last);
  // The last object was made with n = 209, hence 209 * 10.
  EXPECT_EQ(last->Alloc, 2090u);
  // Ids run from 0, so the object count itself is the first id out of range.
  EXPECT_FALSE(side.SharedObject(objects.size()));

  std::vector<std::vector<NodeID>> lists;
  ASSERT_TRUE(side.ForEachObjectRefs(
      [&](std::uint32_t n, std::span<const NodeID> l) -> Status {
        // The id must equal the number of lists seen so far, which rules out skipped, repeated or
        // reordered lists.
        EXPECT_EQ(n, lists.size());
        lists.emplace_back(l.begin(), l.end());
        return {};
      }));
  ASSERT_EQ(lists.size(), objects.size());
  for (std::size_t o = 0; o < objects.size(); ++o) {
    EXPECT_EQ(lists[o], objects[o].refs) << o;
  }

  // The groups by directory: node 7 holds object 0 twice.
  const SharedObjects& s = *side.objects();
  GroupCursor g = s.refsFrom(s.refBlock(7));
  std::vector<std::uint32_t> ids;
  bool found = false;
  // Runs on past node 7 to the end, so the status checked afterwards covers the later groups as
  // well.
  while (g.next(ids)) {
    if (g.node() == 7) {
      EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 0}));
      found = true;
    }
  }
  EXPECT_TRUE(g.status());
  EXPECT_TRUE(found);
  std::vector<NodeID> refs;
  // Object 150 was made with n = 158 and holds 158, 159 and 299. Since 150 is not a multiple of
  // 16, its list has no entry of its own in the list index.
  ASSERT_TRUE(s.objectRefsOf(150, refs, 300));
  EXPECT_EQ(refs, objects[150].refs);
}

TEST(SharedWriter, SpillingGivesTheSameBytes) {
  ScratchDir dir;
  std::string index = WriteFakeIndex(dir, 5000);
  std::vector<TestObject> objects;
  // A fixed seed and wrapping unsigned arithmetic give the same objects on each run.
  std::uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int o = 0; o < 700; ++o) {
    TestObject t{next() % 100000, next() % 100000, {}, 1, kObjectClone};
    // One to nine references per object, because the writer refuses an object with none.
    int n = 1 + next() % 9;
    for (int i = 0; i < n; ++i) t.refs.push_back(next() % 5000);
    // The random nodes may repeat, which is allowed, but each list has to ascend.
    std::sort(t.refs.begin(), t.refs.end());
    objects.push_back(t);
  }
  // The default threshold is far above the 6300 references possible here, so this run keeps the
  // lists in memory.
  ASSERT_TRUE(WriteShared(index, kWriterID, objects));
  // Read now, because the second run replaces the same file.
  std::string in_memory = ReadAll(dir / "x.bvs");
  // Threshold 0 spills every reference; a tiny budget makes the sort merge
  // many runs.
  ASSERT_TRUE(WriteShared(index, kWriterID, objects,
                          {.spill_threshold = 0, .sort_budget = 64}));
  std::string spilled = ReadAll(dir / "x.bvs");
  // Compared inside EXPECT_TRUE, so a difference does not print two whole binary files.
  EXPECT_TRUE(in_memory == spilled);
  SharedSide side(dir / "x.bvs", kWriterID, 5000);
  EXPECT_TRUE(side.VerifyShared());
  // Neither the temporary output nor the spill file may leave a name behind.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"x.bvs", "x.bvx"}));
}

TEST(SharedWriter, DeferredListsGiveTheSameBytes) {
  ScratchDir dir;
  std::string index = WriteFakeIndex(dir, 50);
  std::vector<TestObject> objects = {{10, 10, {1, 4, 4}, 0, kObjectClone},
                                     {20, 20, {2, 3}, 2, kObjectHardLink}};
  ASSERT_TRUE(WriteShared(index, kWriterID, objects));
  std::string plain = ReadAll(dir / "x.bvs");

  auto w = NewSharedWriter(index, kWriterID);
  ASSERT_TRUE(w);
  ASSERT_TRUE((*w)->AddObject(10, 10, 1, 3, 0, kObjectClone));
  ASSERT_TRUE((*w)->AddObject(20, 20, 2, 2, 2, kObjectHardLink));
  (*w)->DeferObjectRefs();
  // The same references as in objects, turned round into (node, object) order. Node 4 refers to
  // object 0 twice, so its pair appears twice.
  for (auto [n, o] : std::vector<std::pair<NodeID, std::uint32_t>>{
           {1, 0}, {2, 1}, {3, 1}, {4, 0}, {4, 0}}) {
    ASSERT_TRUE((*w)->AddRef(n, o));
  }
  // Two nodes are given where the declared counts 3 and 2 ask for five.
  EXPECT_EQ((*w)->SetObjectRefs({1, 4}).error().message(),
            "bvx: reference count mismatch");
  // The mismatch is sticky.
  EXPECT_EQ((*w)->Close().error().message(), "bvx: reference count mismatch");

  // A new writer is needed, since the old one is closed and has published nothing.
  w = NewSharedWriter(index, kWriterID);
  ASSERT_TRUE(w);
  ASSERT_TRUE((*w)->AddObject(10, 10, 1, 3, 0, kObjectClone));
  ASSERT_TRUE((*w)->AddObject(20, 20, 2, 2, 2, kObjectHardLink));
  (*w)->DeferObjectRefs();
  for (auto [n, o] : std::vector<std::pair<NodeID, std::uint32_t>>{
           {1, 0}, {2, 1}, {3, 1}, {4, 0}, {4, 0}}) {
    ASSERT_TRUE((*w)->AddRef(n, o));
  }
  // Object 0 takes the first three nodes and object 1 the last two, following the counts given to
  // AddObject.
  ASSERT_TRUE((*w)->SetObjectRefs({1, 4, 4, 2, 3}));
  ASSERT_TRUE((*w)->Close());
  EXPECT_TRUE(ReadAll(dir / "x.bvs") == plain);
}

// Runs a sequence of writer calls on a fresh writer for 10 nodes and
// returns the outcome of each.
struct Step {
  enum Kind { kObject, kRef, kDefer, kSet, kClose, kAbort } kind;
  // For kObject these are alloc, logical, owner and reference count. For kRef a is the node and b
  // the object. The other kinds ignore them.
  std::uint64_t a = 0, b = 0, c = 0, d = 0;
  std::uint32_t flags = kObjectClone;
};

TEST(SharedWriter, RefusesBadCallsAndKeepsTheFirstError) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> want;  // "" for success, per step
  };
  using S = Step;
  const std::string corrupt = "bvx: invalid or corrupt index";
  const std::string unsorted = "bvx: unsorted references";
  const std::string mismatch = "bvx: reference count mismatch";
  const std::string closed = "bvx: index closed";
  // In the first case the steps after the failure show which error wins: adding an object after
  // references would by itself be reported as corrupt, and reference (6, 0) would be in order, yet
  // both return the unsorted error. In the owner case the count of 1 is met, so only the owner
  // check can refuse it.
  std::vector<Case> cases = {
      {"unsorted node is sticky",
       {{S::kObject, 1, 1, 2, 2},
        {S::kRef, 5, 0},
        {S::kRef, 2, 0},
        {S::kObject, 1, 1, 2, 1},
        {S::kRef, 6, 0},
        {S::kClose}},
       {"", "", unsorted, unsorted, unsorted, unsorted}},
      {"unsorted object within a node",
       {{S::kObject, 1, 1, 2, 1},
        {S::kObject, 1, 1, 2, 1},
        {S::kRef, 2, 1},
        {S::kRef, 2, 0}},
       {"", "", "", unsorted}},
      {"owner never references its object",
       {{S::kObject, 1, 1, 2, 1}, {S::kRef, 3, 0}, {S::kClose}},
       {"", "", mismatch}},
      {"missing reference",
       {{S::kObject, 1, 1, 2, 2}, {S::kRef, 2, 0}, {S::kClose}},
       {"", "", mismatch}},
      {"more references than declared",
       {{S::kObject, 1, 1, 2, 1}, {S::kRef, 2, 0}, {S::kRef, 3, 0}},
       {"", "", mismatch}},
      {"object after references",
       {{S::kObject, 1, 1, 2, 1}, {S::kRef, 2, 0}, {S::kObject, 1, 1, 2, 1}},
       {"", "", corrupt}},
      {"owner out of range", {{S::kObject, 1, 1, 10, 1}}, {corrupt}},
      {"zero references", {{S::kObject, 1, 1, 2, 0}}, {corrupt}},
      {"clone and hard link",
       {{S::kObject, 1, 1, 2, 1, kObjectClone | kObjectHardLink}},
       {corrupt}},
      {"unknown flag", {{S::kObject, 1, 1, 2, 1, 0x8}}, {corrupt}},
      {"node out of range",
       {{S::kObject, 1, 1, 2, 1}, {S::kRef, 10, 0}},
       {"", corrupt}},
      {"object out of range",
       {{S::kObject, 1, 1, 2, 1}, {S::kRef, 2, 1}},
       {"", corrupt}},
      {"lists given without deferring",
       {{S::kObject, 1, 1, 2, 1}, {S::kSet}},
       {"", "bvx: object references not deferred"}},
      {"deferred lists never given",
       {{S::kObject, 1, 1, 2, 1}, {S::kDefer}, {S::kRef, 2, 0}, {S::kClose}},
       {"", "", "", "bvx: object references not given"}},
      {"calls after close",
       {{S::kClose}, {S::kObject, 1, 1, 2, 1}, {S::kRef, 2, 0}, {S::kClose}},
       {"", closed, closed, closed}},
      {"calls after abort",
       {{S::kAbort}, {S::kObject, 1, 1, 2, 1}, {S::kClose}},
       {"", closed, closed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // Ten nodes make 0 to 9 valid, so the cases use 10 as the first value out of range.
    std::string index = WriteFakeIndex(dir, 10);
    auto w = NewSharedWriter(index, kWriterID);
    ASSERT_TRUE(w);
    bool published = false;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      // Starts out as success, which is what kDefer and kAbort report, as those calls return
      // nothing.
      Status got;
      switch (s.kind) {
        case Step::kObject:
          got = (*w)->AddObject(s.a, s.b, static_cast<NodeID>(s.c),
                                static_cast<std::uint32_t>(s.d), 0, s.flags);
          break;
        case Step::kRef:
          got = (*w)->AddRef(static_cast<NodeID>(s.a),
                             static_cast<std::uint32_t>(s.b));
          break;
        case Step::kDefer:
          (*w)->DeferObjectRefs();
          break;
        case Step::kSet:
          // The list is never looked at in this table: its one use comes without deferral and is
          // refused first.
          got = (*w)->SetObjectRefs({2});
          break;
        case Step::kClose:
          got = (*w)->Close();
          // Stays true when a second Close fails, because the file from the first one is already
          // in place.
          if (got) published = true;
          break;
        case Step::kAbort:
          (*w)->Abort();
          break;
      }
      EXPECT_EQ(got ? std::string() : got.error().message(), c.want[i])
          << "step " << i;
    }
    (*w)->Abort();
    // A failed writer leaves nothing behind but the index.
    std::vector<std::string> want_names = {"x.bvx"};
    // The Abort above does nothing after a Close, so a published file must still be listed here.
    if (published) want_names = {"x.bvs", "x.bvx"};
    EXPECT_EQ(dir.Names(), want_names);
  }
}

TEST(SharedWriter, RefusesAnIndexThatIsNotOne) {
  ScratchDir dir;
  ASSERT_TRUE(files::WriteAtomic(dir / "bad.bvx", std::string(256, 'x')));
  ASSERT_TRUE(files::WriteAtomic(dir / "short.bvx", "BVX1"));
  // One file has the full 256 bytes but the wrong magic, one has the right magic but only 4 bytes,
  // and one does not exist. The caller cannot tell them apart.
  for (const char* name : {"bad.bvx", "short.bvx", "missing.bvx"}) {
    auto w = NewSharedWriter(dir / name, kWriterID);
    ASSERT_FALSE(w) << name;
    EXPECT_EQ(w.error().message(), "bvx: invalid or corrupt index");
  }
}

// Only a complete .bvx ending is replaced, even when it is the whole name. Other names keep all
// their characters and get .bvs added, so a.bvxx becomes a.bvxx.bvs.
TEST(SharedPath, ReplacesAFinalBvx) {
  EXPECT_EQ(SharedPath("/s/a.bvx"), "/s/a.bvs");
  EXPECT_EQ(SharedPath(".bvx"), ".bvs");
  EXPECT_EQ(SharedPath("a.bvxx"), "a.bvxx.bvs");
  EXPECT_EQ(SharedPath("bvx"), "bvx.bvs");
}

}  // namespace
}  // namespace brevane::bvx
