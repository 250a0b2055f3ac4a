/*
 * Checks the index writer through the files it publishes, the errors it returns and the files it
 * leaves in a folder. Most tests build Dir values over names they own, add them in breadth-first
 * order, close the writer and read the target back. The bytes are then compared with a
 * hand-written file, taken apart by the decoder here, or read through Index. Dir holds views of
 * its names, so the strings behind them must stay in place until the last Add. Several tests write
 * one tree under different memory budgets or name keys and expect identical files.
 */
#include "bvx/writer.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bvx/reader.h"
#include "bvx/record.h"
#include "bvx/sample_index.h"
#include "crc32c/crc32c.h"
#include "files/temp_file.h"

namespace brevane::bvx {
namespace {

// "02 0A ..." to bytes.
std::string Unhex(std::string_view hex) {
  std::string out;
  int hi = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else {
      // Anything that is not a hex digit is skipped, so the expected bytes can be grouped with
      // spaces.
      continue;
    }
    // hi is -1 while no first digit is waiting. For "0A" the first pass stores 0 and the second
    // appends 0 << 4 | 10 = 10.
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<char>(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
}

// A fresh folder per test, so List shows just what the writer put there. Declare it before the
// writer: locals are destroyed in reverse order, and the writer should drop its scratch files
// before the folder goes.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl =
        std::string(base && *base ? base : "/tmp") + "/bvx-writer-test-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs the writable buffer of
    // tmpl.
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string Join(std::string_view name) const {
    return path_ + "/" + std::string(name);
  }
  std::vector<std::string> List() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      names.push_back(e.path().filename().string());
    }
    // The iterator gives entries in no fixed order. Names starting with a dot are listed too, so
    // scratch files that were left behind show up.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// One directory as the tests build it: a leaf or a parent whose direct
// sizes all sit in its own entry.
struct Spec {
  std::string name;
  std::uint32_t children = 0;
  std::uint64_t alloc = 4096;
  std::uint64_t file_id = 0;
  std::int64_t crtime = 0;
};

// The result's Name views s.name. With a temporary Spec that view ends with the full expression,
// so callers that keep the Dir point Name at a string of their own afterwards.
Dir MakeDir(const Spec& s) {
  Dir d;
  d.Name = AsBytes(s.name);
  d.ChildCount = s.children;
  d.FileID = s.file_id;
  d.CrtimeSec = s.crtime;
  // A leaf counts as one file with half its allocated size as logical size. A parent gets no
  // files, and its children as its directory count.
  d.Sub = {s.alloc, s.alloc / 2, s.children == 0 ? 1u : 0u, s.children};
  d.SubNaive = s.alloc;
  d.SubExclusive = s.alloc;
  // A leaf's direct values equal its subtree's, which the record encodes as defaults: such a leaf
  // has mask 0. A parent's direct values stay 0.
  if (s.children == 0) {
    d.DirectAlloc = s.alloc;
    d.DirectLogical = s.alloc / 2;
    d.DirectFiles = 1;
    d.DirectExclusive = s.alloc;
  }
  return d;
}

// What a decoded record holds, with owned names.
struct Decoded {
  std::uint64_t children = 0;
  std::string name;
  std::uint64_t file_id = 0;
  std::int64_t crtime = 0;
  Totals sub;
  std::uint64_t flags = 0;
  std::uint64_t mask = 0;
  // One slot per mask bit. A slot whose bit is clear stays 0 here, whatever default the record
  // implies for it.
  std::uint64_t values[9] = {};
  std::vector<std::string> large;
};

// A deliberately plain decoder of a whole file, so the writer is checked
// against the layout and not against itself.
struct File {
  std::uint32_t count = 0;
  std::vector<std::string> dict;
  // Per block: the offset of its first record in section 3, then the sum of the child counts
  // before it.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> blocks;
  std::vector<Decoded> records;
  std::string root, stats;
};

::testing::AssertionResult Decode(const std::string& file, File& out) {
  // Decode stops at the first deviation and names it, so a failing test tells which part of the
  // layout is off. What was read up to then stays in out.
  auto fail = [](std::string what) {
    return ::testing::AssertionFailure() << what;
  };
  if (file.size() < 256) return fail("short file");
  auto* h = reinterpret_cast<const std::uint8_t*>(file.data());
  std::string header = file.substr(0, 256);
  // The CRC is computed with its own four bytes as zero. They are cleared in a copy, since the
  // stored value is still needed for the comparison.
  std::memset(header.data() + 12, 0, 4);
  if (crc32c::Value(header) != LoadU32(h + 12)) return fail("header crc");
  out.count = LoadU32(h + 40);
  std::string sec[5];
  std::uint64_t end = 256;
  for (int i = 0; i < 5; ++i) {
    std::uint64_t off = LoadU64(h + 64 + 24 * i);
    std::uint64_t len = LoadU64(h + 64 + 24 * i + 8);
    // Rounds up to the next multiple of 8: a section ending at 265 puts the next one at 272.
    // Requiring equality also rules out larger gaps and overlaps.
    if (off != ((end + 7) & ~7ULL)) return fail("section offset");
    if (off + len > file.size()) return fail("section length");
    for (std::uint64_t p = end; p < off; ++p) {
      if (file[p] != 0) return fail("padding");
    }
    sec[i] = file.substr(off, len);
    if (crc32c::Value(sec[i]) != LoadU32(h + 64 + 24 * i + 16)) {
      return fail("section crc " + std::to_string(i));
    }
    end = off + len;
  }
  if (end != file.size()) return fail("trailing bytes");
  out.root = sec[0];
  out.stats = sec[4];
  auto* d = reinterpret_cast<const std::uint8_t*>(sec[1].data());
  std::uint32_t dcount = LoadU32(d);
  // The names start after the count and D + 1 offsets: for D = 3 that is 4 + 4 * 4 = 20.
  std::size_t area = 4 + 4 * (std::size_t{dcount} + 1);
  for (std::uint32_t i = 0; i < dcount; ++i) {
    // A name ends where the next one begins. The extra last offset, the size of the area, closes
    // the last name.
    std::uint32_t a = LoadU32(d + 4 + 4 * i), b = LoadU32(d + 8 + 4 * i);
    out.dict.push_back(sec[1].substr(area + a, b - a));
  }
  auto* b = reinterpret_cast<const std::uint8_t*>(sec[2].data());
  for (std::size_t i = 0; i + 12 <= sec[2].size(); i += 12) {
    out.blocks.emplace_back(LoadU64(b + i), LoadU32(b + i + 8));
  }
  Cursor c(AsBytes(sec[3]));
  std::uint64_t prev_fid = 0;
  std::int64_t prev_ct = 0;
  for (std::uint32_t i = 0; i < out.count; ++i) {
    if (i % 128 == 0) {
      // Size minus remaining is the number of bytes read so far, so this ties the block index to
      // where the records really fall.
      if (out.blocks[i / 128].first != sec[3].size() - c.remaining()) {
        return fail("block offset");
      }
      // Both deltas start again from 0 at a block, which lets a reader begin there without the
      // records before it.
      prev_fid = 0;
      prev_ct = 0;
    }
    Decoded r;
    r.children = c.Varint();
    std::uint64_t id = c.Varint();
    if (id >= out.dict.size()) return fail("name id");
    r.name = out.dict[id];
    // The signed delta is added modulo 2^64, so a FileID may also fall: 100 followed by -10 gives
    // 90.
    r.file_id = prev_fid += static_cast<std::uint64_t>(c.Zigzag());
    // The sum goes through unsigned because signed overflow is undefined, while unsigned
    // arithmetic wraps.
    r.crtime = prev_ct =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(prev_ct) +
                                  static_cast<std::uint64_t>(c.Zigzag()));
    // The order inside braces is guaranteed left to right, so the four reads follow the order of
    // the bytes. As arguments of a function call they would have no fixed order.
    r.sub = {c.Varint(), c.Varint(), c.Varint(), c.Varint()};
    r.flags = c.Flags();
    r.mask = c.Varint();
    for (int bit = 0; bit < 9; ++bit) {
      // Values are stored for set bits alone, lowest bit first. Mask 0xD3 has bits 0, 1, 4, 6 and
      // 7, so five values follow.
      if (r.mask & (1u << bit)) r.values[bit] = c.Varint();
    }
    if (r.flags & kFlagHasLarge) {
      std::uint64_t n = c.Varint();
      // Testing ok() here keeps a damaged count from running the loop on after the bytes have
      // ended.
      for (std::uint64_t k = 0; k < n && c.ok(); ++k) {
        r.large.emplace_back(AsText(c.Take(c.Varint())));
        // A row's four sizes and its flags are read just to move the cursor on; the tests that use
        // this decoder compare the row names.
        for (int v = 0; v < 4; ++v) c.Varint();
        c.Flags();
      }
    }
    // One check after the whole record covers the reads above it.
    if (!c.ok()) return fail("record " + std::to_string(i));
    out.records.push_back(std::move(r));
  }
  if (c.remaining() != 0) return fail("bytes after the records");
  return ::testing::AssertionSuccess();
}

Result<std::string> WriteTree(const std::string& path, const Meta& meta,
                              const std::vector<Dir>& dirs) {
  // If an Add fails, the function returns without Close and the writer's destructor aborts, so no
  // target is published.
  auto w = Writer::Create(path, meta);
  if (!w) return std::unexpected(w.error());
  for (const Dir& d : dirs) {
    if (auto st = w->Add(d); !st) return std::unexpected(st.error());
  }
  if (auto st = w->Close(); !st) return std::unexpected(st.error());
  return files::ReadFile(path);
}

// Four directories: top -> {a -> {b}, b}. The name "b" is used twice and
// so comes first in the dictionary although "top" was seen first.
TEST(Writer, GoldenFile) {
  // The expected file is written out by hand, so a change to the layout, an encoding or the
  // dictionary order shows up as a byte difference even if writer and reader change together.
  TempDir dir;
  Meta meta;
  for (int i = 0; i < 16; ++i)
    meta.VolumeUUID[i] = static_cast<std::uint8_t>(i);
  meta.Root = "/Users/me";
  meta.Created = 1700000000123456789;
  meta.LargeFileFloor = 1 << 20;
  // SetStats below replaces this text; the expected section 4 holds just the later document.
  meta.Stats = "replaced";
  // Named strings, because the Dirs below keep views of them until they are added.
  const std::string top = "top", a = "a", b = "b", big = "big.bin";

  Dir root;
  root.Name = AsBytes(top);
  root.ChildCount = 2;
  root.FileID = 100;
  root.CrtimeSec = 1000;
  root.Sub = {16384, 10000, 3, 3};
  root.SubNaive = 16384;
  root.SubExclusive = 16384;
  root.DirectAlloc = 4096;
  root.OwnAlloc = 4096;

  Dir da;
  da.Name = AsBytes(a);
  da.ChildCount = 1;
  da.FileID = 90;
  da.CrtimeSec = 1000;
  da.Sub = {8192, 5000, 2, 1};
  da.SubNaive = 12288;
  da.SubExclusive = 8192;
  da.DirectAlloc = 4096;
  da.OwnAlloc = 4096;
  da.ExclHere = 100;
  da.Flags = kFlagChanged;

  Dir db;
  db.Name = AsBytes(b);
  db.FileID = 95;
  db.CrtimeSec = 990;
  db.Sub = {4096, 3000, 1, 0};
  db.SubNaive = 8192;
  db.SubExclusive = 2048;
  db.DirectAlloc = 4096;
  db.DirectLogical = 3000;
  db.DirectFiles = 1;
  db.DirectExclusive = 2048;
  db.Flags = kFlagLargeIncomplete;
  // Naive and exclusive are stored as differences from naive: 8192 - 4096 = 4096 (80 20) and 8192
  // - 2048 = 6144 (80 30). Flags 0x81 no longer fit the one-byte form and become 80 81 01.
  db.Large.push_back({AsBytes(big), 4096, 3000, 8192, 2048, 0x81});

  Dir dab = MakeDir({.name = "b", .alloc = 4096, .file_id = 200});
  // MakeDir's Name viewed the temporary Spec, which is gone by now.
  dab.Name = AsBytes(b);
  dab.Sub = {4096, 100, 1, 0};
  // Has to follow the logical size set in Sub, so that the record still needs no extra values and
  // its mask stays 0.
  dab.DirectLogical = 100;

  const std::string path = dir.Join("scan.bvx");
  auto w = Writer::Create(path, meta);
  ASSERT_TRUE(w.has_value()) << w.error().message();
  // Breadth-first: both children of top come before the child of a. The run under top is in order
  // because a has 8192 bytes and b 4096.
  for (const Dir* d : {&root, &da, &db, &dab}) {
    auto st = w->Add(*d);
    ASSERT_TRUE(st.has_value()) << st.error().message();
  }
  w->SetStats(R"({"k":1})");
  ASSERT_TRUE(w->Close().has_value());
  auto got = files::ReadFile(path);
  ASSERT_TRUE(got.has_value());

  const std::string sec0 = "/Users/me";
  // Three names with offsets 0, 1, 4 and 5. "b" is used twice and leads; "top" and "a" are used
  // once each and keep the order of first use.
  const std::string sec1 =
      Unhex("03 00 00 00  00 00 00 00  01 00 00 00  04 00 00 00  05 00 00 00") +
      "btopa";
  // Four records fit one block, whose entry is offset 0 and child sum 0.
  const std::string sec2 = Unhex("00 00 00 00 00 00 00 00  00 00 00 00");
  // Integers are varints, and signed deltas are zigzag-coded first: +100 becomes 200 (C8 01), and
  // -10 becomes 19 (13). In the last record Crtime goes from 990 to 0, so -990 becomes 1979 (BB
  // 0F).
  const std::string sec3 = Unhex(
      // top: 2 children, name 1, FileID +100, Crtime +1000, Sub, mask 3
      "02 01 C8 01 D0 0F 80 80 01 90 4E 03 03 00 03 80 20 80 20"
      // a: FileID -10, Crtime 0, flags 8, mask 0xD3
      "01 02 13 00 80 40 88 27 02 01 08 D3 01 80 20 80 20 64 80 20 80 20"
      // b: flags 0x210, mask 0xE0, one large row
      "00 00 0A 13 80 20 B8 17 01 00 80 90 04 E0 01 80 10 80 20 80 30"
      "01 07 62 69 67 2E 62 69 6E 80 20 B8 17 80 20 80 30 80 81 01"
      // a/b: the defaults only
      "00 00 D2 01 BB 0F 80 20 64 01 00 00 00");
  const std::string sec4 = R"({"k":1})";
  // Guards the hand-typed hex: the offset 416 of section 4 below relies on section 3 ending at 320
  // + 95 = 415.
  ASSERT_EQ(sec3.size(), 95u);

  // The first 64 bytes, up to the section descriptors. 5A and E8 03 00 00 are the defaults 90 and
  // 1000, which this Meta leaves unset.
  std::string want = Unhex(
      "42 56 58 31  01 00  00 01  00 00 00 00  00 00 00 00"  // CRC later
      "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"
      "15 CD 85 3D FE 9C 97 17"  // 1700000000123456789
      "04 00 00 00  80 00  5A  01  E8 03 00 00"
      "00 00 10 00 00 00 00 00  00 00 00 00");
  // Each offset is the end of the section before, rounded up to 8: 256 + 9 = 265 gives 272, 272 +
  // 25 = 297 gives 304, 304 + 12 = 316 gives 320, and 320 + 95 = 415 gives 416.
  struct {
    std::uint64_t off;
    const std::string& bytes;
  } layout[] = {
      {256, sec0}, {272, sec1}, {304, sec2}, {320, sec3}, {416, sec4}};
  for (const auto& s : layout) {
    PutU64(want, s.off);
    PutU64(want, s.bytes.size());
    PutU32(want, crc32c::Value(s.bytes));
    PutU32(want, 0);
  }
  // The CRC is taken over exactly 256 bytes with its own field still zero, so it has to be stored
  // after the descriptors and before the sections are appended.
  want.resize(256, '\0');
  StoreU32(reinterpret_cast<std::uint8_t*>(want.data()) + 12,
           crc32c::Value(want));
  for (const auto& s : layout) {
    want.resize(s.off, '\0');
    want += s.bytes;
  }
  ASSERT_EQ(want.size(), 423u);
  EXPECT_EQ(*got, want);
  // The scratch files and the temporary name are gone once Close has published.
  EXPECT_EQ(dir.List(), std::vector<std::string>{"scan.bvx"});
}

// The smallest valid index: one node, one name and one block. The temporary Spec behind the Name
// lives until the WriteTree call has ended, so no named string is needed here.
TEST(Writer, OneDirectory) {
  TempDir dir;
  Meta meta;
  meta.Root = "";  // sections may be empty; the next one is still aligned
  auto got = WriteTree(dir.Join("one.bvx"), meta,
                       {MakeDir({.name = "solo", .file_id = 9})});
  ASSERT_TRUE(got.has_value()) << got.error().message();
  File f;
  ASSERT_TRUE(Decode(*got, f));
  EXPECT_EQ(f.count, 1u);
  EXPECT_EQ(f.dict, std::vector<std::string>{"solo"});
  ASSERT_EQ(f.blocks.size(), 1u);
  EXPECT_EQ(f.blocks[0], (std::pair<std::uint64_t, std::uint32_t>{0, 0}));
  EXPECT_EQ(f.records[0].children, 0u);
  EXPECT_EQ(f.records[0].file_id, 9u);
  EXPECT_EQ(f.root, "");
  EXPECT_EQ(f.stats, "");
  auto* h = reinterpret_cast<const std::uint8_t*>(got->data());
  EXPECT_EQ(LoadU64(h + 64), 256u);
  // Section 1's descriptor is at 64 + 24 = 88. An empty section takes no room, and 256 is already
  // a multiple of 8.
  EXPECT_EQ(LoadU64(h + 88), 256u);   // section 1 after an empty section 0
  EXPECT_EQ(h[46], 90);               // default coverage
  EXPECT_EQ(LoadU32(h + 48), 1000u);  // default divisor
}

// A root with 299 leaf children: records 128 and 256 open blocks 1 and 2,
// and take their deltas against 0.
TEST(Writer, BlocksRestartDeltas) {
  TempDir dir;
  // Sized up front, because the Dirs view these strings and a growing vector would move them.
  std::vector<std::string> names(300);
  std::vector<Dir> dirs;
  names[0] = "root";
  dirs.push_back(MakeDir({.name = names[0],
                          .children = 299,
                          .alloc = 1u << 30,
                          .file_id = 1000,
                          .crtime = 50}));
  dirs.back().Name = AsBytes(names[0]);
  for (int i = 1; i < 300; ++i) {
    names[i] = "d" + std::to_string(1000 + i);
    // Sizes fall from 399 * 4096 to 101 * 4096, which keeps the child run in the order the writer
    // demands.
    dirs.push_back(MakeDir({.alloc = 4096ULL * (400 - i),
                            .file_id = 1000ULL + i,
                            .crtime = 1600000000 + i}));
    dirs.back().Name = AsBytes(names[i]);
  }
  auto got = WriteTree(dir.Join("x.bvx"), Meta{}, dirs);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  File f;
  ASSERT_TRUE(Decode(*got, f));
  ASSERT_EQ(f.blocks.size(), 3u);
  EXPECT_EQ(f.blocks[1].second, 299u);  // the root's children come before
  EXPECT_EQ(f.blocks[2].second, 299u);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(f.records[i].file_id, 1000u + i);
    EXPECT_EQ(f.records[i].name, names[i]);
  }
  // The first record of a block stores its FileID itself (zigzag 2x).
  std::string sec3 = got->substr(
      LoadU64(reinterpret_cast<const std::uint8_t*>(got->data()) + 64 + 72));
  // Decode has undone the deltas already, so the raw bytes are read again at each block start. The
  // first two varints, child count and name id, are skipped.
  for (int blk : {1, 2}) {
    Cursor c(AsBytes(sec3).subspan(f.blocks[blk].first));
    c.Varint();
    c.Varint();
    // In block 1 the first record is node 128 with FileID 1128. Stored against 0 it reads 2256;
    // stored against node 127 it would read 2.
    EXPECT_EQ(c.Varint(), 2 * (1000u + 128 * blk));
    EXPECT_EQ(c.Zigzag(), 1600000000 + 128 * blk);
  }
}

// The counts are "often" 1000, "twice" 2 and the other three 1. Among those three "r" leads, since
// the root is added first.
TEST(Writer, DictionaryByFrequencyThenFirstUse) {
  TempDir dir;
  // root -> 1004 leaves: "once1", "twice", "once2", then "often" x1000,
  // then "twice" again; equal sizes, so the names must ascend.
  std::vector<std::string> names = {"r",     "often", "once1",
                                    "once2", "twice", "twice"};
  std::vector<Dir> dirs;
  dirs.push_back(MakeDir({.children = 1004, .alloc = 1 << 30}));
  dirs.back().Name = AsBytes(names[0]);
  auto leaf = [&](const std::string& n, std::uint64_t alloc) {
    // The Name is pointed at an element of names, which no longer changes, and not at the
    // short-lived Spec.
    dirs.push_back(MakeDir({.alloc = alloc}));
    dirs.back().Name = AsBytes(n);
  };
  leaf(names[2], 1 << 20);
  leaf(names[4], 1 << 20);
  leaf(names[3], 1 << 19);
  for (int i = 0; i < 1000; ++i) leaf(names[1], 4096);
  leaf(names[5], 4096);
  auto got = WriteTree(dir.Join("d.bvx"), Meta{}, dirs);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  File f;
  ASSERT_TRUE(Decode(*got, f));
  EXPECT_EQ(f.dict, (std::vector<std::string>{"often", "twice", "r", "once1",
                                              "once2"}));
  EXPECT_EQ(f.records[0].name, "r");
  EXPECT_EQ(f.records[2].name, "twice");
  EXPECT_EQ(f.records[500].name, "often");
  EXPECT_EQ(f.records[1004].name, "twice");
}

// Names beyond the memory budget are read back from the name scratch file;
// the file is the same either way.
TEST(Writer, NamesOutsideTheBudget) {
  TempDir dir;
  std::vector<std::string> names;
  // 70 different names, each used two or three times, so names are looked up again as well as
  // added.
  for (int i = 0; i < 200; ++i)
    names.push_back("name-" + std::to_string(i % 70));
  names.push_back(std::string(200000, 'x'));  // longer than the name buffer
  std::vector<Dir> dirs;
  dirs.push_back(MakeDir({.children = 200, .alloc = 1 << 30}));
  // The long name belongs to the root and is thus the first one stored. Views are taken from here
  // on, after the last push_back into names.
  dirs.back().Name = AsBytes(names.back());
  for (int i = 0; i < 200; ++i) {
    // Sizes fall by one per leaf, so the names may come in any order.
    dirs.push_back(MakeDir({.alloc = 1000000ULL - i}));
    dirs.back().Name = AsBytes(names[i]);
  }
  std::string files[2];
  // This picks the run and its slot in files. Run 0 keeps no name bytes in memory; run 1 has the
  // normal 64 MiB.
  for (int budget : {0, 1}) {
    Meta meta;
    // The creation time is part of the header, so both runs need the same one for the files to
    // match.
    meta.Created = 1;
    auto w = Writer::Create(dir.Join("n.bvx"), meta);
    ASSERT_TRUE(w.has_value());
    w->SetDictBudgetForTesting(budget == 0 ? 0 : 64 << 20);
    for (const Dir& d : dirs) ASSERT_TRUE(w->Add(d).has_value());
    ASSERT_TRUE(w->Close().has_value());
    files[budget] = *files::ReadFile(dir.Join("n.bvx"));
  }
  EXPECT_EQ(files[0], files[1]);
  File f;
  ASSERT_TRUE(Decode(files[0], f));
  // 70 short names and the long one.
  EXPECT_EQ(f.dict.size(), 71u);
  EXPECT_EQ(f.records[0].name.size(), 200000u);
  for (int k = 1; k <= 200; ++k) EXPECT_EQ(f.records[k].name, names[k - 1]);
}

// Names whose hashes collide still get an id each, and the same name the
// same id.
TEST(Writer, HashCollisions) {
  TempDir dir;
  std::vector<std::string> names = {"r", "b", "a", "b", "c", "a", "a"};
  std::vector<Dir> dirs;
  dirs.push_back(MakeDir({.children = 6, .alloc = 1 << 20}));
  dirs.back().Name = AsBytes(names[0]);
  for (std::size_t i = 1; i < names.size(); ++i) {
    dirs.push_back(MakeDir({.alloc = 100000 - i}));
    dirs.back().Name = AsBytes(names[i]);
  }
  auto w = Writer::Create(dir.Join("c.bvx"), Meta{});
  ASSERT_TRUE(w.has_value());
  // Set before the first Add, so that all names get the same hash and lookups must tell them apart
  // by their bytes.
  w->CollideHashesForTesting();
  w->SetDictBudgetForTesting(2);  // "r" and "b" cached, the rest read back
  for (const Dir& d : dirs) ASSERT_TRUE(w->Add(d).has_value());
  ASSERT_TRUE(w->Close().has_value());
  File f;
  ASSERT_TRUE(Decode(*files::ReadFile(dir.Join("c.bvx")), f));
  // "a" is used three times and "b" twice; "r" and "c" are used once each, and "r" came first.
  EXPECT_EQ(f.dict, (std::vector<std::string>{"a", "b", "r", "c"}));
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(f.records[i].name, names[i]);
  }
}

// One folder with 40 large-file rows of 60,000-byte names: a record far
// over the 1 MiB spool buffer. names holds the rows' name bytes.
Dir HugeRecordDir(std::vector<std::string>& names) {
  // 40 * 60,000 gives 2,400,000 name bytes in one record. All strings are in place before the loop
  // below takes views of them, and the caller has to keep names as long as the Dir.
  for (int i = 0; i < 40; ++i) {
    names.push_back(std::string(60000, static_cast<char>('a' + i % 26)));
  }
  // Static, because the returned Dir still views it.
  static const std::string kName = "root";
  Dir d = MakeDir({.alloc = 4096ULL * 100});
  d.Name = AsBytes(kName);
  // One file more than there are rows, so the folder also has a file without a row of its own.
  d.DirectFiles = 41;
  for (const auto& n : names)
    d.Large.push_back({AsBytes(n), 4096, 2048, 4096, 4096, 0});
  d.DirectAlloc = 4096ULL * 100;
  d.DirectLogical = 4096ULL * 50;
  d.DirectExclusive = d.DirectAlloc;
  return d;
}

// A record far over the 1 MiB spool buffer survives the spool round trip.
TEST(Writer, HugeRecord) {
  TempDir dir;
  std::vector<std::string> large_names;
  const Dir d = HugeRecordDir(large_names);
  auto got = WriteTree(dir.Join("h.bvx"), Meta{}, {d});
  ASSERT_TRUE(got.has_value()) << got.error().message();
  File f;
  ASSERT_TRUE(Decode(*got, f));
  EXPECT_EQ(f.records[0].large, large_names);
}

// Rows kept in memory, spilled to the spool file part way or spilled from
// the first one make the same file and count the same spool bytes; so does
// a record over the 1 MiB spool buffer read back from the file.
TEST(Writer, RowsInMemoryOrSpooledMakeTheSameFile) {
  std::vector<std::string> large_names;
  const SampleTree sample = MakeSampleTree(3000, 7);  // owns the names
  const std::vector<Dir> trees[] = {sample.dirs, {HugeRecordDir(large_names)}};
  // In turn: all rows fit in memory, rows spill part way, and rows spill from the first one. The
  // huge record passes 20,000 bytes on its own.
  const std::size_t budgets[] = {std::size_t{16} << 20, 20000, 0};
  TempDir dir;
  for (const std::vector<Dir>& dirs : trees) {
    std::string first;
    std::int64_t first_spooled = 0;
    for (std::size_t budget : budgets) {
      auto w = Writer::Create(dir.Join("r.bvx"), Meta{});
      ASSERT_TRUE(w.has_value());
      w->SetRowBudgetForTesting(budget);
      for (const Dir& d : dirs) ASSERT_TRUE(w->Add(d).has_value());
      // Asked before Close, since a closed writer returns an error instead.
      auto spooled = w->SpoolBytes();
      ASSERT_TRUE(spooled.has_value());
      ASSERT_TRUE(w->Close().has_value()) << budget;
      const std::string file = *files::ReadFile(dir.Join("r.bvx"));
      // The run with the largest budget gives the reference. The others have to match it byte for
      // byte, so decoding that one file below is enough.
      if (first.empty()) {
        first = file;
        first_spooled = *spooled;
        continue;
      }
      EXPECT_EQ(file, first) << dirs.size() << " records, budget " << budget;
      EXPECT_EQ(*spooled, first_spooled) << budget;
    }
    File f;
    ASSERT_TRUE(Decode(first, f));
    EXPECT_EQ(f.records.size(), dirs.size());
  }
}

// Names found by the caller's keys instead of by their bytes make the file
// that Add makes: in memory or read back, for keys the writer keeps and
// keys beyond its table.
TEST(Writer, NameKeysMakeTheSameFile) {
  const SampleTree sample = MakeSampleTree(3000, 5);  // owns the names
  std::map<std::string, std::uint32_t, std::less<>> keys;
  for (const Dir& d : sample.dirs) {
    // The size is read before the insertion, so a new name gets the next number, starting from 0.
    // A name met before keeps its key.
    keys.try_emplace(std::string(AsText(d.Name)),
                     static_cast<std::uint32_t>(keys.size()));
  }
  TempDir dir;
  // Once with names in memory and once with a budget of 0, where they are read back from the
  // scratch file.
  for (const std::int64_t budget : {std::int64_t{64} << 20, std::int64_t{0}}) {
    std::string files[3];
    for (int way = 0; way < 3; ++way) {
      auto w = Writer::Create(dir.Join("k.bvx"), Meta{});
      ASSERT_TRUE(w.has_value());
      w->SetDictBudgetForTesting(budget);
      for (const Dir& d : sample.dirs) {
        const std::uint32_t key = keys.find(AsText(d.Name))->second;
        // Way 0 is the reference, and way 1 passes small dense keys. Way 2 passes keys close to
        // 2^32, where keys 0 and 255 would both become 0xFFFFFF00: the file can still match
        // because names under such keys are told apart by their bytes.
        auto st = way == 0   ? w->Add(d)
                  : way == 1 ? w->Add(d, key)
                             : w->Add(d, 0xFFFFFF00u + key % 255);
        ASSERT_TRUE(st.has_value()) << st.error().message();
      }
      ASSERT_TRUE(w->Close().has_value());
      files[way] = *files::ReadFile(dir.Join("k.bvx"));
    }
    EXPECT_EQ(files[1], files[0]) << budget;
    EXPECT_EQ(files[2], files[0]) << budget;
  }
}

// The spool size is defined by the encoding alone, so it can be computed from EncodeRecord without
// looking into the writer.
TEST(Writer, SpoolBytesCountsTheRows) {
  TempDir dir;
  auto w = Writer::Create(dir.Join("s.bvx"), Meta{});
  ASSERT_TRUE(w.has_value());
  const std::string name = "solo";
  Dir d = MakeDir({.alloc = 4096});
  d.Name = AsBytes(name);
  ASSERT_TRUE(w->Add(d).has_value());
  auto n = w->SpoolBytes();
  ASSERT_TRUE(n.has_value());
  std::string rec;
  EncodeRecord(rec, 0, 0, 0, d);
  // For this record, the spooled row is one byte longer than what EncodeRecord produces.
  EXPECT_EQ(*n, static_cast<std::int64_t>(1 + rec.size()));
  ASSERT_TRUE(w->Close().has_value());
  EXPECT_EQ(w->SpoolBytes().error().message(), "bvx: index closed");
}

// The meter counts what the spool holds, across blocks and repeated names.
TEST(Writer, SpoolMeterMatchesTheSpool) {
  // One record, one record past the first block, and 1000 records in eight blocks. At 129 the last
  // record opens block 1, so a meter that did not restart its deltas there could come out
  // different.
  for (std::uint32_t n : {1u, 129u, 1000u}) {
    const SampleTree tree = MakeSampleTree(n, n);
    TempDir dir;
    auto w = Writer::Create(dir.Join("m.bvx"), Meta{});
    ASSERT_TRUE(w.has_value());
    SpoolMeter meter;
    for (const Dir& d : tree.dirs) {
      ASSERT_TRUE(w->Add(d).has_value());
      meter.Add(d);
    }
    auto spooled = w->SpoolBytes();
    ASSERT_TRUE(spooled.has_value());
    EXPECT_EQ(meter.Bytes(), *spooled) << n << " nodes";
  }
}

// Siblings with equal size and equal names may follow each other.
TEST(Writer, EqualSiblingsAccepted) {
  TempDir dir;
  const std::string r = "r", same = "same";
  // The count has to match the three leaves below, or Close would fail on the child sum and hide
  // what is tested.
  std::vector<Dir> dirs = {MakeDir({.children = 3, .alloc = 1 << 20})};
  dirs[0].Name = AsBytes(r);
  for (int i = 0; i < 3; ++i) {
    dirs.push_back(MakeDir({.alloc = 4096}));
    dirs.back().Name = AsBytes(same);
  }
  EXPECT_TRUE(WriteTree(dir.Join("e.bvx"), Meta{}, dirs).has_value());
}

// What the writer takes in, the reader gives back, field by field.
TEST(Writer, RoundTripThroughTheReader) {
  TempDir dir;
  const SampleTree tree = MakeSampleTree(3000, 7);
  const std::string path = dir.Join("rt.bvx");
  auto st = WriteSampleIndex(path, tree);
  ASSERT_TRUE(st.has_value()) << st.error().message();
  auto index = Index::Open(path);
  ASSERT_TRUE(index.has_value()) << index.error().message();
  ASSERT_TRUE(index->Verify().has_value());
  ASSERT_EQ(index->Len(), 3000u);
  auto text = [](Bytes b) { return std::string(AsText(b)); };
  std::uint32_t seen = 0;
  auto walked = index->Walk([&](NodeID id, const Dir& got) {
    // Ids follow the order of the Adds, so the id finds the input directly.
    const Dir& want = tree.dirs[id];
    EXPECT_EQ(text(got.Name), text(want.Name)) << id;
    EXPECT_EQ(got.FileID, want.FileID) << id;
    EXPECT_EQ(got.CrtimeSec, want.CrtimeSec) << id;
    EXPECT_EQ(got.Sub, want.Sub) << id;
    EXPECT_EQ(got.SubNaive, want.SubNaive) << id;
    EXPECT_EQ(got.SubExclusive, want.SubExclusive) << id;
    EXPECT_EQ(got.DirectAlloc, want.DirectAlloc) << id;
    EXPECT_EQ(got.OwnAlloc, want.OwnAlloc) << id;
    EXPECT_EQ(got.DirectLogical, want.DirectLogical) << id;
    EXPECT_EQ(got.DirectFiles, want.DirectFiles) << id;
    EXPECT_EQ(got.ExclHere, want.ExclHere) << id;
    EXPECT_EQ(got.DirectExclusive, want.DirectExclusive) << id;
    EXPECT_EQ(got.Flags, want.Flags) << id;
    EXPECT_EQ(got.OtherFiles, want.OtherFiles) << id;
    EXPECT_EQ(got.ChildCount, want.ChildCount) << id;
    EXPECT_EQ(got.Large.size(), want.Large.size()) << id;
    // The size check above does not stop the test, so the loop is bounded by both lists.
    for (std::size_t r = 0; r < got.Large.size() && r < want.Large.size();
         ++r) {
      const LargeFile &g = got.Large[r], &w = want.Large[r];
      EXPECT_EQ(text(g.Name), text(w.Name)) << id;
      EXPECT_EQ(std::tie(g.Alloc, g.Logical, g.Naive, g.Exclusive, g.Flags),
                std::tie(w.Alloc, w.Logical, w.Naive, w.Exclusive, w.Flags))
          << id;
    }
    ++seen;
    return true;
  });
  ASSERT_TRUE(walked.has_value()) << walked.error().message();
  // The comparisons run inside the callback, so a walk that ended early would pass them. The count
  // rules that out.
  EXPECT_EQ(seen, 3000u);
  EXPECT_EQ(text(index->Root()), SampleMeta().Root);
  EXPECT_EQ(text(index->Stats()), SampleMeta().Stats);
}

// Every failure: its message, the target untouched and no scratch file
// left in the folder, whatever way the writer ends.
TEST(Writer, Failures) {
  // The Dirs made in the cases view these strings, so they have to outlive the loop that runs the
  // cases.
  const std::string r = "r", a = "a", b = "b", f = "f";
  auto dir_of = [](const std::string& name, std::uint32_t children,
                   std::uint64_t alloc) {
    Dir d = MakeDir({.children = children, .alloc = alloc});
    d.Name = AsBytes(name);
    return d;
  };
  struct Case {
    const char* what;
    std::string want;
    // Drives the writer and returns the first error.
    std::function<Status(Writer&)> run;
    Meta meta = {};
  };
  std::vector<Case> cases = {
      {"coverage", "bvx: coverage exceeds 100", nullptr,
       Meta{.FileCoveragePct = 101}},
      {"close twice", "bvx: index closed",
       [&](Writer& w) -> Status {
         // A setup step that fails returns its own error, which then differs from the wanted
         // message and fails the case.
         if (auto st = w.Add(dir_of(r, 0, 4096)); !st) return st;
         if (auto st = w.Close(); !st) return st;
         return w.Close();
       }},
      {"add after close", "bvx: index closed",
       [&](Writer& w) -> Status {
         (void)w.Add(dir_of(r, 0, 4096));
         (void)w.Close();
         return w.Add(dir_of(r, 0, 4096));
       }},
      {"add after abort", "bvx: index closed",
       [&](Writer& w) -> Status {
         w.Abort();
         // The second Abort has to do nothing.
         w.Abort();
         return w.Add(dir_of(r, 0, 4096));
       }},
      {"has-large flag", "bvx: hasLarge is derived from Large",
       [&](Writer& w) {
         Dir d = dir_of(r, 0, 4096);
         // The writer sets this flag itself when a record has large rows; the caller may not pass
         // it.
         d.Flags = kFlagHasLarge;
         return w.Add(d);
       }},
      {"naive below alloc", "bvx: invalid size deltas",
       [&](Writer& w) {
         Dir d = dir_of(r, 0, 4096);
         // One byte under Sub.Alloc, which is 4096. The cases below also miss their limits by one
         // where they can.
         d.SubNaive = 4095;
         return w.Add(d);
       }},
      {"naive below exclusive", "bvx: invalid size deltas",
       [&](Writer& w) {
         Dir d = dir_of(r, 0, 4096);
         d.SubExclusive = 4097;
         return w.Add(d);
       }},
      {"own above direct", "bvx: invalid or corrupt index",
       [&](Writer& w) {
         Dir d = dir_of(r, 0, 4096);
         d.OwnAlloc = 4097;
         return w.Add(d);
       }},
      {"row without a file", "bvx: invalid or corrupt index",
       [&](Writer& w) {
         Dir d = dir_of(r, 0, 4096);
         d.Large.push_back({AsBytes(f), 1, 1, 1, 1, 0});
         // A leaf from MakeDir has DirectFiles = 1, so a second row is one more than the folder
         // has files.
         d.Large.push_back({AsBytes(f), 1, 1, 1, 1, 0});
         return w.Add(d);
       }},
      {"other naive below derived alloc", "bvx: invalid or corrupt index",
       [&](Writer& w) {
         Dir d = dir_of(r, 0, 4096);
         // With no large rows, the leaf's own 4096, 2048 and 1 file are what the other files must
         // add up to. They match here, and just the naive size 4095 is too small.
         d.OtherFiles = {4096, 2048, 1, 4095, 4096};
         return w.Add(d);
       }},
      {"other files differ", "bvx: inconsistent other-files totals",
       [&](Writer& w) {
         Dir d = dir_of(r, 0, 4096);
         // The derived logical size is 4096 / 2 = 2048, so 2047 disagrees with it.
         d.OtherFiles = {4096, 2047, 1, 5000, 4096};
         return w.Add(d);
       }},
      {"row naive below alloc", "bvx: invalid large-file sizes",
       [&](Writer& w) {
         Dir d = dir_of(r, 0, 4096);
         d.Large.push_back({AsBytes(f), 10, 1, 9, 1, 0});
         return w.Add(d);
       }},
      {"row naive below exclusive", "bvx: invalid large-file sizes",
       [&](Writer& w) {
         Dir d = dir_of(r, 0, 4096);
         d.Large.push_back({AsBytes(f), 10, 1, 10, 11, 0});
         return w.Add(d);
       }},
      {"extra root", "bvx: extra root / child count mismatch",
       [&](Writer& w) -> Status {
         if (auto st = w.Add(dir_of(r, 0, 4096)); !st) return st;
         // The root announced no children, so there is no parent whose run could take node 1.
         return w.Add(dir_of(a, 0, 4096));
       }},
      {"larger after smaller", "bvx: unsorted child run",
       [&](Writer& w) -> Status {
         if (auto st = w.Add(dir_of(r, 2, 1 << 20)); !st) return st;
         if (auto st = w.Add(dir_of(a, 0, 4096)); !st) return st;
         return w.Add(dir_of(b, 0, 8192));
       }},
      {"smaller name after larger", "bvx: unsorted child run",
       [&](Writer& w) -> Status {
         if (auto st = w.Add(dir_of(r, 2, 1 << 20)); !st) return st;
         if (auto st = w.Add(dir_of(b, 0, 4096)); !st) return st;
         return w.Add(dir_of(a, 0, 4096));
       }},
      {"smaller name after larger, names read back", "bvx: unsorted child run",
       [&](Writer& w) -> Status {
         // With no names kept in memory, the order check needs the previous name's bytes from
         // elsewhere.
         w.SetDictBudgetForTesting(0);
         if (auto st = w.Add(dir_of(r, 2, 1 << 20)); !st) return st;
         if (auto st = w.Add(dir_of(b, 0, 4096)); !st) return st;
         return w.Add(dir_of(a, 0, 4096));
       }},
      {"smaller name after larger, by name keys", "bvx: unsorted child run",
       [&](Writer& w) -> Status {
         if (auto st = w.Add(dir_of(r, 3, 1 << 20), 0); !st) return st;
         if (auto st = w.Add(dir_of(b, 0, 4096), 1); !st) return st;
         // The repeated "b" is found by its key. The next Add still has to compare "a" with the
         // bytes of "b".
         if (auto st = w.Add(dir_of(b, 0, 4096), 1); !st) return st;
         return w.Add(dir_of(a, 0, 4096), 2);
       }},
      {"child count overflow", "bvx: child count overflow",
       [&](Writer& w) { return w.Add(dir_of(r, 0xFFFFFFFFu, 4096)); }},
      {"child announced but missing", "bvx: child count sum mismatch",
       [&](Writer& w) -> Status {
         if (auto st = w.Add(dir_of(r, 2, 1 << 20)); !st) return st;
         if (auto st = w.Add(dir_of(a, 0, 4096)); !st) return st;
         // The root announced two children but one came: the counts add up to 2, while two nodes
         // need 1.
         return w.Close();
       }},
      {"no record", "bvx: child count sum mismatch",
       [&](Writer& w) { return w.Close(); }},
      {"sticky error", "bvx: invalid size deltas",
       [&](Writer& w) -> Status {
         Dir bad = dir_of(r, 0, 4096);
         bad.SubNaive = 0;
         (void)w.Add(bad);
         // A valid record now gets the first error, and so does Close,
         // which publishes nothing.
         auto st = w.Add(dir_of(r, 0, 4096));
         EXPECT_EQ(st.error().message(), "bvx: invalid size deltas");
         return w.Close();
       }},
  };
  for (Case& c : cases) {
    // A new folder per case, so files left by one case cannot be counted in another.
    TempDir dir;
    const std::string target = dir.Join("t.bvx");
    auto w = Writer::Create(target, c.meta);
    Status st;
    if (!w) {
      st = std::unexpected(w.error());
    } else {
      ASSERT_TRUE(c.run) << c.what;
      st = c.run(*w);
      // Whatever the first failure, the writer can still be abandoned or
      // closed; only the first Close or Abort does anything.
      (void)w->Close();
      w->Abort();
    }
    ASSERT_FALSE(st.has_value()) << c.what;
    EXPECT_EQ(st.error().message(), c.want) << c.what;
    std::vector<std::string> left = dir.List();
    // These two close successfully before the error they test, so their target exists and has to
    // stay.
    if (std::string(c.what) == "close twice" ||
        std::string(c.what) == "add after close") {
      EXPECT_EQ(left, std::vector<std::string>{"t.bvx"}) << c.what;
    } else {
      EXPECT_TRUE(left.empty()) << c.what << ": " << left.size() << " files";
    }
  }
}

// Errors of the system keep their errno instead of turning into a message of the writer's own.
TEST(Writer, FileSystemErrorsComeAsTheyAre) {
  TempDir dir;
  auto missing = Writer::Create(dir.Join("no/such/t.bvx"), Meta{});
  ASSERT_FALSE(missing.has_value());
  // The scratch files go into the target's folder, so a missing folder already fails in Create.
  EXPECT_EQ(missing.error().sys_errno(), ENOENT);

  // The target is a folder: the rename fails, and nothing is left beside it.
  ASSERT_EQ(::mkdir(dir.Join("t.bvx").c_str(), 0700), 0);
  // Create needs just the parent folder, so a target that is itself a folder goes unnoticed until
  // Close renames onto it.
  auto w = Writer::Create(dir.Join("t.bvx"), Meta{});
  ASSERT_TRUE(w.has_value());
  const std::string r = "r";
  Dir d = MakeDir({.alloc = 4096});
  d.Name = AsBytes(r);
  ASSERT_TRUE(w->Add(d).has_value());
  auto st = w->Close();
  ASSERT_FALSE(st.has_value());
  // The errno of a rename onto a folder is left open; it just has to be passed on.
  EXPECT_NE(st.error().sys_errno(), 0);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"t.bvx"});
}

// A writer that leaves its scope without Close or Abort cleans up by itself. The inner block ends
// its life while the folder still exists to be listed.
TEST(Writer, DestructorRemovesScratchFiles) {
  TempDir dir;
  {
    auto w = Writer::Create(dir.Join("t.bvx"), Meta{});
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(dir.List().size(), 2u);  // .bvx-names-*, .bvx-rows-*
    // rfind with position 0 matches at the start alone, so this tests for a prefix. The list is
    // sorted, which puts the names file before the rows file.
    EXPECT_EQ(dir.List()[0].rfind(".bvx-names-", 0), 0u);
    EXPECT_EQ(dir.List()[1].rfind(".bvx-rows-", 0), 0u);
  }
  EXPECT_TRUE(dir.List().empty());
}

}  // namespace
}  // namespace brevane::bvx
