#include "growth/compare.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace brevane::growth {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t GiB = 1ll << 30;
constexpr std::int64_t kBaseSec = 1'700'000'000;
// Directories born long before the base.
constexpr std::int64_t kOld = kBaseSec - 86400;

Record Dir(std::uint64_t id, std::uint64_t parent, std::string name,
           std::int64_t alloc, std::int64_t crtime = kOld) {
  Record r;
  r.FileID = id;
  r.CrtimeSec = crtime;
  r.Alloc = static_cast<std::uint64_t>(alloc);
  r.Parent = parent;
  r.Name = std::move(name);
  return r;
}

Summary Make(std::int64_t at_sec, std::vector<Record> records,
             std::string root = "/r") {
  Summary s;
  s.Root = std::move(root);
  s.Created = Time(std::chrono::seconds(at_sec));
  for (Record& r : records) {
    if (r.Parent == 0) r.Name = s.Root;
  }
  s.Records = std::move(records);
  return s;
}

Comparison MustCompare(Summary base, Summary now) {
  auto c = Compare(std::move(base), std::move(now));
  EXPECT_TRUE(c) << c.error().message();
  return std::move(*c);
}

std::int64_t AdjustedOf(const Comparison& c, std::uint64_t id) {
  return c.adjusted()[c.now().ByFileID(id)].Bytes;
}

TEST(GrowthCompare, NewAndUnrecordedDirectories) {
  Summary base = Make(kBaseSec, {Dir(1, 0, "", 10 * GiB)});
  Summary now =
      Make(kBaseSec + 3600,
           {Dir(1, 0, "", 12 * GiB), Dir(2, 1, "new", GiB, kBaseSec + 60),
            Dir(3, 1, "grown", GiB), Dir(4, 1, "born-at-base", GiB, kBaseSec)});
  Comparison c = MustCompare(base, now);
  EXPECT_EQ(c.adjusted()[1], (Delta{GiB, false, false}));
  EXPECT_EQ(c.adjusted()[2], (Delta{GiB - 16 * MiB, true, false}));
  // Born exactly at the base second: it could have been there, unrecorded.
  EXPECT_EQ(c.adjusted()[3], (Delta{GiB - 16 * MiB, true, false}));
  EXPECT_EQ(RootDelta(c), (Delta{2 * GiB, false, false}));

  // Unsure on either side makes the delta unsure.
  base.Records[0].Unsure = true;
  EXPECT_TRUE(RootDelta(MustCompare(base, now)).Unsure);
}

TEST(GrowthCompare, MoveIsNotGrowth) {
  // /r/a/x (10 GiB) moves to /r/b/y/x; a 200 MiB folder moves a -> b too.
  Summary base =
      Make(kBaseSec, {Dir(1, 0, "", 40 * GiB), Dir(2, 1, "a", 15 * GiB),
                      Dir(3, 1, "b", 5 * GiB), Dir(4, 3, "y", 2 * GiB),
                      Dir(5, 2, "x", 10 * GiB), Dir(6, 2, "small", 200 * MiB)});
  Summary now =
      Make(kBaseSec + 60,
           {Dir(1, 0, "", 41 * GiB), Dir(2, 1, "a", 5 * GiB - 200 * MiB),
            Dir(3, 1, "b", 16 * GiB + 200 * MiB), Dir(4, 3, "y", 13 * GiB),
            Dir(5, 4, "x", 11 * GiB), Dir(6, 3, "small", 200 * MiB)});
  Comparison c = MustCompare(base, now);
  EXPECT_EQ(AdjustedOf(c, 1), GiB);  // common ancestor untouched
  EXPECT_EQ(AdjustedOf(c, 2), 0);    // a only lost what moved away
  EXPECT_EQ(AdjustedOf(c, 3), GiB);  // b grew by x's own growth only
  EXPECT_EQ(AdjustedOf(c, 4), GiB);
  EXPECT_EQ(AdjustedOf(c, 5), GiB);  // x's growth in place stays

  auto moves = Moves(c);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].Kind, "moved");
  EXPECT_EQ(moves[0].Path, "/r/b/y/x");
  EXPECT_EQ(moves[0].From, "/r/a/x");
  EXPECT_EQ(moves[0].Size, static_cast<std::uint64_t>(10 * GiB));

  auto culprits = Culprits(c);
  ASSERT_EQ(culprits.size(), 1u);
  EXPECT_EQ(culprits[0].Path, "/r/b/y/x");
  EXPECT_TRUE(Deleted(c).empty());
}

TEST(GrowthCompare, MovesBelowOddParents) {
  // x (4 GiB) leaves /r/a for a parent that names itself, then for one
  // found nowhere; y (2 GiB) comes from a parent found nowhere into /r/a.
  // A walk up ends at either, so no common ancestor is found: the new
  // side loses a move up to there, the old side gets it back up to the
  // root.
  Summary base =
      Make(kBaseSec, {Dir(1, 0, "", 20 * GiB), Dir(2, 1, "a", 8 * GiB),
                      Dir(3, 2, "x", 4 * GiB), Dir(5, 5, "self", GiB),
                      Dir(6, 99, "y", 2 * GiB)});
  for (std::uint64_t parent : {5, 77}) {
    Summary now = base;
    now.Records[2].Parent = parent;
    now.Records[4].Parent = 2;
    Comparison c = MustCompare(base, now);
    EXPECT_EQ(AdjustedOf(c, 1), 4 * GiB - 2 * GiB) << parent;
    EXPECT_EQ(AdjustedOf(c, 2), 4 * GiB - 2 * GiB) << parent;
    EXPECT_EQ(AdjustedOf(c, 3), 0) << parent;
    EXPECT_EQ(AdjustedOf(c, 5), parent == 5 ? -4 * GiB : 0) << parent;
    EXPECT_EQ(AdjustedOf(c, 6), 0) << parent;
    EXPECT_EQ(Moves(c).size(), 2u) << parent;
  }
}

TEST(GrowthCompare, DescentFindsWhereGrowthConcentrates) {
  // 95 % of the growth is in /r/a/b/c; /r/a/b holds the rest itself.
  Summary base =
      Make(kBaseSec, {Dir(1, 0, "", 10 * GiB), Dir(2, 1, "a", 5 * GiB),
                      Dir(3, 2, "b", 4 * GiB), Dir(4, 3, "c", 3 * GiB)});
  Summary now =
      Make(kBaseSec + 60, {Dir(1, 0, "", 30 * GiB), Dir(2, 1, "a", 25 * GiB),
                           Dir(3, 2, "b", 24 * GiB), Dir(4, 3, "c", 22 * GiB)});
  auto culprits = Culprits(MustCompare(base, now));
  ASSERT_EQ(culprits.size(), 1u);
  EXPECT_EQ(culprits[0].Path, "/r/a/b/c");
  EXPECT_EQ(culprits[0].Delta, 19 * GiB);
  EXPECT_FALSE(culprits[0].Spread);

  // Two large children together hold >= 70 %; the parent is listed beside
  // them only with 30 % of its own delta unexplained.
  Summary base2 =
      Make(kBaseSec, {Dir(1, 0, "", 10 * GiB), Dir(2, 1, "p", 4 * GiB),
                      Dir(3, 2, "x", GiB), Dir(4, 2, "y", GiB)});
  Summary now2 =
      Make(kBaseSec + 60, {Dir(1, 0, "", 20 * GiB), Dir(2, 1, "p", 14 * GiB),
                           Dir(3, 2, "x", 5 * GiB), Dir(4, 2, "y", 4 * GiB)});
  culprits = Culprits(MustCompare(base2, now2));
  ASSERT_EQ(culprits.size(), 3u);
  EXPECT_EQ(culprits[0].Path, "/r/p");
  EXPECT_EQ(culprits[0].Unexplained, 3 * GiB);
  EXPECT_EQ(culprits[1].Path, "/r/p/x");
  EXPECT_EQ(culprits[2].Path, "/r/p/y");
}

TEST(GrowthCompare, SpreadCulprit) {
  // Three children grow by 40, 35 and 25 % of 600 MiB: none alone reaches
  // the 256 MiB minimum.
  Summary base =
      Make(kBaseSec, {Dir(1, 0, "", 2 * GiB), Dir(2, 1, "a", 100 * MiB),
                      Dir(3, 1, "b", 100 * MiB), Dir(4, 1, "c", 100 * MiB)});
  Summary now =
      Make(kBaseSec + 60,
           {Dir(1, 0, "", 2 * GiB + 600 * MiB), Dir(2, 1, "a", 340 * MiB),
            Dir(3, 1, "b", 310 * MiB), Dir(4, 1, "c", 250 * MiB)});
  auto culprits = Culprits(MustCompare(base, now));
  ASSERT_EQ(culprits.size(), 1u);
  EXPECT_EQ(culprits[0].Path, "/r");
  EXPECT_TRUE(culprits[0].Spread);
  EXPECT_EQ(culprits[0].Children, 3);
  ASSERT_EQ(culprits[0].TopChildren.size(), 3u);
  EXPECT_EQ(culprits[0].TopChildren[0],
            (Child{"/r/a", 240 * MiB, false, false}));
  EXPECT_EQ(culprits[0].TopChildren[2].Path, "/r/c");
}

TEST(GrowthCompare, SelectKeepsLargestFiveAtOrAboveMinimum) {
  EXPECT_EQ(MinCulprit(100 * GiB), 5 * GiB);
  EXPECT_EQ(MinCulprit(2 * GiB), 256 * MiB);
  std::vector<Culprit> pool;
  for (std::int64_t d : {6, 7, 8, 9, 10, 11, 2}) {
    pool.push_back(
        {.Kind = "dir", .Path = std::to_string(d), .Delta = d * GiB});
  }
  auto kept = Select(pool, 100 * GiB);
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(kept.front().Delta, 11 * GiB);
  EXPECT_EQ(kept.back().Delta, 7 * GiB);
  EXPECT_TRUE(Select({{.Kind = "dir", .Delta = 255 * MiB}}, 0).empty());
}

TEST(GrowthCompare, DeletionsAndMovedOutParts) {
  // d (2048 MiB) vanished and its 2038 MiB child lives on elsewhere;
  // e (2048 MiB) vanished with only 1024 MiB of it moved; f and its child
  // vanished entirely (only f is listed).
  Summary base =
      Make(kBaseSec, {Dir(1, 0, "", 20 * GiB), Dir(2, 1, "d", 2048 * MiB),
                      Dir(3, 2, "keep", 2038 * MiB), Dir(4, 1, "e", 2048 * MiB),
                      Dir(5, 4, "half", 1024 * MiB), Dir(6, 1, "f", 3 * GiB),
                      Dir(7, 6, "g", 2 * GiB)});
  Summary now = Make(kBaseSec + 60,
                     {Dir(1, 0, "", 20 * GiB), Dir(3, 1, "kept", 2038 * MiB),
                      Dir(5, 1, "half", 1024 * MiB)});
  auto deleted = Deleted(MustCompare(base, now));
  ASSERT_EQ(deleted.size(), 3u);
  EXPECT_EQ(deleted[0].Path, "/r/f");
  EXPECT_EQ(deleted[0].Kind, "deleted");
  EXPECT_EQ(deleted[0].Delta, -3 * GiB);
  EXPECT_TRUE(deleted[0].Approx);
  EXPECT_EQ(deleted[1].Path, "/r/e");
  EXPECT_EQ(deleted[1].Kind, "deleted");
  EXPECT_EQ(deleted[1].Delta, -1024 * MiB);
  EXPECT_EQ(deleted[1].MovedOut, static_cast<std::uint64_t>(1024 * MiB));
  EXPECT_EQ(deleted[1].MovedTo, "/r/half");
  EXPECT_EQ(deleted[2].Path, "/r/d");
  EXPECT_EQ(deleted[2].Kind, "moved_out");
  EXPECT_EQ(deleted[2].Delta, -10 * MiB);
  EXPECT_EQ(deleted[2].MovedTo, "/r/kept");
}

TEST(GrowthCompare, LedgerCulprits) {
  auto at = [](std::uint64_t in_use, std::uint64_t snaps, std::uint64_t swap) {
    return VolumeSample{0, in_use, snaps, swap};
  };
  const std::uint64_t G = GiB;
  struct Case {
    const char* name;
    VolumeSample from, to;
    std::int64_t indexed;
    bool swap_inside, partial;
    double coverage;
    std::vector<std::pair<std::string, std::int64_t>> want;  // kind, delta
    std::string scope;
    std::int64_t snapshots_added = 0;
  } cases[] = {
      {"swap and the rest",
       at(100 * G, 0, G),
       at(110 * G, 0, 3 * G),
       5 * G,
       false,
       false,
       1,
       {{"unaccounted", 3 * GiB}, {"swap", 2 * GiB}},
       "indexed"},
      {"swap inside an indexed root",
       at(100 * G, 0, G),
       at(110 * G, 0, 3 * G),
       5 * G,
       true,
       false,
       1,
       {{"unaccounted", 5 * GiB}},
       "indexed"},
      {"swap shrank",
       at(100 * G, 0, 3 * G),
       at(101 * G, 0, G),
       0,
       false,
       false,
       1,
       {{"unaccounted", 3 * GiB}},
       "indexed"},
      {"unknown swap and capacity",
       at(kUnknownField, 0, kUnknownField),
       at(110 * G, 0, 3 * G),
       0,
       false,
       false,
       1,
       {},
       ""},
      {"snapshots below 90 %",
       at(100 * G, 1, 0),
       at(104 * G, 3, 0),
       0,
       false,
       false,
       0.89,
       {{"unaccounted", 4 * GiB}},
       "indexed",
       2},
      {"snapshots at 90 %",
       at(100 * G, 1, 0),
       at(104 * G, 3, 0),
       0,
       false,
       false,
       0.9,
       {{"snapshots", 4 * GiB}},
       "indexed",
       2},
      {"partial",
       at(100 * G, 1, 0),
       at(104 * G, 3, 0),
       0,
       false,
       true,
       1,
       {{"unaccounted", 4 * GiB}},
       "compared",
       2},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto got = LedgerCulprits(tc.from, tc.to, tc.indexed, tc.swap_inside,
                              tc.partial, tc.coverage);
    ASSERT_EQ(got.size(), tc.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Kind, tc.want[i].first);
      EXPECT_EQ(got[i].Delta, tc.want[i].second);
      if (got[i].Kind != "swap") {
        EXPECT_EQ(got[i].Scope, tc.scope);
        EXPECT_EQ(got[i].SnapshotsAdded, tc.snapshots_added);
      }
    }
  }
}

TEST(GrowthCompare, ParentCyclesAreCorruptInput) {
  // A crafted file: 2 and 3 name each other as parents.
  Summary cycle = Make(
      kBaseSec, {Dir(1, 0, "", GiB), Dir(2, 3, "a", GiB), Dir(3, 2, "b", GiB)});
  Summary ok = Make(kBaseSec, {Dir(1, 0, "", GiB)});
  auto c = Compare(cycle, ok);
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().Is(ErrParentCycle()));
  EXPECT_FALSE(Compare(ok, cycle));
  EXPECT_FALSE(NewBase(cycle));
  EXPECT_FALSE(NewTree(cycle));

  // btrfs gives every subvolume root inode 256: a subvolume nested in a
  // folder of another subvolume makes the file-id links run in a circle.
  Summary btrfs = Make(
      kBaseSec, {Dir(5, 0, "", 4 * GiB), Dir(256, 5, "vol", 3 * GiB, 1),
                 Dir(300, 256, "d", 2 * GiB), Dir(256, 300, "inner", GiB, 2)});
  c = Compare(btrfs, btrfs);
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().Is(ErrParentCycle()));

  // A record naming itself is a top record, not a loop.
  Summary self = Make(kBaseSec, {Dir(1, 0, "", GiB), Dir(2, 2, "odd", GiB)});
  Comparison sc = MustCompare(self, self);
  EXPECT_EQ(sc.now().Path(1), "/r");
  EXPECT_TRUE(Culprits(sc).empty());
  EXPECT_TRUE(Deleted(sc).empty());
}

TEST(GrowthCompare, DeepChainsAreBounded) {
  // A chain 4100 folders deep whose deepest folder moves to the root: the
  // adjustment follows 4096 parents at most, and paths and the descent
  // cope with the depth.
  constexpr int kDepth = 4100;
  std::vector<Record> base_recs{Dir(1, 0, "", 100 * GiB)};
  for (int i = 2; i <= kDepth; ++i) {
    base_recs.push_back(Dir(i, i - 1, "d", 90 * GiB));
  }
  base_recs.push_back(Dir(9999, kDepth, "big", 10 * GiB));
  std::vector<Record> now_recs = base_recs;
  now_recs.back().Parent = 1;
  now_recs[0].Alloc += GiB;
  for (int i = 1; i < kDepth; ++i) now_recs[i].Alloc += GiB;
  Comparison c =
      MustCompare(Make(kBaseSec, base_recs), Make(kBaseSec + 60, now_recs));
  // The old chain stops after 4096 parents, short of the root, so there is
  // no common ancestor: the root (the new chain) loses the move and the
  // whole old chain gets it back.
  EXPECT_EQ(AdjustedOf(c, 1), GiB - 10 * GiB);
  EXPECT_EQ(AdjustedOf(c, kDepth), GiB + 10 * GiB);
  EXPECT_EQ(AdjustedOf(c, kDepth - 4095), GiB + 10 * GiB);
  EXPECT_EQ(AdjustedOf(c, kDepth - 4096), GiB);
  EXPECT_EQ(c.now().Path(c.now().ByFileID(3)), "/r/d/d");
  EXPECT_FALSE(Culprits(c).empty());
  EXPECT_EQ(Moves(c).size(), 1u);
}

TEST(GrowthCompare, BaseAndTreeLookups) {
  Summary base = Make(kBaseSec, {Dir(1, 0, "", 10 * GiB), Dir(2, 1, "a", GiB)});
  auto b = NewBase(base);
  ASSERT_TRUE(b);
  auto known = b->DeltaOf(2, kOld, 3 * GiB, false);
  EXPECT_TRUE(known.known);
  EXPECT_EQ(known.delta.Bytes, 2 * GiB);
  // Old, unrecorded and small now: it may have been there, unrecorded.
  EXPECT_FALSE(b->DeltaOf(7, kOld, MiB, false).known);
  auto born = b->DeltaOf(7, kBaseSec + 1, MiB, false);
  EXPECT_TRUE(born.known);
  EXPECT_EQ(born.delta.Bytes, MiB);

  auto t = NewTree(base);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Root(), 0);
  EXPECT_EQ(t->ChildIndexes(0), std::vector<std::uint32_t>{1});
  auto empty = NewTree(Summary{});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Root(), -1);

  Comparison c = MustCompare(base, base);
  EXPECT_EQ(AdjustedByKey(c).at(Key{2, kOld}).Bytes, 0);
  EXPECT_TRUE(CulpritsUnder(c, "/r/missing").empty());
}

}  // namespace
}  // namespace brevane::growth
