/*
 * Checks the directory breakdown and the texts made from it. The RowsTest cases write one small
 * tree to an index file and run Rows over it with different counts and floors, so order, cut-off
 * and the sums in the rest row can be worked out by hand from the sizes in SetUp. The label and
 * JSON tests use rows built in memory by MakeRow, which lets them try kinds and flag mixes that no
 * tree has to produce. The last test covers the size and age texts at the points where the unit
 * changes.
 */
#include "report/rows.h"

#include <gtest/gtest.h>

#include "cli/json.h"
#include "report/json_node.h"
#include "report/test_tree.h"
#include "report/texts.h"

namespace brevane::report {
namespace {

using store::testing::TempDir;
using testing::OpenIndex;
using testing::TDir;
using testing::WriteTree;

// One directory with child directories, large files (one with the same
// name and size as a child), other files and its own blocks.
class RowsTest : public ::testing::Test {
 protected:
  // The sizes are chosen to collide: mid owns 4000 and its leaf 1000, so mid totals 5000 like
  // a.bin, and the folder twin matches the file twin at 700. WriteTree numbers nodes level by
  // level with larger siblings first, so list positions are not node ids: leaf is third in the
  // list but node 6. Tests take ids from built_.ids.
  void SetUp() override {
    built_ = WriteTree(
        tmp_.path(), "r.bvx", "/r",
        {{"/r",
          -1,
          4096,
          {{"huge.iso", 20000, 0x3}, {"a.bin", 5000, 0}, {"twin", 700, 0x100}},
          3000,
          4},
         {"big", 0, 10000},
         {"mid", 0, 4000},
         {"leaf", 2, 1000, {}, 0, 0, bvx::kFlagChanged},
         {"twin", 0, 700},
         {"small", 0, 100},
         {"tiny", 0, 50}});
    index_ = OpenIndex(built_.path);
  }

  // kind:name:alloc for each row, in order.
  std::vector<std::string> Shape(std::int64_t n, std::uint64_t min) {
    auto rows = Rows(*index_, 0, n, min);
    EXPECT_TRUE(rows) << rows.error().message();
    std::vector<std::string> out;
    if (!rows) return out;
    for (const Row& r : rows->Rows) {
      out.push_back(std::string(r.Kind) + ":" + r.Name + ":" +
                    std::to_string(r.Alloc));
    }
    return out;
  }

  TempDir tmp_;
  testing::Built built_;
  // Optional because the index can be opened only after SetUp has written the file. Declared last,
  // it is destroyed before tmp_ and the file in it.
  std::optional<bvx::Index> index_;
};

// The root totals 48646 bytes, and each cut has to keep that sum. With n = 3 the rows hold 20000 +
// 10000 + 5000, which leaves 13646 for rest. With a floor of 1000, rest gets both twins, small and
// tiny: 700 + 700 + 100 + 50 = 1550.
TEST_F(RowsTest, OrderAndCutOff) {
  using V = std::vector<std::string>;
  // Equal sizes: names by bytes; the same name: "dir" before "file".
  EXPECT_EQ(Shape(100, 0),
            (V{"file:huge.iso:20000", "dir:big:10000", "file:a.bin:5000",
               "dir:mid:5000", "self::4096", "other::3000", "dir:twin:700",
               "file:twin:700", "dir:small:100", "dir:tiny:50"}));
  // Files, other and self count against n like directories do.
  EXPECT_EQ(Shape(3, 0), (V{"file:huge.iso:20000", "dir:big:10000",
                            "file:a.bin:5000", "rest::13646"}));
  // A file below the floor joins the children below it in rest.
  EXPECT_EQ(Shape(100, 1000),
            (V{"file:huge.iso:20000", "dir:big:10000", "file:a.bin:5000",
               "dir:mid:5000", "self::4096", "other::3000", "rest::1550"}));
  // With no places to give, one rest row carries the whole directory, and a negative n acts like
  // 0.
  const V everything{"rest::" + std::to_string(index_->Node(0)->Sub.Alloc)};
  EXPECT_EQ(Shape(0, 0), everything);
  EXPECT_EQ(Shape(-5, 0), everything);
}

TEST_F(RowsTest, RowFigures) {
  auto rows = Rows(*index_, 0, 3, 0);
  ASSERT_TRUE(rows);
  const Row& file = rows->Rows[0];
  EXPECT_EQ(file.Node, bvx::kNoNode);
  EXPECT_EQ(file.Files, 1u);
  EXPECT_EQ(file.Flags, 0x3u);
  const Row& big = rows->Rows[1];
  EXPECT_EQ(big.Node, built_.ids[1]);
  EXPECT_EQ(big.Dirs, 1u);  // itself
  const Row& rest = rows->Rows[3];
  // Gathered: small, tiny (not listed), then mid, self, other, twin, twin.
  EXPECT_EQ(rest.Merged, 7);
  EXPECT_EQ(rest.Dirs, 5u);   // small, tiny, twin, mid and mid's leaf
  EXPECT_EQ(rest.Files, 5u);  // four other files and the twin file
  EXPECT_EQ(rest.Naive, rest.Alloc + 100);  // other files' naive excess
  // The twin file gathered here carries 0x100, so a zero shows that flags are not merged into
  // rest.
  EXPECT_EQ(rest.Flags, 0u);
  EXPECT_EQ(rows->Dir.ChildCount, 5u);

  auto all = Rows(*index_, 0, 0, 0);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->Rows[0].Merged, 10);  // 5 children, 3 files, other, self
  // Both counts match the root's own totals: each child adds itself to its subtree's folders, and
  // leaf comes in through mid, which makes 6.
  EXPECT_EQ(all->Rows[0].Dirs, index_->Node(0)->Sub.Dirs);
  EXPECT_EQ(all->Rows[0].Files, index_->Node(0)->Sub.Files);
}

TEST_F(RowsTest, EmptyDirectoryAndErrors) {
  auto leaf = Rows(*index_, built_.ids[3], 10, 0);
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->Rows.size(), 1u);  // its own blocks only
  EXPECT_EQ(leaf->Rows[0].Kind, kSelf);

  TempDir tmp;
  // A root with no blocks, files or children gathers nothing, so even n = 0 yields no rest row.
  auto bare = WriteTree(tmp.path(), "e.bvx", "/e", {{"/e"}});
  bvx::Index empty = OpenIndex(bare.path);
  auto none = Rows(empty, 0, 10, 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Rows.empty());
  auto none0 = Rows(empty, 0, 0, 0);
  ASSERT_TRUE(none0);
  EXPECT_TRUE(none0->Rows.empty());

  auto bad = Rows(*index_, 99, 10, 0);
  ASSERT_FALSE(bad);
  // The message is the index reader's own, which shows that Rows passes the error up unchanged.
  EXPECT_EQ(bad.error().message(), "bvx: node out of range");
}

Row MakeRow(RowKind kind, std::string name, std::uint64_t files,
            std::uint64_t flags, std::int64_t merged, std::uint64_t dirs = 0) {
  Row r;
  r.Kind = kind;
  r.Name = std::move(name);
  r.Files = files;
  r.Flags = flags;
  r.Merged = merged;
  r.Dirs = dirs;
  return r;
}

TEST(RowLabelTest, Labels) {
  struct Case {
    Row row;
    std::string want;
  } cases[] = {
      {MakeRow(kDir, "big", 0, 0, 0), "big/"},
      {MakeRow(kDir, "bad\xff", 0, 0, 0), "\"bad\\xff\"/"},
      {MakeRow(kFile, "huge.iso", 1, 0x3, 0), "huge.iso *"},
      {MakeRow(kFile, "x", 1, 0x100, 0), "x"},
      {MakeRow(kRest, "", 0, 0, 1), "smaller objects\u2026 (1 item)"},
      {MakeRow(kRest, "", 0, 0, 7), "smaller objects\u2026 (7 items)"},
      {MakeRow(kOther, "", 1, 0, 0), "other files (1 file)"},
      {MakeRow(kOther, "", 0, 0, 0), "other files (0 files)"},
      {MakeRow(kOther, "", 4, 0, 0), "other files (4 files)"},
      {MakeRow(kSelf, "", 0, 0, 0), "(this directory)"},
      {MakeRow("odd", "x", 0, 0, 0), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(rowLabel(c.row), c.want);
}

// A dir row's JSON leaves out the folder itself, which Row.Dirs includes: 2 becomes "dirs":1, and
// 1 drops the key. A rest row keeps its count as it is. The shared bit alone does not print
// "shared"; it appears when the clone or hard link bit is set too. A set flag bit without a name
// is left out of the list. The self case needs the j delimiter because its text holds a bracket
// followed by a quote, which would end a plain raw string.
TEST(RowJSONTest, KeysAndOmissions) {
  struct Case {
    Row row;
    std::string want;
  } cases[] = {
      {MakeRow(kDir, "mid", 0, 0x8 | 0x1 | 0x400 | 0x10, 0, 2),
       R"({"name":"mid","kind":"dir","alloc":0,"logical":0,"naive":0,)"
       R"("exclusive":0,"dirs":1,"flags":["inaccessible","changed",)"
       R"("excluded"]})"},
      {MakeRow(kDir, "leaf", 0, 0, 0, 1),
       R"({"name":"leaf","kind":"dir","alloc":0,"logical":0,"naive":0,)"
       R"("exclusive":0})"},
      {MakeRow(kFile, "c\xff", 1, 0x3, 0),
       R"({"name":{"b64":"Y/8="},"kind":"file","alloc":0,"logical":0,)"
       R"("naive":0,"exclusive":0,"files":1,"shared":true})"},
      {MakeRow(kFile, "l", 1, 0x5, 0),
       R"({"name":"l","kind":"file","alloc":0,"logical":0,"naive":0,)"
       R"("exclusive":0,"files":1,"shared":true})"},
      {MakeRow(kFile, "s", 1, 0x1, 0),
       R"({"name":"s","kind":"file","alloc":0,"logical":0,"naive":0,)"
       R"("exclusive":0,"files":1})"},
      {MakeRow(kRest, "", 3, 0, 4, 2),
       R"({"name":"smaller objects…","kind":"rest","alloc":0,"logical":0,)"
       R"("naive":0,"exclusive":0,"files":3,"dirs":2,"items":4})"},
      {MakeRow(kOther, "", 2, 0, 0),
       R"({"name":"other files","kind":"other","alloc":0,"logical":0,)"
       R"("naive":0,"exclusive":0,"files":2})"},
      {MakeRow(kSelf, "", 0, 0, 0),
       R"j({"name":"(this directory)","kind":"self","alloc":0,"logical":0,)j"
       R"j("naive":0,"exclusive":0})j"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::DumpJSON(ToJSON(rowJSON(c.row))), c.want);
  }
}

TEST(TextsTest, SizesAndAges) {
  // Human picks the unit before rounding, so one byte short of 1 MiB reads "1024.0 KiB".
  // HumanDecimal moves up when rounding reaches 1000, so 999,999 reads "1 MB"; it also drops a
  // zero decimal and rounds 1.25 up to 1.3.
  struct Size {
    std::uint64_t bytes;
    std::string human, decimal;
  } sizes[] = {
      {0, "0 B", "0 B"},
      {999, "999 B", "999 B"},
      {1000, "1000 B", "1 KB"},
      {1023, "1023 B", "1 KB"},
      {1024, "1.0 KiB", "1 KB"},
      {1500, "1.5 KiB", "1.5 KB"},
      {999'999, "976.6 KiB", "1 MB"},
      {1'048'575, "1024.0 KiB", "1 MB"},
      {1'250'000, "1.2 MiB", "1.3 MB"},
      {~0ull, "16.0 EiB", "18.4 EB"},
  };
  for (const Size& s : sizes) {
    EXPECT_EQ(Human(s.bytes), s.human) << s.bytes;
    EXPECT_EQ(HumanDecimal(s.bytes), s.decimal) << s.bytes;
  }
  // The approximate mark shows only on growth, as a lower bound, while the kinds deleted and
  // moved_out get the "about" sign whatever the flag says. INT64_MIN is there because its
  // magnitude, 8 EiB, does not fit in a signed 64-bit value.
  struct Signed {
    std::int64_t bytes;
    bool approximate;
    const char* kind;
    std::string plus, delta;
  } signed_sizes[] = {
      {0, false, "grew", "+0 B", "+0 B"},
      {1536, true, "grew", "+1.5 KiB", "\u2265 +1.5 KiB"},
      {-1536, true, "grew", "\u22121.5 KiB", "\u22121.5 KiB"},
      {-2048, false, "deleted", "\u22122.0 KiB", "\u2248 \u22122.0 KiB"},
      {0, false, "moved_out", "+0 B", "\u2248 0 B"},
      {INT64_MIN, false, "grew", "\u22128.0 EiB", "\u22128.0 EiB"},
  };
  for (const Signed& s : signed_sizes) {
    EXPECT_EQ(plusH(s.bytes), s.plus) << s.bytes;
    EXPECT_EQ(deltaH(s.bytes, s.approximate, s.kind), s.delta) << s.bytes;
  }
  // Minutes are cut, not rounded: 3599 s is still 59 min. Days begin where the hours would round
  // to 48.0, so 47.95 h already reads "2.0 days".
  struct Age {
    std::int64_t seconds;
    std::string want;
  } ages[] = {
      {0, "0 min"},
      {59, "0 min"},
      {3599, "59 min"},
      {3600, "1.0 h"},
      {36 * 3600, "36.0 h"},
      {static_cast<std::int64_t>(47.9 * 3600), "47.9 h"},
      {static_cast<std::int64_t>(47.95 * 3600), "2.0 days"},
      {72 * 3600, "3.0 days"},
  };
  for (const Age& a : ages) EXPECT_EQ(briefAge(a.seconds), a.want);
}

}  // namespace
}  // namespace brevane::report
