// Where the table keeps its rows must never change what it answers:
// memory slabs, the data file, a split between them, spilled rows and the
// external key sort all give the same resolution and the same orders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "account/account_test_util.h"
#include "account/table.h"

namespace brevane::account {
namespace {

using testing::Clone;
using testing::HardLink;
using tree::NodeID;
using tree::NoNode;

// A tree of 121 folders with shuffled file ids.
void BuildTree(tree::Tree& t) {
  // The fixed seed makes each call build the same tree, so folder ids from the workload and from
  // the model mean the same folders in separate trees.
  std::mt19937_64 rng(7);
  std::vector<std::uint64_t> ids(121);
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = 1000 + i;
  // Separates file id order from node id order, so an owner chosen by the wrong one of the two
  // would show.
  std::shuffle(ids.begin(), ids.end(), rng);
  std::size_t next = 0;
  NodeID root = t.AddDir(NoNode, ids[next++], 0, "/r");
  std::vector<NodeID> tops;
  for (int i = 0; i < 20; ++i) {
    tops.push_back(t.AddDir(root, ids[next++], 0, "d" + std::to_string(i)));
  }
  // One root, 20 folders below it and 20 * 5 below those use up the 121 ids exactly.
  for (NodeID top : tops) {
    for (int j = 0; j < 5; ++j) {
      t.AddDir(top, ids[next++], 0, "s" + std::to_string(j));
    }
  }
  testing::SealAll(t);
}

struct Ref {
  std::string name;
  bridge::Record rec;
  NodeID dir;
};

// Shared files of more objects than one slab holds, in shuffled order:
// hard links with some links outside the tree, clones, hard-linked clones.
std::vector<Ref> Workload(std::uint32_t objects) {
  std::mt19937_64 rng(42);
  std::vector<Ref> refs;
  for (std::uint32_t i = 0; i < objects; ++i) {
    int n = 1 + static_cast<int>(rng() % 3);
    bool clone = rng() % 3 == 0;
    // One draw in four comes from 0 to 49. For clones, a | 1 folds these onto 25 odd values, so
    // separate clones meet on one key; hard links stay apart through Crtime, which is set to i.
    std::uint64_t a = rng() % 4 == 0 ? rng() % 50 : rng();  // some collide
    // A hard link met n times claims n + 2 or n + 3 links once the record adds its own 1: met
    // twice, it claims 4 or 5. So some of its links always lie outside the tree.
    std::uint32_t links = clone ? (rng() % 8 == 0 ? 2 : 1)
                                : static_cast<std::uint32_t>(n + rng() % 2 + 1);
    for (int j = 0; j < n; ++j) {
      Ref r;
      r.name = "f" + std::to_string(rng() % 1000);
      r.dir = static_cast<NodeID>(rng() % 121);
      // Drawn for each reference, so references to one object disagree on size and the largest has
      // to win.
      std::uint64_t alloc = 4096 * (1 + rng() % 100);
      r.rec = clone ? Clone("", 1'000'000 + i, a | 1, alloc, links)
                    : HardLink("", a, links + 1, alloc);
      r.rec.Crtime = clone ? 0 : static_cast<std::int64_t>(i);
      refs.push_back(std::move(r));
    }
  }
  std::shuffle(refs.begin(), refs.end(), rng);
  // Names are attached only when the strings have reached their final places. A short string can
  // keep its characters inside itself, so a view taken before the shuffle would not follow it.
  for (Ref& r : refs) r.rec.Name = testing::Bytes(r.name);
  return refs;
}

// What resolution leaves on one tree node, comparable as a whole between runs.
struct NodeState {
  tree::Totals sub;
  std::uint64_t exclusive, exclHere;
  std::uint16_t flags;
  bool operator==(const NodeState&) const = default;
};

// Everything one run answers: objects in id order and in key order, references in adding order,
// and the state of the tree. memoryRows is checked apart from these, because it is meant to differ
// between placements.
struct Outcome {
  std::vector<Object> resolved, sorted;
  std::vector<std::pair<NodeID, std::uint32_t>> refs;
  std::vector<NodeState> nodes;
  std::uint64_t memoryRows = 0;
};

// One way to store the rows. A budget of 0 allows no slabs, and a keySortInMemory of 0 sends any
// non-empty set of key records to the external sort.
struct Placement {
  const char* name;
  std::uint64_t budget;
  bool spillBeforeSort;
  std::uint64_t keySortInMemory;
};

Outcome RunWorkload(const std::vector<Ref>& work, const Placement& s) {
  testing::TempDir dir;
  tree::Tree tr;
  BuildTree(tr);
  TableOptions opt;
  opt.Heap = [] { return HeapReading{}; };  // only the slabs count
  opt.KeySortInMemory = s.keySortInMemory;
  auto t = NewTableStore(dir.path(), &tr, false, opt);
  EXPECT_TRUE(t);
  Table& table = **t;
  table.SetMemoryBudget(s.budget);
  for (const Ref& r : work) {
    auto st = table.AddEntry(r.rec, r.dir);
    EXPECT_TRUE(st) << st.error().message();
  }
  table.SetCloneApprox(true);
  Outcome out;
  // Read before resolution and before any spill, so it tells where the adds put the rows.
  out.memoryRows = table.MemoryRows();
  EXPECT_TRUE(table.ResolveEach({}, [&](const Object& o) -> Status {
    out.resolved.push_back(o);
    return {};
  }));
  if (s.spillBeforeSort) {
    EXPECT_TRUE(table.SpillRows());
  }
  EXPECT_TRUE(table.SortedObjects([&](const Object& o) -> Status {
    out.sorted.push_back(o);
    return {};
  }));
  EXPECT_TRUE(table.VisitRefs([&](NodeID d, std::uint32_t id) -> Status {
    out.refs.emplace_back(d, id);
    return {};
  }));
  // The count worked out from the file size must match the references really visited.
  EXPECT_EQ(*table.References(), out.refs.size());
  for (NodeID id = 0; id < tr.Len(); ++id) {
    out.nodes.push_back(
        {tr.Subtree(id), tr.Exclusive(id), tr.ExclHere(id), tr.Flags(id)});
  }
  EXPECT_TRUE(table.Close());
  return out;
}

TEST(TableStorageTest, EveryPlaceForRowsGivesTheSameAnswers) {
  // Clones that share a key become one object: about 75,536 / 3 / 4, or 6,300, fold onto a few
  // keys. Some 69,000 objects remain, still more than the 65,536 rows of one slab.
  constexpr std::uint32_t kObjects = kSlabRows + 10000;
  std::vector<Ref> work = Workload(kObjects);
  struct Case {
    Placement where;
    std::uint64_t memoryRows;
  };
  // Budgets of none, one slab and more than enough. Each case also states how many rows the slabs
  // must offer, so a run that quietly used another placement fails.
  const Case cases[] = {
      {{"file", 0, false, kKeySortInMemory}, 0},
      {{"split", kSlabBytes, false, kKeySortInMemory}, kSlabRows},
      {{"spilled, external key sort", 1ull << 40, true, 0}, 2 * kSlabRows},
  };
  Outcome want =
      RunWorkload(work, {"memory", 1ull << 40, false, kKeySortInMemory});
  // Capacity is counted in whole slabs, so this is 131,072 although fewer rows are in use.
  EXPECT_EQ(want.memoryRows, 2u * kSlabRows);

  // Check the reference run against a plain model of the rules.
  tree::Tree tr;
  // This tree is never resolved; the model uses it only for file ids and common ancestors.
  BuildTree(tr);
  struct Model {
    std::uint64_t alloc = 0;
    std::uint32_t refs = 0;
    std::uint64_t ownerFileID = ~0ull;
    NodeID owner = 0, lca = NoNode;
    std::string name;
  };
  std::map<std::tuple<std::uint64_t, std::int64_t, std::uint8_t>, std::size_t>
      index;
  std::vector<Model> model;
  for (const Ref& r : work) {
    auto key = std::make_tuple(SharedKey(r.rec).A, SharedKey(r.rec).B,
                               SharedKind(r.rec));
    // A new key takes the next index, so the model's index is the id the table should give:
    // objects are numbered in order of first appearance.
    auto [it, fresh] = index.emplace(key, model.size());
    if (fresh) model.emplace_back();
    Model& m = model[it->second];
    std::uint64_t f = tr.FileID(r.dir);
    // The first reference wins against the starting value ~0. After that a smaller file id wins,
    // and within the same folder the name that sorts first.
    if (f < m.ownerFileID || (f == m.ownerFileID && r.name < m.name)) {
      m.ownerFileID = f;
      m.owner = r.dir;
      m.name = r.name;
    }
    // NoNode means no reference has been seen yet, so the first folder is taken as it is.
    m.lca = m.lca == NoNode ? r.dir : tr.LCA(m.lca, r.dir);
    m.alloc = std::max(m.alloc, r.rec.Alloc);
    ++m.refs;
  }
  ASSERT_EQ(want.resolved.size(), model.size());
  // With one slab's worth of objects or fewer, the split case would never reach the data file.
  ASSERT_GT(model.size(), kSlabRows);
  for (std::size_t i = 0; i < model.size(); ++i) {
    const Object& o = want.resolved[i];
    ASSERT_EQ(o.ID, i);
    ASSERT_EQ(o.Refs, model[i].refs) << i;
    ASSERT_EQ(o.Owner, (Owner{model[i].owner, model[i].name})) << i;
    ASSERT_EQ(o.LCA, model[i].lca) << i;
    ASSERT_EQ(o.Alloc, model[i].alloc) << i;
  }
  // Key order: byte order of the key records.
  auto record = [](const Object& o) {
    // std::string compares its characters as unsigned bytes, so is_sorted checks the same order
    // that memcmp gives on the records.
    std::string rec(kKeyRecordBytes, '\0');
    keyRecord(o.Key, o.Kind, o.ID, reinterpret_cast<std::uint8_t*>(rec.data()));
    return rec;
  };
  std::vector<std::string> order;
  for (const Object& o : want.sorted) order.push_back(record(o));
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(want.sorted.size(), model.size());
  EXPECT_EQ(want.refs.size(), work.size());

  // The reference run has been checked against the model, so equality with it carries that check
  // over to the other placements.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where.name);
    Outcome got = RunWorkload(work, c.where);
    EXPECT_EQ(got.memoryRows, c.memoryRows);
    EXPECT_TRUE(got.resolved == want.resolved);
    EXPECT_TRUE(got.sorted == want.sorted);
    EXPECT_TRUE(got.refs == want.refs);
    EXPECT_TRUE(got.nodes == want.nodes);
  }
}

TEST(TableStorageTest, SlabsStopAtTheBudgetForGood) {
  testing::TempDir dir;
  tree::Tree tr;
  BuildTree(tr);
  std::uint64_t live = 0;
  TableOptions opt;
  opt.Heap = [&live] { return HeapReading{live, 1}; };
  auto t = NewTableStore(dir.path(), &tr, false, opt);
  ASSERT_TRUE(t);
  (*t)->SetMemoryBudget(2 * kSlabBytes);
  EXPECT_TRUE((*t)->Budgeted());
  // The heap callback holds a reference to live, so this value is in place before the first add
  // can ask for a slab.
  live = kSlabBytes;
  std::vector<Ref> work = Workload(kSlabRows + 10000);
  for (const Ref& r : work) ASSERT_TRUE((*t)->AddEntry(r.rec, r.dir));
  ASSERT_GT((*t)->ObjectCount(), kSlabRows);
  // The collection count never moves, so the slab bytes made since count
  // on top of the live figure: live 1 + made 0 + new 1 slab fits a budget
  // of 2 slabs, 1 + 1 + 1 does not.
  EXPECT_EQ((*t)->MemoryRows(), kSlabRows);
  // Resolution still sees every row, in slabs or in the file.
  std::uint64_t refs = 0;
  ASSERT_TRUE((*t)->ResolveEach({}, [&](const Object& o) -> Status {
    refs += o.Refs;
    return {};
  }));
  // Each add raises the count of exactly one object, so the sum equals the number of adds only if
  // no row was lost or read twice.
  EXPECT_EQ(refs, work.size());
}

// Hands out /dev/full for the scratch file made in the given turn (0 data,
// 1 names, 2 refs, 3 keys, 4 inodes): every write to it fails.
TableOptions FullDisk(int turn) {
  TableOptions opt;
  // Shared, because copying a std::function copies its target; all copies must advance one counter
  // for turn to mean the same file.
  auto made = std::make_shared<int>(0);
  opt.MakeTemp = [made, turn](const std::string& dir) -> Result<spool::File> {
    if ((*made)++ != turn) return spool::Temp(dir);
    int fd = ::open("/dev/full", O_RDWR | O_CLOEXEC);
    if (fd < 0) return FailErrno(errno, "open /dev/full");
    return spool::File(fd);
  };
  return opt;
}

TEST(TableStorageTest, ScratchFileErrorsAreSticky) {
  testing::TempDir dir;
  tree::Tree tr;
  BuildTree(tr);
  // Slots go by id modulo 4,096, so object 4,096 pushes row 0 out. Some 6,500 distinct objects
  // push out about 2,400 rows, well over one batch of 744 (65,536 / 88), so the data file is
  // written during the adds.
  std::vector<Ref> work = Workload(kCacheSlots + 3000);

  // The data file: rows leave the cache once it is full.
  auto t = NewTableStore(dir.path(), &tr, false, FullDisk(0));
  ASSERT_TRUE(t);
  Status st;
  for (const Ref& r : work) {
    st = (*t)->AddEntry(r.rec, r.dir);
    // Stops at the first failure, so st holds the error that the later calls must repeat.
    if (!st) break;
  }
  ASSERT_FALSE(st);
  std::string first = st.error().message();
  EXPECT_NE(first.find("no space left on device"), std::string::npos) << first;
  EXPECT_EQ((*t)->AddEntry(work[0].rec, work[0].dir).error().message(), first);
  EXPECT_EQ((*t)->ResolveEach({}, nullptr).error().message(), first);

  // The names file: the buffered name fails when resolution flushes it.
  auto u = NewTableStore(dir.path(), &tr, false, FullDisk(1));
  ASSERT_TRUE(u);
  ASSERT_TRUE((*u)->AddEntry(work[0].rec, work[0].dir));
  st = (*u)->ResolveEach({}, nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ((*u)->AddEntry(work[0].rec, work[0].dir).error().message(),
            st.error().message());
  EXPECT_FALSE((*u)->SortedObjects([](const Object&) -> Status { return {}; }));
}

TEST(TableStorageTest, CreationFailures) {
  testing::TempDir dir;
  tree::Tree tr;
  TableOptions opt;
  int made = 0;
  opt.MakeTemp = [&made](const std::string& d) -> Result<spool::File> {
    // The third file is the one for references, so the data and names files are already open when
    // creation fails.
    if (++made == 3) return Fail("no more files");
    return spool::Temp(d);
  };
  auto t = NewTableStore(dir.path(), &tr, false, opt);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message(), "no more files");
  EXPECT_FALSE(NewTableStore(dir.path() + "/missing", &tr, false));
}

TEST(TableStorageTest, ExternalSourcesMergeIntoTheOrders) {
  testing::TempDir dir;
  tree::Tree tr;
  BuildTree(tr);
  auto made = NewTableStore(dir.path(), &tr, false);
  ASSERT_TRUE(made);
  Table& t = **made;
  // X: own first, then re-added; Y and W: only re-added (no key or
  // reference records); Z: own. W's A, 256, is 00 01 ... in little-endian
  // bytes and so sorts first.
  bridge::Record x = HardLink("x", 5, 3, 100);
  ASSERT_TRUE(t.AddEntry(x, 3));  // id 0
  ASSERT_TRUE(t.AddKnownExternal(
      {.A = 7, .Kind = kClone, .Alloc = 10, .LinkCount = 1}, 4));  // id 1
  // Same key and kind as x, so this finds object 0 and raises its count to 2 instead of making a
  // new object.
  ASSERT_TRUE(t.AddKnownExternal(
      {.A = 5, .B = x.Crtime, .Kind = kHardLink, .Alloc = 100, .LinkCount = 3},
      5));
  ASSERT_TRUE(t.AddKnownExternal(
      {.A = 256, .Kind = kClone, .Alloc = 10, .LinkCount = 1}, 6));  // id 2
  ASSERT_TRUE(t.AddEntry(Clone("z", 77, 9, 10), 7));                 // id 3
  // Asked before ResolveEach, since the count reads as 0 afterwards.
  EXPECT_EQ(*t.RefCount(5, x.Crtime, kHardLink), 2u);

  struct ExtKey {
    Key key;
    std::uint8_t kind;
    std::uint32_t id;
  };
  // Listed in key-record order, as the merge requires. Object 0 is included although it has its
  // own key record, to show that the merge skips the duplicate.
  std::vector<ExtKey> ext = {{{256, 0}, kClone, 2},
                             {{5, x.Crtime}, kHardLink, 0},
                             {{7, 0}, kClone, 1}};
  t.SetExternal(
      [](const RefVisitor& visit) -> Status {
        if (auto st = visit(5, 0); !st) return st;
        if (auto st = visit(4, 1); !st) return st;
        return visit(6, 2);
      },
      [&ext](const KeyVisitor& visit) -> Status {
        for (const ExtKey& k : ext) {
          if (auto st = visit(k.key, k.kind, k.id); !st) return st;
        }
        return {};
      },
      3);
  ASSERT_TRUE(t.ResolveEach({}, nullptr));
  std::vector<std::uint32_t> ids;
  ASSERT_TRUE(t.SortedObjects([&](const Object& o) -> Status {
    ids.push_back(o.ID);
    return {};
  }));
  // The merge emits 2 first, skips the external copy of 0, emits own 0 before external 1 because 5
  // sorts before 7, and then drains own 3.
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 0, 1, 3}));
  // Two own records, from x and z, plus the external count of 3.
  EXPECT_EQ(*t.References(), 5u);
  std::vector<std::pair<NodeID, std::uint32_t>> refs;
  ASSERT_TRUE(t.VisitRefs([&](NodeID d, std::uint32_t id) -> Status {
    refs.emplace_back(d, id);
    return {};
  }));
  // Own references come first in adding order, then the external ones in the order their source
  // gives them.
  EXPECT_EQ(refs, (std::vector<std::pair<NodeID, std::uint32_t>>{
                      {3, 0}, {7, 3}, {5, 0}, {4, 1}, {6, 2}}));
  // A visitor's error stops the walk and comes back, without sticking.
  auto st =
      t.SortedObjects([](const Object&) -> Status { return Fail("stop"); });
  EXPECT_EQ(st.error().message(), "stop");
  // Each call builds its own streams, so a walk that was cut short leaves no position behind for
  // the next one.
  EXPECT_TRUE(t.SortedObjects([](const Object&) -> Status { return {}; }));
}

}  // namespace
}  // namespace brevane::account
