/*
 * Tests the summary file format against bytes written out by hand, then through real files, then
 * with damaged input. Small and kSmallHex describe the same summary and must change together.
 * Since a wrong CRC is refused before the version and lengths are looked at, tests aimed at those
 * checks take the CRC off with Unseal, edit the body and put a matching one back with Seal.
 */
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <string>

#include "files/temp_file.h"
#include "growth/summary_reader.h"
#include "growth/summary_writer.h"
#include "gtest/gtest.h"
#include "store/test_index.h"

namespace brevane::growth {
namespace {

using store::testing::Exists;
using store::testing::TempDir;

// Takes two digits per byte; a single digit left at the end is dropped.
std::string FromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(
        std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// The small summary whose bytes the golden test spells out.
Summary Small() {
  Summary s;
  s.Root = "/r";
  // Sixteen different bytes, so a volume copied from the wrong offset would show.
  for (int i = 0; i < 16; ++i) s.Volume[i] = static_cast<std::uint8_t>(i + 1);
  s.Created = Time(std::chrono::nanoseconds(1'700'000'000'123'456'789));
  // The creation second -1 covers the sign: it is stored as eight 0xff bytes. The second record's
  // parent 7 is the FileID of the first.
  s.Records = {{7, -1, 0x2000000, 0, "/r", false},
               {9, 1'600'000'000, 0x1000000, 7, "abc", true}};
  return s;
}

// Numbers are stored low byte first. The header, root and count take 42 bytes, the records 37 and
// 38, the CRC 4, so the file has 121 bytes and its body 117. The offsets in the tests below come
// from these sizes.
constexpr std::string_view kSmallHex =
    "42564731"                          // magic
    "02000000"                          // version 2
    "15cd853dfe9c9717"                  // created ns
    "0102030405060708090a0b0c0d0e0f10"  // volume
    "02000000"
    "2f72"      // root "/r"
    "02000000"  // two records
    "0700000000000000"
    "ffffffffffffffff"
    "0000000200000000"
    "0000000000000000"
    "0200"
    "2f72"
    "00"
    "0900000000000000"
    "0010"
    "5e5f00000000"
    "0000000100000000"
    "0700000000000000"
    "0300"
    "616263"
    "01"
    "bdac414e";  // CRC-32 (IEEE)

// Re-seals bytes with a correct CRC, for files that must fail a later check.
std::string Seal(std::string body) {
  const auto crc = static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
  // Low byte first, the order in which the decoder reads the CRC.
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>(crc >> (8 * i)));
  return body;
}
std::string Unseal(const std::string& file) {
  return file.substr(0, file.size() - 4);
}

TEST(SummaryFile, EncodesTheDocumentedLayout) {
  auto bytes = Encode(Small());
  ASSERT_TRUE(bytes) << bytes.error().message();
  // A round trip alone would miss a mistake that encoder and decoder share; the fixed bytes do
  // not.
  EXPECT_EQ(*bytes, FromHex(kSmallHex));
  auto back = Decode(*bytes);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, Small());
}

TEST(SummaryFile, WriteThenReadKeepsEveryField) {
  TempDir dir;
  Summary s = Small();
  s.Root = "/home/\xff-not-utf8";
  s.Created += std::chrono::nanoseconds(1);  // odd nanoseconds survive
  // The extremes of each field: all bits set, the lowest and highest signed second, an empty name,
  // and a name of 65535 bytes, the most its 16-bit length can state.
  s.Records.push_back({~0ull, INT64_MIN, ~0ull, 9, "", true});
  s.Records.push_back({3, INT64_MAX, 0, 9, std::string(65535, 'n'), false});
  // The folders a and b do not exist yet; Write has to make them, open to the owner only.
  const std::string path = dir.path() + "/a/b/x.bvg";
  ASSERT_TRUE(Write(path, s));
  auto back = Read(path);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, s);

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir.path() + "/a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(Exists(path + ".tmp"));
}

TEST(SummaryFile, EmptySummaryRoundTrips) {
  auto bytes = Encode(Summary{});
  ASSERT_TRUE(bytes);
  // The 4 bytes more are the record count, which is there even when it is zero.
  EXPECT_EQ(bytes->size(), kFileFixed + 4);
  auto back = Decode(*bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, Summary{});
}

TEST(SummaryFile, NameTooLongWritesNothing) {
  TempDir dir;
  Summary s = Small();
  // One byte more than a 16-bit length can hold. The error must leave neither the file nor its
  // temporary one behind.
  s.Records[1].Name.assign(65536, 'x');
  const std::string path = dir.path() + "/x.bvg";
  auto w = Write(path, s);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().message(), "growth: name too long");
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(path + ".tmp"));
}

TEST(SummaryFile, LeftoverTmpIsOverwritten) {
  TempDir dir;
  const std::string path = dir.path() + "/x.bvg";
  // Longer than the 121 bytes written over it and with wider permissions, so old content or the
  // old mode showing through would fail the checks below.
  store::testing::WriteText(path + ".tmp", std::string(5000, 'z'));
  ::chmod((path + ".tmp").c_str(), 0644);
  ASSERT_TRUE(Write(path, Small()));
  EXPECT_FALSE(Exists(path + ".tmp"));
  auto back = Read(path);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, Small());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SummaryFile, ReadErrorsPassThrough) {
  TempDir dir;
  auto r = Read(dir.path() + "/missing.bvg");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().sys_errno(), ENOENT);
  // A missing file must stay distinguishable from a damaged one.
  EXPECT_FALSE(r.error().Is(ErrInvalidSummary()));
}

TEST(SummaryFile, VersionOneHasNoUnsureByte) {
  // Version 1: the same records without their last byte.
  std::string v2 = Unseal(FromHex(kSmallHex));
  std::string v1 = v2.substr(0, 42);  // header, root and count
  // The low byte of the version; the other three are zero already.
  v1[4] = 1;
  std::size_t pos = 42;
  for (std::size_t name_len : {2, 3}) {
    // Copies the 34 fixed bytes and the name, then steps over one byte more in the source. That
    // moves pos from 42 to 79 and then to 117, the end of the body.
    v1 += v2.substr(pos, 34 + name_len);
    pos += 35 + name_len;
  }
  auto back = Decode(Seal(v1));
  ASSERT_TRUE(back) << back.error().message();
  Summary want = Small();
  for (Record& r : want.Records) r.Unsure = false;
  EXPECT_EQ(*back, want);
}

TEST(SummaryFile, UnsureIsBitZero) {
  std::string body = Unseal(FromHex(kSmallHex));
  // 0xFE has each bit but the lowest set and must read as false, while 0x03 below reads as true:
  // the other bits are ignored.
  body[body.size() - 1] = static_cast<char>(0xFE);  // second record's byte
  body[42 + 34 + 2] = 0x03;                         // first record's byte
  auto back = Decode(Seal(body));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Records[0].Unsure);
  EXPECT_FALSE(back->Records[1].Unsure);
}

TEST(SummaryFile, InvalidFiles) {
  const std::string good = FromHex(kSmallHex);
  const std::string body = Unseal(good);
  // Overwrites bytes without changing the length and reseals, so the CRC matches and a later check
  // has to refuse the file.
  auto with = [&](std::size_t at, std::string bytes) {
    std::string b = body;
    b.replace(at, bytes.size(), bytes);
    return Seal(b);
  };
  // Two root lengths sit on either side of a limit. 0x52 is 82, more than the 81 bytes between the
  // fixed header and the CRC. 0x51 is 81 and fits, but leaves no room for the count. Strings with
  // zero bytes are given their length, as they would otherwise end at the first zero.
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"39 bytes", good.substr(0, 39)},
      {"40 zero bytes", std::string(40, '\0')},
      {"wrong magic", with(0, "BVG2")},
      {"flipped byte",
       [&] {
         // Byte 20 lies in the volume, which no other check looks at, so here only the CRC can
         // notice the change. That is why this case is not resealed.
         std::string b = good;
         b[20] ^= 0x40;
         return b;
       }()},
      {"version 0", with(4, std::string("\0\0\0\0", 4))},
      {"version 3", with(4, std::string("\3\0\0\0", 4))},
      {"extra byte before the CRC", Seal(body + "x")},
      {"record missing", with(38, std::string("\3\0\0\0", 4))},
      {"count too large", with(38, std::string("\xff\xff\xff\x0f", 4))},
      {"root past the end", with(32, std::string("\x52\0\0\0", 4))},
      {"root leaves no count", with(32, std::string("\x51\0\0\0", 4))},
      {"name past the end", with(42 + 32, std::string("\xff\x00", 2))},
      {"no records, bytes left", with(38, std::string("\0\0\0\0", 4))},
  };
  for (const auto& c : cases) {
    auto r = Decode(c.file);
    ASSERT_FALSE(r) << c.name;
    // Whatever check fails, the caller gets the same error.
    EXPECT_EQ(r.error().message(), "growth: invalid summary") << c.name;
    EXPECT_TRUE(r.error().Is(ErrInvalidSummary())) << c.name;
  }
}

// Every single-byte change and every truncation of a small file fails
// cleanly (the CRC catches changes; the length checks hold on their own
// for truncations that happen to end in a valid-looking CRC).
TEST(SummaryFile, CorruptionSweep) {
  const std::string good = FromHex(kSmallHex);
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string b = good;
      b[i] ^= static_cast<char>(1 << bit);
      EXPECT_FALSE(Decode(b)) << "byte " << i << " bit " << bit;
    }
  }
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(Decode(good.substr(0, n))) << n;
  }
  // With the CRC made to match, only the lengths can refuse the cut. At 116 bytes the count check
  // passes, 68 against 74, and it is the second record that needs 38 bytes where 37 are left.
  for (std::size_t n = 0; n < good.size() - 4; ++n) {
    EXPECT_FALSE(Decode(Seal(Unseal(good).substr(0, n)))) << "sealed " << n;
  }
  // Damage behind a valid CRC: every byte of the body set to each of a few
  // values, resealed, never crashes and never claims more than it holds.
  const std::string body = Unseal(good);
  for (std::size_t i = 0; i < body.size(); ++i) {
    for (unsigned char v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::string b = body;
      b[i] = static_cast<char>(v);
      auto r = Decode(Seal(b));
      // Some changes, such as one to a size or a time, still give a valid file, so success is
      // allowed here. The root and the names come from separate stretches of the input and cannot
      // add up to more than it holds.
      if (r) {
        std::size_t names = r->Root.size();
        for (const Record& rec : r->Records) names += rec.Name.size();
        EXPECT_LE(names, b.size()) << i;
      }
    }
  }
}

}  // namespace
}  // namespace brevane::growth
