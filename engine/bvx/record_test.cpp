/*
 * Checks the exact bytes EncodeRecord emits and the totals OtherFiles derives, on both its
 * accepting and its failing paths. Byte tests start from a small directory whose optional values
 * all equal their defaults, change what they need, and compare the output as hex text. One test
 * decodes with Cursor instead, because there the property of interest is that wrapped deltas
 * restore the original values. The expected strings pin the stored layout, so a change in field
 * order or mask bits shows up here.
 */
#include "bvx/record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace brevane::bvx {
namespace {

std::string RecordHex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The loop variable is unsigned because a plain char may be signed: a byte such as 0x80 would
  // then shift to a negative index into kDigits.
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// A leaf whose direct sizes equal its subtree totals and whose naive and
// exclusive sizes equal the allocated ones.
Dir PlainLeaf() {
  Dir d;
  d.FileID = 105;
  d.CrtimeSec = 998;
  // The order is Alloc, Logical, Files, Dirs. The direct values below repeat the first three,
  // which is the default for a leaf, so no mask bit gets set.
  d.Sub = {4096, 100, 1, 0};
  d.SubNaive = 4096;
  d.SubExclusive = 4096;
  d.DirectAlloc = 4096;
  d.DirectLogical = 100;
  d.DirectFiles = 1;
  d.DirectExclusive = 4096;
  return d;
}

TEST(EncodeRecord, LeafWithDefaultsIsElevenBytes) {
  // The buffer starts non-empty because EncodeRecord must assign its contents, not append to them.
  std::string buf = "stale bytes are replaced";
  // FileID 105 against 100 is +5, zigzag 0A; CrtimeSec 998 against 1000 is -2, zigzag 03; 4096
  // takes two varint bytes, 80 20. The last two zeros are the flags and the empty mask.
  EncodeRecord(buf, 3, 100, 1000, PlainLeaf());
  EXPECT_EQ(RecordHex(buf), "00 03 0A 03 80 20 64 01 00 00 00");
}

TEST(EncodeRecord, FlagForm) {
  // Flags up to 0x7F take one byte as they are. Larger ones take the escape byte 80 and then a
  // varint, so 0x80 itself becomes 80 80 01.
  struct Case {
    std::uint64_t flags;
    std::string stored;
  } cases[] = {
      {0x7F, "7F"},        {0x200, "80 80 04"}, {0x80, "80 80 01"},
      {0x400, "80 80 08"}, {0x0, "00"},
  };
  for (const Case& c : cases) {
    Dir d = PlainLeaf();
    d.Flags = c.flags;
    std::string buf;
    EncodeRecord(buf, 3, 100, 1000, d);
    // Flags follow child count, name id, two deltas and the four sub sizes.
    std::string flags = RecordHex(buf).substr(
        std::string("00 03 0A 03 80 20 64 01 00 ").size());
    // Comparing the prefix and then requiring exactly the mask byte after it also proves the flag
    // form has no extra bytes.
    EXPECT_EQ(flags.substr(0, c.stored.size()), c.stored) << c.flags;
    EXPECT_EQ(flags.substr(c.stored.size()), " 00") << c.flags;  // the mask
  }
}

TEST(EncodeRecord, EveryOptionalValueAndLargeRows) {
  Dir d;
  d.ChildCount = 2;
  d.FileID = 7;
  d.CrtimeSec = -1;
  d.Sub = {10000, 9000, 5, 2};
  d.SubNaive = 10100;        // bit 6: 100
  d.SubExclusive = 10000;    // bit 7: 100
  d.DirectAlloc = 5000;      // bit 0 (default 0 with children)
  d.OwnAlloc = 100;          // bit 1
  d.DirectLogical = 4000;    // bit 2
  d.DirectFiles = 3;         // bit 3
  d.ExclHere = 5;            // bit 4
  d.DirectExclusive = 4000;  // bit 5 (default 4900)
  d.Flags = kFlagIncomplete;
  const std::string big = "big";
  // The row stores differences: Naive - Alloc is 1200 - 1000 = 200 (C8 01) and Naive - Exclusive
  // is 1200 - 1100 = 100 (64).
  d.Large.push_back({AsBytes(big), 1000, 900, 1200, 1100, 0x90});
  // These totals agree with what OtherFiles would derive: 5000 - 100 - 1000 = 3900 allocated, 4000
  // - 900 = 3100 logical, 3 - 1 = 2 files and 4000 - 1100 = 2900 exclusive.
  d.OtherFiles = {3900, 3100, 2, 3902, 2900};  // bit 8: 2

  std::string buf;
  EncodeRecord(buf, 200, 10, 0, d);
  EXPECT_EQ(RecordHex(buf),
            "02 C8 01 05 01 90 4E A8 46 05 02 "     // counts, name, deltas, Sub
            "12 FF 03 "                             // flags 0x12, mask 0x1FF
            "88 27 64 A0 1F 03 05 A0 1F 64 64 02 "  // the nine values
            "01 03 62 69 67 E8 07 84 07 C8 01 64 80 90 01");  // one row
}

TEST(EncodeRecord, FileIdDeltasWrapAndRoundTrip) {
  struct Case {
    std::uint64_t prev, fid;
    std::int64_t prev_ct, ct;
  } cases[] = {
      {0, std::numeric_limits<std::uint64_t>::max(), 0, -1},
      {0x8000000000000000ULL, 1, std::numeric_limits<std::int64_t>::max(),
       std::numeric_limits<std::int64_t>::min()},
      {1, 0x8000000000000002ULL, std::numeric_limits<std::int64_t>::min(),
       std::numeric_limits<std::int64_t>::max()},
      {50, 40, 0, 0},
  };
  for (const Case& c : cases) {
    Dir d = PlainLeaf();
    d.FileID = c.fid;
    d.CrtimeSec = c.ct;
    std::string buf;
    EncodeRecord(buf, 0, c.prev, c.prev_ct, d);
    Cursor cur(AsBytes(buf));
    // The child count and name id come first and must be consumed before the two deltas can be
    // read.
    cur.Varint();
    cur.Varint();
    std::uint64_t fid_zz = cur.Varint();
    std::int64_t ct_delta = cur.Zigzag();
    ASSERT_TRUE(cur.ok());
    // The addition is unsigned so that it wraps the way the encoder's subtraction did: from 0 to
    // the largest id the delta is -1, and 0 + (-1) gives that id back.
    EXPECT_EQ(c.prev + static_cast<std::uint64_t>(ZigzagDecode(fid_zz)), c.fid);
    EXPECT_EQ(static_cast<std::int64_t>(static_cast<std::uint64_t>(c.prev_ct) +
                                        static_cast<std::uint64_t>(ct_delta)),
              c.ct);
    // Only a decrease that still fits a signed delta is negative, hence the bound. 50 to 40 is
    // -10, zigzag 19, which is odd.
    if (c.fid < c.prev && c.prev - c.fid < (1ULL << 62)) {
      EXPECT_EQ(fid_zz & 1, 1u) << "a decreasing FileID is odd";
    }
  }
}

TEST(OtherFiles, DerivesTheFilesWithoutRows) {
  Dir d;
  d.DirectAlloc = 10000;
  d.OwnAlloc = 1000;
  d.DirectLogical = 8000;
  d.DirectFiles = 4;
  d.DirectExclusive = 7000;
  const std::string a = "a", b = "b";
  d.Large.push_back({AsBytes(a), 3000, 2500, 3000, 2000, 0});
  d.Large.push_back({AsBytes(b), 1000, 500, 1500, 1000, 0});
  auto t = OtherFiles(77, d);
  ASSERT_TRUE(t.has_value()) << t.error().message();
  // Allocated is 10000 - 1000 - 3000 - 1000 = 5000, and Naive adds the stored 77 to that.
  // Exclusive is 7000 - 2000 - 1000 = 4000; OwnAlloc is not taken from it.
  EXPECT_EQ(*t, (FileTotals{5000, 5000, 2, 5077, 4000}));
}

TEST(OtherFiles, RejectsWhatCannotBe) {
  struct Case {
    const char* what;
    // Each function breaks one value of an otherwise consistent directory. Limits are passed by
    // one: OwnAlloc leaves 9000 allocated, so a row of 9001 fails. In the last case 6000 remain
    // and adding the maximum wraps to 5999, which is below 6000.
    void (*spoil)(Dir&);
    std::uint64_t bit8 = 0;
  } cases[] = {
      {"own above direct", [](Dir& d) { d.OwnAlloc = d.DirectAlloc + 1; }},
      {"rows above alloc", [](Dir& d) { d.Large[0].Alloc = 9001; }},
      {"rows above logical", [](Dir& d) { d.Large[0].Logical = 8001; }},
      {"row without a file", [](Dir& d) { d.DirectFiles = 0; }},
      {"rows above exclusive", [](Dir& d) { d.Large[0].Exclusive = 7001; }},
      {"naive overflows", [](Dir&) {},
       std::numeric_limits<std::uint64_t>::max()},
  };
  const std::string name = "f";
  for (const Case& c : cases) {
    Dir d;
    d.DirectAlloc = 10000;
    d.OwnAlloc = 1000;
    d.DirectLogical = 8000;
    d.DirectFiles = 1;
    d.DirectExclusive = 7000;
    d.Large.push_back({AsBytes(name), 3000, 2500, 3000, 2000, 0});
    c.spoil(d);
    auto t = OtherFiles(c.bit8, d);
    ASSERT_FALSE(t.has_value()) << c.what;
    EXPECT_EQ(t.error().message(), "bvx: invalid or corrupt index") << c.what;
  }
}

}  // namespace
}  // namespace brevane::bvx
