#include "bvx/reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bvx/block_cache.h"
#include "bvx/inc.h"
#include "bvx/sample_index.h"
#include "crc32c/crc32c.h"
#include "files/temp_file.h"
#include "threads/start.h"

namespace brevane::bvx {
namespace {

namespace fs = std::filesystem;

std::string Text(Bytes b) { return std::string(AsText(b)); }

// Field-by-field equality, names compared by their bytes.
void ExpectSameDir(const Dir& got, const Dir& want, NodeID id) {
  SCOPED_TRACE("node " + std::to_string(id));
  EXPECT_EQ(Text(got.Name), Text(want.Name));
  EXPECT_EQ(got.FileID, want.FileID);
  EXPECT_EQ(got.CrtimeSec, want.CrtimeSec);
  EXPECT_EQ(got.Sub, want.Sub);
  EXPECT_EQ(got.SubNaive, want.SubNaive);
  EXPECT_EQ(got.SubExclusive, want.SubExclusive);
  EXPECT_EQ(got.DirectAlloc, want.DirectAlloc);
  EXPECT_EQ(got.OwnAlloc, want.OwnAlloc);
  EXPECT_EQ(got.DirectLogical, want.DirectLogical);
  EXPECT_EQ(got.DirectFiles, want.DirectFiles);
  EXPECT_EQ(got.ExclHere, want.ExclHere);
  EXPECT_EQ(got.DirectExclusive, want.DirectExclusive);
  EXPECT_EQ(got.Flags, want.Flags);
  EXPECT_EQ(got.OtherFiles, want.OtherFiles);
  EXPECT_EQ(got.ChildCount, want.ChildCount);
  ASSERT_EQ(got.Large.size(), want.Large.size());
  for (std::size_t i = 0; i < got.Large.size(); ++i) {
    EXPECT_EQ(Text(got.Large[i].Name), Text(want.Large[i].Name));
    EXPECT_EQ(got.Large[i].Alloc, want.Large[i].Alloc);
    EXPECT_EQ(got.Large[i].Logical, want.Large[i].Logical);
    EXPECT_EQ(got.Large[i].Naive, want.Large[i].Naive);
    EXPECT_EQ(got.Large[i].Exclusive, want.Large[i].Exclusive);
    EXPECT_EQ(got.Large[i].Flags, want.Large[i].Flags);
  }
}

// The parent of every node, from the child counts.
std::vector<NodeID> Parents(const SampleTree& t) {
  std::vector<NodeID> parent(t.dirs.size(), kNoNode);
  NodeID next = 1;
  for (NodeID p = 0; p < t.dirs.size(); ++p) {
    for (std::uint32_t c = 0; c < t.dirs[p].ChildCount; ++c) parent[next++] = p;
  }
  return parent;
}

// A small, plain serialisation of everything Walk yields.
std::string Dump(const Index& x) {
  std::string out;
  auto s = x.Walk([&](NodeID id, const Dir& d) {
    out += std::to_string(id) + ":" + Text(d.Name) + ":" +
           std::to_string(d.FileID) + ":" + std::to_string(d.CrtimeSec) + ":" +
           std::to_string(d.Sub.Alloc) + ":" + std::to_string(d.SubExclusive) +
           ":" + std::to_string(d.Flags) + ":" + std::to_string(d.ChildCount) +
           ":" + std::to_string(d.OtherFiles.Naive);
    for (const LargeFile& f : d.Large)
      out += "|" + Text(f.Name) + std::to_string(f.Exclusive);
    out += "\n";
    return true;
  });
  return s ? out : "error: " + s.error().message();
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string root = base && *base ? base : "/tmp";
    std::string tmpl = root + "/bvx-reader-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/gen.bvx";
  }
  void TearDown() override { fs::remove_all(dir_); }

  SampleTree Write(std::uint32_t n, std::uint32_t seed = 1) {
    SampleTree t = MakeSampleTree(n, seed);
    auto s = WriteSampleIndex(path_, t);
    EXPECT_TRUE(s) << (s ? "" : s.error().message());
    return t;
  }
  std::string FileBytes() { return *files::ReadFile(path_); }
  // A new file each time: replacing or truncating a file makes ext4 flush
  // it, which would make the sweeps below crawl.
  void Overwrite(const std::string& b) {
    ::unlink(path_.c_str());
    int fd =
        ::open(path_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(files::WriteFd(fd, b.data(), b.size()));
    ::close(fd);
  }

  std::string dir_;
  std::string path_;
};

TEST_F(ReaderTest, RoundTripNodeForNode) {
  for (std::uint32_t n : {1u, 2u, 127u, 128u, 129u, 300u, 3000u}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    SampleTree t = Write(n, n);
    auto x = Index::Open(path_);
    ASSERT_TRUE(x) << x.error().message();
    EXPECT_EQ(x->Len(), n);
    EXPECT_TRUE(x->Verify());
    std::string raw = FileBytes();
    std::string header = raw.substr(0, 256);
    std::fill(header.begin() + 12, header.begin() + 16, '\0');
    EXPECT_EQ(x->ID(), crc32c::Value(header));

    std::uint32_t walked = 0;
    ASSERT_TRUE(x->Walk([&](NodeID id, const Dir& d) {
      EXPECT_EQ(id, walked++);
      ExpectSameDir(d, t.dirs[id], id);
      return true;
    }));
    EXPECT_EQ(walked, n);

    const std::vector<NodeID> parent = Parents(t);
    NodeID first_child = 1;
    BlockCache cache(*x);
    for (NodeID id = 0; id < n; ++id) {
      auto d = x->Node(id);
      ASSERT_TRUE(d) << d.error().message();
      ExpectSameDir(*d, t.dirs[id], id);
      auto cached = cache.Node(id);
      ASSERT_TRUE(cached) << cached.error().message();
      ExpectSameDir(**cached, t.dirs[id], id);
      EXPECT_EQ(cache.FirstChild(id), first_child);
      NodeID next = first_child;
      ASSERT_TRUE(cache.VisitChildren(id, [&](NodeID c, const Dir& e) {
        EXPECT_EQ(c, next++);
        ExpectSameDir(e, t.dirs[c], c);
        return true;
      }));
      EXPECT_EQ(next, first_child + t.dirs[id].ChildCount);
      auto p = x->Parent(id);
      if (id == 0) {
        EXPECT_FALSE(p);
      } else {
        ASSERT_TRUE(p) << id;
        EXPECT_EQ(*p, parent[id]);
      }
      auto kids = x->Children(id, 0, 1 << 30);
      ASSERT_TRUE(kids);
      ASSERT_EQ(kids->Listed.size(), t.dirs[id].ChildCount);
      for (std::uint32_t c = 0; c < kids->Listed.size(); ++c) {
        EXPECT_EQ(kids->Listed[c], first_child + c);
      }
      EXPECT_EQ(kids->Rest, Remainder{});
      first_child += t.dirs[id].ChildCount;
    }
    // Blocks decoded into the storage of dropped ones, the shorter last
    // block among them, read as blocks decoded afresh.
    BlockCache recycled(*x);
    for (NodeID id = n; id-- > 0;) {
      if (recycled.Kept() > 1) recycled.Clear();
      auto r = recycled.Node(id);
      ASSERT_TRUE(r) << r.error().message();
      ExpectSameDir(**r, t.dirs[id], id);
      EXPECT_EQ(recycled.FirstChild(id), *cache.FirstChild(id)) << id;
    }
    // Trimmed to the two blocks used last, whatever the order they were
    // first read in: those two stay, and the others read again as blocks
    // decoded afresh.
    const NodeID blocks = (n + kNodesPerBlock - 1) / kNodesPerBlock;
    if (blocks > 2) {
      BlockCache trimmed(*x);
      const NodeID middle = (blocks / 2) * kNodesPerBlock;
      const NodeID last_block = (blocks - 1) * kNodesPerBlock;
      for (const NodeID id :
           {middle, NodeID{0}, (blocks - 1) * kNodesPerBlock, middle + 1}) {
        ASSERT_TRUE(trimmed.Node(id));
      }
      ASSERT_TRUE(trimmed.Node((blocks - 1) * kNodesPerBlock));
      ASSERT_TRUE(trimmed.Node(middle));
      EXPECT_EQ(trimmed.Kept(), 3u);
      trimmed.Trim(2);
      EXPECT_EQ(trimmed.Kept(), 2u);
      // Still kept: reading them decodes nothing more.
      ASSERT_TRUE(trimmed.Node(middle + 2));
      ASSERT_TRUE(trimmed.Node((blocks - 1) * kNodesPerBlock + 1));
      EXPECT_EQ(trimmed.Kept(), 2u);
      for (NodeID id = 0; id < n; id += kNodesPerBlock / 2) {
        trimmed.Trim(2);
        auto r = trimmed.Node(id);
        ASSERT_TRUE(r) << r.error().message();
        ExpectSameDir(**r, t.dirs[id], id);
        EXPECT_EQ(trimmed.FirstChild(id), *cache.FirstChild(id)) << id;
      }
      EXPECT_LE(trimmed.Kept(), 3u);
      // A touched block counts as used last: it stays where it would have
      // gone first. Touching a block not kept, or beyond the index, keeps
      // nothing.
      BlockCache touched(*x);
      for (const NodeID id : {NodeID{0}, middle, last_block}) {
        ASSERT_TRUE(touched.Node(id));
      }
      touched.Touch(1);
      touched.Touch(n + kNodesPerBlock);
      touched.Trim(2);
      ASSERT_EQ(touched.Kept(), 2u);
      ASSERT_TRUE(touched.Node(2));
      ASSERT_TRUE(touched.Node(last_block + 1));
      EXPECT_EQ(touched.Kept(), 2u);  // both were kept
      ASSERT_TRUE(touched.Node(middle));
      EXPECT_EQ(touched.Kept(), 3u);  // the one left untouched went
    }
    // Ancestors and Resolve of the last node: the path down from the root.
    const NodeID last = n - 1;
    std::vector<NodeID> chain{last};
    while (chain.back() != 0) chain.push_back(parent[chain.back()]);
    std::ranges::reverse(chain);
    EXPECT_EQ(x->Ancestors(last), chain);
    std::vector<Bytes> path;
    for (std::size_t i = 1; i < chain.size(); ++i) {
      path.push_back(AsBytes(t.names[chain[i]]));
    }
    auto r = x->Resolve(path);
    ASSERT_TRUE(r);
    // Siblings may share a name; Resolve takes the first in the run.
    EXPECT_EQ(t.names[*r], t.names[last]);
    EXPECT_EQ(x->Ancestors(*r).size(), chain.size());
    // The path of every node: the index and a cache of its blocks find
    // the same node, whose name and depth are the path's (or both none,
    // where an ancestor's name came earlier in its run too).
    BlockCache paths(*x);
    for (NodeID id = 0; id < n; ++id) {
      std::vector<Bytes> down;
      const std::vector<NodeID> up = x->Ancestors(id);
      for (std::size_t i = 1; i < up.size(); ++i) {
        down.push_back(AsBytes(t.names[up[i]]));
      }
      auto found = x->Resolve(down);
      EXPECT_EQ(paths.Resolve(down), found) << id;
      if (!found) continue;
      EXPECT_EQ(t.names[*found], t.names[id]) << id;
      EXPECT_EQ(x->Ancestors(*found).size(), up.size()) << id;
    }
  }
}

// A block decoded into the records of another (a copy reuses one vector
// for every block it reads) must show nothing of them: no large files, no
// name, no sizes left over. The sample's blocks differ in all of these.
TEST_F(ReaderTest, DecodeBlockOverwritesEarlierRecords) {
  SampleTree t = Write(1000, 7);
  auto x = Index::Open(path_);
  ASSERT_TRUE(x) << x.error().message();
  const std::uint32_t blocks = (1000 + kNodesPerBlock - 1) / kNodesPerBlock;
  std::vector<Dir> records;
  for (std::uint32_t k = 0; k < 2 * blocks; ++k) {
    // Last block first (the short one), then back and forth.
    const std::uint32_t b = k % 2 ? k / 2 : blocks - 1 - k / 2;
    std::uint64_t first_child = 0;
    ASSERT_TRUE(x->DecodeBlock(b, records, first_child));
    const std::uint64_t first = std::uint64_t{b} * kNodesPerBlock;
    ASSERT_EQ(records.size(),
              std::min<std::uint64_t>(kNodesPerBlock, 1000 - first));
    for (std::size_t i = 0; i < records.size(); ++i) {
      ExpectSameDir(records[i], t.dirs[first + i],
                    static_cast<NodeID>(first + i));
    }
  }
}

// A cache that decodes ahead hands out the records it would have decoded
// itself: blocks asked for and decoded are taken, blocks asked for by an
// ask passed by are dropped and decoded again on demand, and a walk that
// asks as a rescan's copy does (depth first, the folder pushed last read
// first, the kept blocks trimmed) reads every record as the index holds it
// whatever the thread got to, up to the cache going while it decodes.
TEST_F(ReaderTest, BlockCacheDecodesAheadWhatItIsAsked) {
  constexpr auto kLimit = std::chrono::minutes(1);
  const SampleTree t = Write(1000, 3);
  auto x = Index::Open(path_);
  ASSERT_TRUE(x) << x.error().message();
  auto expectRecords = [&](BlockCache& cache, NodeID from, NodeID to) {
    for (NodeID id = from; id < to; ++id) {
      auto r = cache.Node(id);
      ASSERT_TRUE(r) << r.error().message();
      ExpectSameDir(**r, t.dirs[id], id);
    }
  };
  {
    BlockCache cache(*x);
    ASSERT_TRUE(cache.StartAhead());
    const NodeID b2 = 2 * kNodesPerBlock;
    const std::uint64_t taken = cache.Want(b2, 3 * kNodesPerBlock);
    ASSERT_NE(taken, 0u);
    for (const NodeID id : {b2, b2 + kNodesPerBlock, b2 + 2 * kNodesPerBlock}) {
      ASSERT_TRUE(cache.WaitAheadForTesting(id, kLimit)) << id;
    }
    cache.Reached(taken);
    expectRecords(cache, b2, b2 + 3 * kNodesPerBlock);
    EXPECT_EQ(cache.TakenAhead(), 3u);
    // Asked after the ask now reached: passed by, and dropped.
    const NodeID b6 = 6 * kNodesPerBlock;
    const std::uint64_t passed = cache.Want(b6, 1);
    ASSERT_GT(passed, taken);
    ASSERT_TRUE(cache.WaitAheadForTesting(b6, kLimit));
    cache.Reached(taken);
    expectRecords(cache, b6, b6 + kNodesPerBlock);
    EXPECT_EQ(cache.TakenAhead(), 3u);
    // An empty ask, or one beyond the index, asks nothing.
    EXPECT_EQ(cache.Want(b6, 0), 0u);
    EXPECT_EQ(cache.Want(x->Len(), 5), 0u);
  }
  const std::vector<NodeID> parent = Parents(t);
  for (const std::size_t keep : {std::size_t{1}, std::size_t{8}}) {
    SCOPED_TRACE("keep " + std::to_string(keep));
    BlockCache cache(*x);
    ASSERT_TRUE(cache.StartAhead());
    struct plan {
      NodeID id;
      std::uint64_t ticket;
    };
    auto ask = [&](NodeID id) {
      auto first = cache.FirstChild(id);
      EXPECT_TRUE(first);
      return plan{id, first ? cache.Want(*first, t.dirs[id].ChildCount) : 0};
    };
    std::vector<plan> stack{ask(0)};
    std::vector<bool> seen(x->Len());
    seen[0] = true;
    while (!stack.empty()) {
      const plan p = stack.back();
      stack.pop_back();
      cache.Reached(p.ticket);
      cache.Trim(keep);
      ASSERT_TRUE(cache.VisitChildren(p.id, [&](NodeID c, const Dir& d) {
        ExpectSameDir(d, t.dirs[c], c);
        EXPECT_EQ(parent[c], p.id);
        seen[c] = true;
        if (d.ChildCount > 0) stack.push_back(ask(c));
        return true;
      }));
    }
    EXPECT_EQ(std::ranges::count(seen, true), x->Len());
  }
  // A thread that cannot start leaves every block to the reader.
  threads::SetStartHook([](std::string_view what) {
    return what == "index blocks ahead" ? EAGAIN : 0;
  });
  BlockCache refused(*x);
  EXPECT_FALSE(refused.StartAhead());
  threads::SetStartHook(nullptr);
  EXPECT_EQ(refused.Want(0, 10), 0u);
  expectRecords(refused, 0, x->Len());
  EXPECT_EQ(refused.TakenAhead(), 0u);
}

TEST_F(ReaderTest, MetaStatsAndWumps) {
  Write(10);
  auto x = Index::Open(path_);
  ASSERT_TRUE(x);
  const Meta want = SampleMeta();
  auto m = x->Meta();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->VolumeUUID, want.VolumeUUID);
  EXPECT_EQ(m->Root, want.Root);
  EXPECT_EQ(m->Created, want.Created);
  EXPECT_EQ(m->LargeDivisor, want.LargeDivisor);
  EXPECT_EQ(m->FileCoveragePct, want.FileCoveragePct);
  EXPECT_EQ(m->LargeFileFloor, want.LargeFileFloor);
  EXPECT_EQ(m->Stats, want.Stats);
  EXPECT_EQ(AsText(x->Root()), want.Root);
  EXPECT_EQ(AsText(x->Stats()), want.Stats);
  EXPECT_TRUE(x->HeaderMeta().Root.empty());
  auto w = x->Wumps();
  ASSERT_TRUE(w) << w.error().message();
  ASSERT_EQ(w->size(), 1u);
  const WumpSummary& nm = w->at("node_modules");
  EXPECT_EQ(nm.Count, 2u);
  EXPECT_EQ(nm.Attributed, 8192u);
  EXPECT_EQ(nm.Naive, 9000u);
  EXPECT_EQ(nm.Exclusive, 4096u);
  EXPECT_EQ(nm.Top, (std::vector<NodeID>{3, 1}));

  // An empty document has no wumps and no error.
  Meta empty = SampleMeta();
  empty.Stats.clear();
  empty.Root.clear();
  ASSERT_TRUE(WriteSampleIndex(path_, MakeSampleTree(3, 3), empty));
  auto y = Index::Open(path_);
  ASSERT_TRUE(y) << y.error().message();
  auto none = y->Wumps();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(y->Root().empty());
}

// Parents that lie in the last block must be found: with a single block,
// and in a chain where every node's parent is the node before it.
TEST_F(ReaderTest, ParentsInTheLastBlock) {
  Write(50);  // one block
  auto x = Index::Open(path_);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->Ancestors(0), std::vector<NodeID>{0});
  for (NodeID id = 1; id < 50; ++id) {
    EXPECT_TRUE(x->Parent(id)) << id;
    EXPECT_FALSE(x->Ancestors(id).empty()) << id;
  }
  ASSERT_TRUE(x->Close());

  // A chain of 300: blocks 0, 1 and 2 (the last, ids 256 to 299).
  SampleTree chain;
  chain.names.assign(300, "c");
  chain.dirs.resize(300);
  for (NodeID i = 0; i < 300; ++i) {
    Dir& d = chain.dirs[i];
    d.Name = AsBytes(chain.names[i]);
    d.ChildCount = i + 1 < 300 ? 1 : 0;
    d.Sub = {300 - i, 0, 0, 299 - i};
    d.SubNaive = d.Sub.Alloc;
    d.SubExclusive = d.Sub.Alloc;
    d.DirectAlloc = 1;
    d.DirectExclusive = 1;
  }
  ASSERT_TRUE(WriteSampleIndex(path_, chain));
  auto y = Index::Open(path_);
  ASSERT_TRUE(y);
  ASSERT_TRUE(y->Verify());
  for (NodeID id = 1; id < 300; ++id) {
    auto p = y->Parent(id);
    ASSERT_TRUE(p) << id;
    EXPECT_EQ(*p, id - 1);
  }
  auto anc = y->Ancestors(299);
  ASSERT_EQ(anc.size(), 300u);
  for (NodeID i = 0; i < 300; ++i) EXPECT_EQ(anc[i], i);
  std::vector<Bytes> down(299, AsBytes(std::string_view("c")));
  EXPECT_EQ(y->Resolve(down), std::optional<NodeID>(299));
  BlockCache cache(*y);
  EXPECT_EQ(cache.Resolve(down), std::optional<NodeID>(299));
  down.push_back(AsBytes(std::string_view("c")));
  EXPECT_FALSE(y->Resolve(down));
  EXPECT_FALSE(cache.Resolve(down));
}

TEST_F(ReaderTest, ChildrenListsTheLargestAndSumsTheRest) {
  SampleTree t = Write(400, 9);
  auto x = Index::Open(path_);
  ASSERT_TRUE(x);
  NodeID wide = 0;
  for (NodeID i = 0; i < t.dirs.size(); ++i) {
    if (t.dirs[i].ChildCount > t.dirs[wide].ChildCount) wide = i;
  }
  const std::uint32_t cc = t.dirs[wide].ChildCount;
  ASSERT_GE(cc, 4u);
  std::vector<NodeID> kids;
  ASSERT_TRUE(x->VisitChildren(wide, [&](NodeID id, const Dir&) {
    kids.push_back(id);
    return true;
  }));
  ASSERT_EQ(kids.size(), cc);
  Remainder all;
  for (NodeID k : kids) {
    const Dir& d = t.dirs[k];
    all.Alloc += d.Sub.Alloc;
    all.Logical += d.Sub.Logical;
    all.Dirs += d.Sub.Dirs + 1;
    all.Files += d.Sub.Files;
    all.Naive += d.SubNaive;
    all.Exclusive += d.SubExclusive;
  }
  auto none = x->Children(wide, 0, 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Listed.empty());
  EXPECT_EQ(none->Rest, all);

  auto two = x->Children(wide, 0, 2);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->Listed, (std::vector<NodeID>{kids[0], kids[1]}));
  EXPECT_EQ(two->Rest.Alloc,
            all.Alloc - t.dirs[kids[0]].Sub.Alloc - t.dirs[kids[1]].Sub.Alloc);

  // A minimum above the second child's size lists only the first.
  auto big = x->Children(wide, t.dirs[kids[1]].Sub.Alloc + 1, 100);
  ASSERT_TRUE(big);
  if (t.dirs[kids[0]].Sub.Alloc > t.dirs[kids[1]].Sub.Alloc) {
    EXPECT_EQ(big->Listed, std::vector<NodeID>{kids[0]});
  }
  EXPECT_EQ(x->Children(wide, 0, -1).error().message(), "bvx: negative limit");

  // Stopping early.
  int seen = 0;
  ASSERT_TRUE(
      x->VisitChildren(wide, [&](NodeID, const Dir&) { return ++seen < 2; }));
  EXPECT_EQ(seen, 2);
}

TEST_F(ReaderTest, EdgeCasesOfNavigation) {
  SampleTree t = Write(200);
  auto x = Index::Open(path_);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->Node(200).error().message(), "bvx: node out of range");
  EXPECT_TRUE(x->Node(199));
  EXPECT_FALSE(x->Parent(0));
  EXPECT_FALSE(x->Parent(200));
  EXPECT_TRUE(x->Ancestors(200).empty());
  EXPECT_EQ(x->Resolve({}), std::optional<NodeID>(0));
  // A child's name with another case is not found.
  NodeID first = 1;
  std::string upper = t.names[first];
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  if (upper != t.names[first]) {
    std::vector<Bytes> comp{AsBytes(upper)};
    bool other = false;
    for (NodeID k = 1; k <= t.dirs[0].ChildCount; ++k)
      other |= t.names[k] == upper;
    if (!other) {
      EXPECT_FALSE(x->Resolve(comp));
    }
  }
  std::vector<Bytes> missing{AsBytes(std::string_view("no such folder"))};
  EXPECT_FALSE(x->Resolve(missing));
  BlockCache cache(*x);
  EXPECT_EQ(cache.Resolve({}), std::optional<NodeID>(0));
  EXPECT_FALSE(cache.Resolve(missing));
  EXPECT_GT(cache.Kept(), 0u);
  cache.Clear();
  EXPECT_EQ(cache.Kept(), 0u);

  // Record 128 starts block 1 with deltas taken from 0.
  auto d128 = x->Node(128);
  ASSERT_TRUE(d128);
  EXPECT_EQ(d128->FileID, t.dirs[128].FileID);

  ASSERT_TRUE(x->Close());
  EXPECT_TRUE(x->Close());
  EXPECT_EQ(x->Node(0).error().message(), "bvx: index closed");
  EXPECT_EQ(x->Walk([](NodeID, const Dir&) { return true; }).error().message(),
            "bvx: index closed");
  EXPECT_EQ(x->Children(0, 0, 1).error().message(), "bvx: index closed");
  EXPECT_EQ(x->Verify().error().message(), "bvx: index closed");
  EXPECT_EQ(x->Wumps().error().message(), "bvx: index closed");
  EXPECT_FALSE(x->Parent(1));
  EXPECT_FALSE(x->Resolve({}));
  EXPECT_FALSE(cache.Resolve({}));
  EXPECT_TRUE(x->Ancestors(0).empty());
}

TEST_F(ReaderTest, OpenRefusesWhatIsNotAnIndex) {
  Write(20);
  const std::string good = FileBytes();
  auto err = [&](const std::string& path) {
    auto x = Index::Open(path);
    return x ? std::string("opened") : x.error().message();
  };
  const std::string corrupt = "bvx: invalid or corrupt index";
  EXPECT_EQ(err(dir_), corrupt);  // a directory
  Overwrite(good.substr(0, 255));
  EXPECT_EQ(err(path_), corrupt);
  Overwrite(good + '\0');
  EXPECT_EQ(err(path_), corrupt);
  Overwrite(good.substr(0, good.size() - 1));
  EXPECT_EQ(err(path_), corrupt);
  auto missing = Index::Open(dir_ + "/none.bvx");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().sys_errno(), ENOENT);
}

// The section table and its padding, and the checksum messages.
TEST_F(ReaderTest, SectionChecks) {
  Write(20);
  const std::string good = FileBytes();
  auto section = [&](int i) {
    const auto* h = reinterpret_cast<const std::uint8_t*>(good.data());
    return std::pair{LoadU64(h + 64 + 24 * i), LoadU64(h + 72 + 24 * i)};
  };
  auto open_err = [&](const std::string& bytes) {
    Overwrite(bytes);
    auto x = Index::Open(path_);
    if (!x) return x.error().message();
    auto v = x->Verify();
    return v ? std::string("ok") : v.error().message();
  };
  for (int i : {0, 1, 2, 4}) {
    auto [off, len] = section(i);
    if (len == 0) continue;
    std::string bad = good;
    bad[off + len / 2] ^= 0x10;
    EXPECT_EQ(open_err(bad), "bvx: section " + std::to_string(i) + " checksum");
  }
  auto [off3, len3] = section(3);
  std::string bad = good;
  bad[off3 + len3 - 1] ^= 0x10;
  EXPECT_EQ(open_err(bad), "bvx: data checksum");
  // A non-zero padding byte before a section that needs padding.
  for (int i = 1; i < 5; ++i) {
    auto [prev_off, prev_len] = section(i - 1);
    if ((prev_off + prev_len) % 8 == 0) continue;
    std::string pad = good;
    pad[prev_off + prev_len] = 1;
    EXPECT_EQ(open_err(pad), "bvx: invalid or corrupt index") << i;
  }
}

// Open leaves the records to Verify; CheckRecords is the reports' check
// of their checksum alone, wherever in them a bit flipped.
TEST_F(ReaderTest, CheckRecordsCatchesAFlipAnywhereInThem) {
  Write(300, 7);
  const std::string good = FileBytes();
  const auto* h = reinterpret_cast<const std::uint8_t*>(good.data());
  const std::uint64_t off = LoadU64(h + 64 + 24 * 3);
  const std::uint64_t len = LoadU64(h + 72 + 24 * 3);
  auto x = Index::Open(path_);
  ASSERT_TRUE(x);
  EXPECT_TRUE(x->CheckRecords());
  EXPECT_TRUE(x->CheckRecords());
  int n = 0;
  for (std::uint64_t at : {off, off + len / 3, off + len - 1}) {
    std::string bad = good;
    bad[at] ^= 0x01;
    // Files of their own, all kept until the end, so none shares an inode.
    const std::string path = dir_ + "/flip" + std::to_string(n++) + ".bvx";
    ASSERT_TRUE(files::WriteAtomic(path, bad, 0600, false));
    auto y = Index::Open(path);
    ASSERT_TRUE(y) << y.error().message();
    auto checked = y->CheckRecords();
    ASSERT_FALSE(checked) << at - off;
    EXPECT_EQ(checked.error().message(), "bvx: data checksum");
    EXPECT_FALSE(y->CheckRecords());
  }
}

// Every single-byte change and every truncation of a multi-block index
// with large-file rows and a statistics document gives a clean error from
// Open or Verify. Queries run on every index that opens, before Verify,
// must not crash whatever the records hold.
TEST_F(ReaderTest, CorruptionSweep) {
  SampleTree t = Write(300, 7);
  const std::string good = FileBytes();
  std::string expected;
  {
    auto x = Index::Open(path_);
    ASSERT_TRUE(x);
    expected = Dump(*x);
  }
  std::size_t large = 0;
  for (const Dir& d : t.dirs) large += d.Large.size();
  ASSERT_GT(large, 10u);
  const std::set<std::string> known = {
      "bvx: invalid or corrupt index", "bvx: data checksum",
      "bvx: section 0 checksum",       "bvx: section 1 checksum",
      "bvx: section 2 checksum",       "bvx: section 4 checksum",
      "bvx: node out of range"};
  int opened = 0;
  for (std::size_t i = 0; i < good.size(); ++i) {
    {
      // One change per byte, of one, several or all of its bits.
      static constexpr unsigned char kFlips[] = {0x01, 0x80, 0xFF, 0x12};
      std::string bad = good;
      bad[i] = static_cast<char>(bad[i] ^ kFlips[i % 4]);
      Overwrite(bad);
      auto x = Index::Open(path_);
      if (!x) {
        ASSERT_TRUE(known.contains(x.error().message()))
            << i << ": " << x.error().message();
        continue;
      }
      ++opened;
      BlockCache cache(*x);
      for (NodeID id = 0; id < x->Len(); id += 97) {
        auto d = x->Node(id);
        if (!d) {
          ASSERT_TRUE(known.contains(d.error().message())) << i;
        }
        // The cache decodes whole blocks, and fails where Node fails.
        auto cached = cache.Node(id);
        ASSERT_EQ(cached.has_value(), d.has_value()) << i << " node " << id;
        if (d) {
          ExpectSameDir(**cached, *d, id);
        } else {
          EXPECT_EQ(cached.error().message(), d.error().message());
        }
        (void)x->Parent(id);
        (void)x->Children(id, 0, 3);
        // The next block is decoded into this one's storage, fault and all.
        cache.Clear();
      }
      (void)x->Ancestors(x->Len() / 8);
      std::vector<Bytes> path{AsBytes(t.names[1]), AsBytes(t.names[5])};
      (void)x->Resolve(path);
      std::uint64_t sum = 0;
      (void)x->Walk([&](NodeID, const Dir& d) {
        for (const LargeFile& f : d.Large) sum += f.Name.size();
        sum += d.Name.size();
        return true;
      });
      auto v = x->Verify();
      ASSERT_FALSE(v) << "flip at " << i << " went undetected"
                      << (Dump(*x) == expected ? " (same content)" : "");
      ASSERT_TRUE(known.contains(v.error().message())) << v.error().message();
    }
  }
  EXPECT_GT(opened, 0);  // flips in the records open and fail in Verify
  for (std::size_t n = 0; n < good.size(); ++n) {
    Overwrite(good.substr(0, n));
    auto x = Index::Open(path_);
    ASSERT_FALSE(x) << n;
    ASSERT_EQ(x.error().message(), "bvx: invalid or corrupt index") << n;
  }
}

// Verify checks large sections in slices on several threads; forced onto
// tiny slices it must give what one slice gives, for records changed
// behind a section checksum that was brought up to date, so that the
// decoding and tree checks (not the checksum) meet every change.
TEST_F(ReaderTest, SlicedVerifyAgreesWithOneSlice) {
  Write(500, 2);  // three of its blocks start inside a child run
  const std::string good = FileBytes();
  const auto* h = reinterpret_cast<const std::uint8_t*>(good.data());
  const std::uint64_t off = LoadU64(h + 64 + 24 * 3);
  const std::uint64_t len = LoadU64(h + 72 + 24 * 3);
  auto verify = [&](std::uint32_t slice_blocks) {
    auto x = Index::Open(path_);
    if (!x) return "open: " + x.error().message();
    SetVerifySliceBlocks(slice_blocks);
    auto v = x->Verify();
    SetVerifySliceBlocks(0);
    return v ? std::string("ok") : v.error().message();
  };
  // Every 41st byte, and the first bytes of every block (where one slice
  // meets the next, with one block per slice).
  std::map<std::uint64_t, std::uint8_t> at;  // offset, bits to flip
  for (std::uint64_t i = off; i < off + len; i += 41) {
    at[i] = i % 2 ? 0x01 : 0x40;
  }
  const std::uint64_t index = LoadU64(h + 64 + 24 * 2);
  for (std::uint64_t e = index; e < index + LoadU64(h + 72 + 24 * 2); e += 12) {
    for (std::uint64_t i = 0; i < 32; ++i) at[off + LoadU64(h + e) + i] = 0x7F;
  }
  int failed = 0;
  for (auto [i, flip] : at) {
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ flip);
    auto* b = reinterpret_cast<std::uint8_t*>(bad.data());
    StoreU32(b + 64 + 24 * 3 + 16, crc32c::Value(b + off, len));
    StoreU32(b + 12, 0);
    StoreU32(b + 12, crc32c::Value(b, 256));
    Overwrite(bad);
    const std::string one = verify(1'000'000);
    ASSERT_EQ(verify(1), one) << "change at " << i - off;
    if (one != "ok") ++failed;
  }
  EXPECT_GT(failed, 0);
  Overwrite(good);
  EXPECT_EQ(verify(1), "ok");
}

TEST_F(ReaderTest, TruncatedWhileMapped) {
  SampleTree t = Write(500);
  auto x = Index::Open(path_);
  ASSERT_TRUE(x);
  ASSERT_EQ(::truncate(path_.c_str(), 0), 0);
  const std::string prefix = "bvx: mapped file became inaccessible: SIGBUS";
  auto node = x->Node(300);
  ASSERT_FALSE(node);
  EXPECT_TRUE(node.error().message().starts_with(prefix))
      << node.error().message();
  auto walk = x->Walk([](NodeID, const Dir&) { return true; });
  ASSERT_FALSE(walk);
  EXPECT_TRUE(walk.error().message().starts_with(prefix));
  auto v = x->Verify();
  ASSERT_FALSE(v);
  EXPECT_TRUE(v.error().message().starts_with(prefix));
  EXPECT_FALSE(x->Parent(300));
  EXPECT_TRUE(x->Ancestors(300).empty());
  EXPECT_FALSE(x->Resolve(std::vector<Bytes>{AsBytes(t.names[1])}));
  EXPECT_FALSE(x->Meta());
  EXPECT_FALSE(x->Wumps());
  EXPECT_TRUE(x->Close());
}

TEST_F(ReaderTest, VerifyRunsOnceAcrossThreads) {
  Write(2000);
  auto x = Index::Open(path_);
  ASSERT_TRUE(x);
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      if (x->Verify()) ++ok;
      for (NodeID id = i; id < 2000; id += 97) {
        if (!x->Node(id) || x->Ancestors(id).empty()) return;
      }
      ++ok;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok.load(), 16);
}

TEST_F(ReaderTest, IncFlaggedReadsTheSidecar) {
  Write(5);
  auto x = Index::Open(path_);
  ASSERT_TRUE(x);
  auto none = x->IncFlagged(1);
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().Is(NoIncSidecar()));
  Inc inc;
  inc.Rows.resize(4);
  inc.Rows[1].Flags = 1;
  inc.Rows[3].Flags = 3;
  ASSERT_TRUE(WriteInc(path_, x->ID(), inc));
  auto f = x->IncFlagged(1);
  ASSERT_TRUE(f) << f.error().message();
  EXPECT_EQ(*f, (std::vector<std::uint32_t>{1, 3}));
  ASSERT_TRUE(WriteInc(path_, x->ID() + 1, inc));
  EXPECT_EQ(x->IncFlagged(1).error().message(),
            "bvi: belongs to another index");
}

}  // namespace
}  // namespace brevane::bvx
