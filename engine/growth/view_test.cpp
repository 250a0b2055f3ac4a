// The view's lookups against a plain scan of the records, on summaries
// that reuse file ids heavily: several records per file id, per key, and
// file ids reused with another creation time all meet in the tables.
#include <random>
#include <string>
#include <vector>

#include "growth/compare.h"
#include "gtest/gtest.h"

namespace brevane::growth {
namespace {

constexpr std::uint32_t kNone = View::kNone;

std::uint32_t LastWith(const Summary& s, auto match) {
  std::uint32_t found = kNone;
  for (std::uint32_t p = 0; p < s.Records.size(); ++p) {
    if (match(s.Records[p])) found = p;
  }
  return found;
}

// Records whose parents come earlier: with reused file ids the links can
// still run in a circle, and such summaries are skipped.
Summary Reused(std::uint32_t n, std::uint64_t ids, std::mt19937_64& rng) {
  Summary s;
  s.Root = "/r/";
  for (std::uint32_t i = 0; i < n; ++i) {
    Record r;
    r.FileID = 1 + rng() % ids;
    r.CrtimeSec = static_cast<std::int64_t>(rng() % 3);
    r.Parent = i == 0 || rng() % 9 == 0 ? 0 : s.Records[rng() % i].FileID;
    if (rng() % 11 == 0) r.Parent = r.FileID;  // names itself
    r.Name = rng() % 13 == 0 ? "" : "d" + std::to_string(i);
    s.Records.push_back(std::move(r));
  }
  return s;
}

TEST(GrowthView, LookupsMatchAPlainScan) {
  std::mt19937_64 rng(7);
  int checked = 0;
  for (int round = 0; round < 300; ++round) {
    const std::uint32_t n = static_cast<std::uint32_t>(rng() % 60);
    const std::uint64_t ids = 1 + rng() % 40;
    Summary s = Reused(n, ids, rng);
    auto v = View::Make(s);
    if (!v) {
      EXPECT_TRUE(v.error().Is(ErrParentCycle()));
      continue;
    }
    ++checked;
    for (std::uint64_t id = 0; id <= ids + 1; ++id) {
      EXPECT_EQ(v->ByFileID(id),
                LastWith(s, [&](const Record& r) { return r.FileID == id; }));
      for (std::int64_t t = -1; t <= 3; ++t) {
        const Key k{id, t};
        EXPECT_EQ(v->ByKey(k),
                  LastWith(s, [&](const Record& r) { return r.key() == k; }))
            << "round " << round << " id " << id << " crtime " << t;
      }
    }
    EXPECT_EQ(v->Root(),
              LastWith(s, [](const Record& r) { return r.Parent == 0; }));

    // Children in record order, and paths asked in any order agree with
    // paths built from the top down.
    std::vector<std::string> paths(n);
    for (std::uint32_t p = 0; p < n; ++p) {
      std::vector<std::uint32_t> kids;
      for (std::uint32_t q = 0; q < n; ++q) {
        if (v->Parent(q) == p) kids.push_back(q);
      }
      auto got = v->ChildrenOf(p);
      EXPECT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), kids);
      std::vector<std::uint32_t> up;
      for (std::uint32_t q = p; q != kNone; q = v->Parent(q)) up.push_back(q);
      std::string path = s.Root;
      for (std::size_t i = up.size() - 1; i-- > 0;) {
        if (path.ends_with('/')) path.pop_back();
        path += "/" + s.Records[up[i]].Name;
      }
      paths[p] = path;
    }
    for (std::uint32_t p = n; p-- > 0;) {
      if (p % 3 == 0) {
        EXPECT_EQ(v->Path(p), paths[p]);
      }
    }
    for (std::uint32_t p = 0; p < n; ++p) EXPECT_EQ(v->Path(p), paths[p]);
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace brevane::growth
