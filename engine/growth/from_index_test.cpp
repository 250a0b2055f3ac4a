#include "growth/from_index.h"

#include <string>
#include <vector>

#include "bvx/inc.h"
#include "bvx/sample_index.h"
#include "bvx/shared_test_util.h"
#include "bvx/writer.h"
#include "growth/phantom.h"
#include "gtest/gtest.h"
#include "store/test_index.h"

namespace brevane::growth {
namespace {

using store::testing::TempDir;

constexpr std::uint64_t kIndexMiB = 1 << 20;

struct Node {
  std::string name;
  std::uint64_t file_id;
  std::uint64_t alloc;
  std::uint32_t children;
};

// Writes the nodes (in index order) as an index of root "/data/root".
std::string WriteTree(const TempDir& dir, const std::vector<Node>& nodes,
                      std::int64_t created) {
  bvx::Meta meta;
  meta.Root = "/data/root";
  meta.Created = created;
  for (int i = 0; i < 16; ++i)
    meta.VolumeUUID[i] = static_cast<std::uint8_t>(0xA0 + i);
  const std::string path = dir.path() + "/" + std::to_string(created) + ".bvx";
  auto w = bvx::Writer::Create(path, meta);
  EXPECT_TRUE(w) << w.error().message();
  for (const Node& n : nodes) {
    bvx::Dir d;
    d.Name = bvx::Bytes(reinterpret_cast<const std::uint8_t*>(n.name.data()),
                        n.name.size());
    d.FileID = n.file_id;
    d.CrtimeSec = static_cast<std::int64_t>(n.file_id) * 1000;
    d.Sub.Alloc = n.alloc;
    d.SubNaive = n.alloc;
    d.ChildCount = n.children;
    auto s = w->Add(d);
    EXPECT_TRUE(s) << s.error().message();
  }
  auto s = w->Close();
  EXPECT_TRUE(s) << s.error().message();
  return path;
}

// root -> A, B, C; A -> A1, A2; B -> B1; C -> C1; A1 -> A1x. B and B1
// hold exactly 16 MiB, C one byte less; B1 shares A's file id, so the
// sort must keep A (earlier in the index) first.
const std::vector<Node> kTree = {
    {"/data/root", 500, 100 * kIndexMiB, 3},  // 0
    {"A", 30, 40 * kIndexMiB, 2},             // 1
    {"B", 20, 16 * kIndexMiB, 1},             // 2
    {"C", 10, 16 * kIndexMiB - 1, 1},         // 3
    {"A1", 40, 20 * kIndexMiB, 1},            // 4
    {"A2", 5, 1 * kIndexMiB, 0},              // 5
    {"B1", 30, 16 * kIndexMiB, 0},            // 6
    {"C1", 7, 1 * kIndexMiB, 0},              // 7
    {"A1x", 99, 17 * kIndexMiB, 0},           // 8
};

std::vector<Record> Expected() {
  return {
      {20, 20000, 16 * kIndexMiB, 500, "B", false},
      {30, 30000, 40 * kIndexMiB, 500, "A", false},
      {30, 30000, 16 * kIndexMiB, 20, "B1", false},
      {40, 40000, 20 * kIndexMiB, 30, "A1", false},
      {99, 99000, 17 * kIndexMiB, 40, "A1x", false},
      {500, 500000, 100 * kIndexMiB, 0, "/data/root", false},
  };
}

TEST(FromIndex, KeepsDirectoriesOf16MiBWithTheirParents) {
  TempDir dir;
  const std::int64_t created = 1'765'000'000'123'456'789;
  auto x = bvx::Index::Open(WriteTree(dir, kTree, created));
  ASSERT_TRUE(x) << x.error().message();
  auto s = FromIndex(*x);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->Root, "/data/root");
  EXPECT_EQ(s->Created.time_since_epoch().count(), created);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s->Volume[i], 0xA0 + i);
  EXPECT_EQ(s->Records, Expected());
}

// On a larger random tree, every parent the walk finds is the one the
// index reports, and exactly the big directories and the root are kept.
TEST(FromIndex, AgreesWithTheIndexOnARandomTree) {
  TempDir dir;
  const bvx::SampleTree tree = bvx::MakeSampleTree(3000, 11);
  const std::string path = dir.path() + "/sample.bvx";
  ASSERT_TRUE(bvx::WriteSampleIndex(path, tree));
  auto x = bvx::Index::Open(path);
  ASSERT_TRUE(x);
  auto s = FromIndex(*x);
  ASSERT_TRUE(s) << s.error().message();

  std::vector<Record> want;
  for (bvx::NodeID id = 0; id < tree.dirs.size(); ++id) {
    const bvx::Dir& d = tree.dirs[id];
    if (id != 0 && d.Sub.Alloc < kMinRecordedAlloc) continue;
    auto parent = x->Parent(id);
    want.push_back({d.FileID, d.CrtimeSec, d.Sub.Alloc,
                    parent ? tree.dirs[*parent].FileID : 0,
                    id == 0 ? "/home/sample" : tree.names[id], false});
  }
  std::ranges::stable_sort(want, {}, &Record::FileID);
  ASSERT_GT(want.size(), 10u);
  ASSERT_LT(want.size(), tree.dirs.size());
  EXPECT_EQ(s->Records, want);
}

// A scan's own index gives the summary the whole walk gives, whether the
// large directories reach the last level, end above it, or are the root
// alone.
TEST(FromWrittenIndex, SameSummaryAsTheWholeWalk) {
  TempDir dir;
  const bvx::SampleTree sample = bvx::MakeSampleTree(3000, 11);
  const std::string sample_path = dir.path() + "/sample.bvx";
  ASSERT_TRUE(bvx::WriteSampleIndex(sample_path, sample));
  const std::vector<std::string> paths = {
      WriteTree(dir, kTree, 80),
      WriteTree(dir,
                {{"/data/root", 1, 90 * kIndexMiB, 2},
                 {"a", 2, 60 * kIndexMiB, 1},
                 {"b", 3, 1 * kIndexMiB, 1},
                 {"a1", 4, 20 * kIndexMiB, 1},
                 {"b1", 5, 1 * kIndexMiB, 1},
                 {"a1x", 6, 2 * kIndexMiB, 0},
                 {"b1x", 7, 1 * kIndexMiB, 0}},
                81),
      WriteTree(dir,
                {{"/data/root", 1, 90 * kIndexMiB, 2},
                 {"a", 2, 3 * kIndexMiB, 1},
                 {"b", 3, 1 * kIndexMiB, 1},
                 {"a1", 4, 2 * kIndexMiB, 0},
                 {"b1", 5, 1 * kIndexMiB, 0}},
                82),
      sample_path,
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    auto x = bvx::Index::Open(path);
    ASSERT_TRUE(x);
    auto whole = FromIndex(*x);
    auto written = FromWrittenIndex(*x);
    ASSERT_TRUE(whole) << whole.error().message();
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(written->Records, whole->Records);
    EXPECT_EQ(written->Root, whole->Root);
    EXPECT_EQ(written->Created, whole->Created);
  }
}

TEST(FromIndex, SmallRootGivesItsRecordAlone) {
  TempDir dir;
  auto x = bvx::Index::Open(WriteTree(
      dir, {{"/data/root", 1, 3 * kIndexMiB, 1}, {"a", 2, 3 * kIndexMiB, 0}},
      77));
  ASSERT_TRUE(x);
  auto s = FromIndex(*x);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->Records.size(), 1u);
  EXPECT_EQ(s->Records[0],
            (Record{1, 1000, 3 * kIndexMiB, 0, "/data/root", false}));
}

TEST(FromIndex, ClosedIndexFails) {
  TempDir dir;
  auto x = bvx::Index::Open(WriteTree(dir, kTree, 78));
  ASSERT_TRUE(x);
  ASSERT_TRUE(x->Close());
  EXPECT_FALSE(FromIndex(*x));
}

// Objects flagged approximate in the sidecar make their owners and every
// ancestor unsure.
TEST(FromIndex, PhantomSetMarksRecordsUnsure) {
  TempDir dir;
  const std::string path = WriteTree(dir, kTree, 79);
  auto x = bvx::Index::Open(path);
  ASSERT_TRUE(x);
  // Object 0 is owned by B1 (node 6), 1 by A1x (8), 2 by A2 (5).
  ASSERT_TRUE(bvx::testing::WriteShared(path, x->ID(),
                                        {{.alloc = 4096, .refs = {6, 8}},
                                         {.alloc = 4096, .refs = {8}},
                                         {.alloc = 4096, .refs = {5, 6}}}));
  bvx::Inc inc;
  inc.Rows.resize(3);
  inc.Rows[0].Flags = 0x08;
  inc.Rows[1].Flags = 0x01;
  inc.Rows[2].Flags = 0x09;
  ASSERT_TRUE(bvx::WriteInc(path, x->ID(), inc));

  auto set = Phantom(*x);
  ASSERT_TRUE(set) << set.error().message();
  EXPECT_EQ(**set, (NodeSet{0, 1, 2, 5, 6}));
  auto s = FromIndex(*x);
  ASSERT_TRUE(s) << s.error().message();
  std::vector<Record> want = Expected();
  for (Record& r : want) r.Unsure = r.Name != "A1" && r.Name != "A1x";
  EXPECT_EQ(s->Records, want);
}

TEST(FromIndex, PhantomErrorsAreReturned) {
  TempDir dir;
  const std::string path = WriteTree(dir, kTree, 80);
  auto x = bvx::Index::Open(path);
  ASSERT_TRUE(x);
  // A flagged row but no shared-objects file to name its owner.
  bvx::Inc inc;
  inc.Rows.resize(1);
  inc.Rows[0].Flags = 0x08;
  ASSERT_TRUE(bvx::WriteInc(path, x->ID(), inc));
  EXPECT_FALSE(FromIndex(*x));
  // A sidecar of another index.
  ASSERT_TRUE(bvx::WriteInc(path, x->ID() + 1, inc));
  auto s = FromIndex(*x);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "bvi: belongs to another index");
}

TEST(Phantom, ChainsAreAddedOnce) {
  std::vector<bvx::NodeID> asked;
  PhantomSource source{
      .Flagged =
          [] {
            return Result<std::vector<std::uint32_t>>({0, 1, 2});
          },
      .Owner = [](std::uint32_t o) -> Result<bvx::NodeID> {
        return o == 2 ? 7 : 9;
      },
      .Ancestors =
          [&](bvx::NodeID n) {
            asked.push_back(n);
            return n == 9 ? std::vector<bvx::NodeID>{0, 4, 9}
                          : std::vector<bvx::NodeID>{0, 4, 7};
          },
  };
  auto set = ComputePhantom(source);
  ASSERT_TRUE(set);
  EXPECT_EQ(*set, (NodeSet{0, 4, 7, 9}));
  EXPECT_EQ(asked, (std::vector<bvx::NodeID>{9, 7}));

  source.Flagged = [] {
    return Result<std::vector<std::uint32_t>>(Fail(bvx::NoIncSidecar()));
  };
  set = ComputePhantom(source);
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->empty());
}

// Without a sidecar every set is empty; once 8 sets are cached, the next
// new index empties the cache before its set is stored.
TEST(Phantom, CacheHoldsAtMostEight) {
  TempDir dir;
  std::vector<bvx::Index> open;
  auto ask_new = [&](std::int64_t created) {
    auto x =
        bvx::Index::Open(WriteTree(dir, {{"/data/root", 1, 1, 0}}, created));
    ASSERT_TRUE(x);
    auto set = Phantom(*x);
    ASSERT_TRUE(set);
    EXPECT_TRUE((*set)->empty());
    open.push_back(std::move(*x));
  };
  // Whatever the cache holds from tests before: one new set, then more
  // until it is full.
  std::int64_t created = 1000;
  ask_new(created++);
  for (int i = 0; i < 16 && PhantomCacheSizeForTesting() != 8; ++i) {
    ask_new(created++);
  }
  ASSERT_EQ(PhantomCacheSizeForTesting(), 8u);
  // A hit changes nothing.
  ASSERT_TRUE(Phantom(open.back()));
  EXPECT_EQ(PhantomCacheSizeForTesting(), 8u);
  ask_new(created++);
  EXPECT_EQ(PhantomCacheSizeForTesting(), 1u);
}

}  // namespace
}  // namespace brevane::growth
