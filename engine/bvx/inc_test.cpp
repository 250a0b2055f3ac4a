/*
 * Checks the sidecar code against exact bytes, round trips, damaged files, refused and failed
 * writes, and key lookups. The file tests share a fixture that gives each a fresh directory and an
 * index path used only to derive the sidecar's name. Most write Sample() or a variant of it, then
 * compare the bytes or alter them and put them back with Overwrite. Damaged files go through both
 * ReadInc and IncFlagged, because the two check in a different order and can report different
 * errors.
 */
#include "bvx/inc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "crc32c/crc32c.h"
#include "files/temp_file.h"

namespace brevane::bvx {
namespace {

namespace fs = std::filesystem;

class IncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "bvi-test-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so dir_ is taken from tmpl only afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // No file is ever created under this name.
    index_ = dir_ + "/gen.bvx";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The result is dereferenced untested, so a sidecar must have been written before the call.
  std::string Sidecar() { return *files::ReadFile(IncPath(index_)); }
  // A new file each time (replacing one makes ext4 flush it).
  void Overwrite(const std::string& bytes) {
    const std::string p = IncPath(index_);
    ::unlink(p.c_str());
    int fd = ::open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(files::WriteFd(fd, bytes.data(), bytes.size()));
    ::close(fd);
  }
  std::vector<std::string> Leftovers() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      // The prefix is the one WriteInc gives its temporary files; the finished gen.bvi has no
      // leading dot and does not match.
      if (e.path().filename().string().starts_with(".bvi-")) {
        out.push_back(e.path().string());
      }
    }
    return out;
  }

  std::string dir_;
  std::string index_;
};

// The smallest sample that fills every region: one row with a name and one without, one pair, and
// negative values in both signed fields. On disk it takes 96 + 64 + 1 + 8 + 4 = 173 bytes.
Inc Sample() {
  Inc inc;
  inc.EventID = 5;
  inc.UUID = "AB";
  inc.RootDev = 7;
  inc.RootIno = 9;
  inc.RootCtime = -1;
  inc.Rows.push_back(
      {.KeyA = 1, .KeyB = -2, .Private = 4096, .Kind = 1, .Flags = 3});
  inc.Rows.push_back(
      {.KeyA = 2, .KeyB = 3, .Private = 8, .Kind = 2, .Flags = 0});
  inc.Names[0] = "x";
  inc.TimedOut[4] = 6;
  return inc;
}

std::string Hex(std::string_view bytes) {
  std::string out;
  char b[3];
  // The unsigned type matters: a signed char of 0xff would be widened to ffffffff and no longer
  // fit two digits.
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

TEST(IncPathTest, ReplacesOnlyAFinalBvx) {
  EXPECT_EQ(IncPath("/s/a.bvx"), "/s/a.bvi");
  EXPECT_EQ(IncPath("/s/a"), "/s/a.bvi");
  EXPECT_EQ(IncPath("/s/a.bvx.old"), "/s/a.bvx.old.bvi");
}

TEST_F(IncTest, GoldenFileByteForByte) {
  ASSERT_TRUE(WriteInc(index_, 0x11223344, Sample()));
  // The byte order shows in the id, 0x11223344 stored as 44332211, and in Private, 4096 stored as
  // 0010 and zeros. After 4142 the 76 zero digits are the 38 padding bytes of the UUID field. The
  // CRC is left out here and compared on its own below.
  std::string want =
      // header
      "42564931"
      "0300"
      "0000"
      "44332211"
      "02000000"
      "0500000000000000"
      "0700000000000000"
      "0900000000000000"
      "4142" +
      std::string(76, '0') +
      "ffffffffffffffff"
      "01000000"
      "00000000"
      // rows
      "0100000000000000"
      "feffffffffffffff"
      "0010000000000000"
      "01"
      "03"
      "0100"
      "00000000"
      "0200000000000000"
      "0300000000000000"
      "0800000000000000"
      "02"
      "00"
      "0000"
      "00000000"
      // names, then the timed-out pair
      "78"
      "04000000"
      "06000000";
  std::string got = Sidecar();
  ASSERT_EQ(got.size(), 96u + 64 + 1 + 8 + 4);
  EXPECT_EQ(Hex(got.substr(0, got.size() - 4)), want);
  EXPECT_EQ(LoadU32(AsBytes(got).data() + got.size() - 4),
            crc32c::Value(got.data(), got.size() - 4));
  EXPECT_EQ(fs::status(IncPath(index_)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(IncTest, RoundTrip) {
  Inc in = Sample();
  in.UUID = std::string(36, 'u');  // exactly fills its field
  // The longest name a 16-bit length can describe; one byte more is refused in a later test.
  in.Names[1] = std::string(kIncNameMax, 'n');
  in.Names[9] = "no such row: not written";
  in.TimedOut[1] = 2;
  ASSERT_TRUE(WriteInc(index_, 77, in));
  auto out = ReadInc(index_, 77);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->EventID, 5u);
  EXPECT_EQ(out->UUID, in.UUID);
  EXPECT_EQ(out->RootDev, 7u);
  EXPECT_EQ(out->RootIno, 9u);
  EXPECT_EQ(out->RootCtime, -1);
  EXPECT_EQ(out->TimedOut, in.TimedOut);
  ASSERT_EQ(out->Rows.size(), 2u);
  EXPECT_EQ(out->Rows[0].KeyB, -2);
  EXPECT_EQ(out->Rows[0].Private, 4096u);
  EXPECT_EQ(out->Rows[1].Kind, 2);
  // Row 0's name "x" takes offset 0, so row 1's starts at 1.
  EXPECT_EQ(out->Rows[1].nameOff, 1u);
  EXPECT_EQ(out->Rows[1].nameLen, kIncNameMax);
  EXPECT_TRUE(out->Names.empty());
  EXPECT_EQ(AsText(out->OwnerName(0)), "x");
  EXPECT_EQ(AsText(out->OwnerName(1)), in.Names[1]);
  EXPECT_TRUE(out->OwnerName(2).empty());
  // Names stay valid in copies of the Inc.
  Inc copy = *out;
  // Assigning an error destroys the Inc that was read, so the copy passes only if it owns its
  // bytes.
  out = Fail("gone");
  EXPECT_EQ(AsText(copy.OwnerName(0)), "x");
}

TEST_F(IncTest, EmptySidecarIs100Bytes) {
  ASSERT_TRUE(WriteInc(index_, 1, Inc{}));
  // A header and a CRC alone, 96 + 4, which is also the smallest size the readers accept.
  EXPECT_EQ(Sidecar().size(), 100u);
  auto out = ReadInc(index_, 1);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->Rows.empty());
  EXPECT_EQ(out->Lookup(1, 0, 0), -1);
  auto flagged = IncFlagged(index_, 1, 0xFF);
  ASSERT_TRUE(flagged);
  EXPECT_TRUE(flagged->empty());
}

TEST_F(IncTest, WriteRefusesBeforeCreatingAnything) {
  Inc in = Sample();
  in.UUID = std::string(37, 'u');
  // A quote mark in the UUID shows that the message escapes it: one \" and then 36 letters.
  in.UUID[0] = '"';
  auto s = WriteInc(index_, 1, in);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(),
            "bvi: uuid \"\\\"" + std::string(36, 'u') + "\" too long");
  in = Sample();
  in.Names[1] = std::string(kIncNameMax + 1, 'n');
  s = WriteInc(index_, 1, in);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "bvi: name too long");
  // An empty directory proves that both refusals came before the temporary file was created.
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(IncTest, FailedWriteLeavesNoTemporaryFile) {
  ASSERT_TRUE(WriteInc(index_, 1, Sample()));
  // A directory in the sidecar's place makes the rename fail.
  fs::remove(IncPath(index_));
  fs::create_directory(IncPath(index_));
  fs::create_directory(IncPath(index_) + "/keep");
  // The failure comes at the last step, when the temporary file is already complete, so the check
  // below shows that it gets removed.
  EXPECT_FALSE(WriteInc(index_, 1, Sample()));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(IncTest, MissingSidecarIsTheSentinel) {
  auto r = ReadInc(index_, 1);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(NoIncSidecar()));
  EXPECT_EQ(r.error().message(), "no incremental-scan sidecar");
  auto f = IncFlagged(index_, 1, 1);
  ASSERT_FALSE(f);
  EXPECT_TRUE(f.error().Is(NoIncSidecar()));
}

TEST_F(IncTest, HeaderChecks) {
  ASSERT_TRUE(WriteInc(index_, 1, Sample()));
  const std::string good = Sidecar();
  // With a matching CRC the altered bytes get past the checksum and reach the check under test.
  // The string is taken by value, so the caller's stays as it was.
  auto fix_crc = [](std::string s) {
    auto* p = reinterpret_cast<std::uint8_t*>(s.data());
    StoreU32(p + s.size() - 4, crc32c::Value(s.data(), s.size() - 4));
    return s;
  };
  struct Case {
    std::string name;
    std::string bytes;
    std::uint32_t id;
    std::string read_error;
    // Empty when IncFlagged must succeed, because it does not look at the part that was changed.
    std::string flagged_error;
  };
  std::string v2 = good;
  v2[4] = 2;
  std::string magic = good;
  magic[3] = '2';
  std::string rows = good;
  rows[12] = 3;  // three rows claimed: 96 + 96 + 8 + 4 > 173
  // Nine pairs need at least 64 + 72 + 100 = 236 bytes and the file has 173, so ReadInc refuses
  // the size. IncFlagged does not read this count.
  std::string many_pairs = good;
  many_pairs[88] = 9;  // region sizes leave -1 bytes of names
  // Offset 26 of a row is the low byte of its name length.
  std::string names = good;
  names[96 + 26] = 2;  // row 0 claims a 2-byte name, row 1 none: overrun
  std::string names_short = good;
  names_short[96 + 26] = 0;  // a name byte belongs to no row
  // The magic and version cases need no new CRC, since both readers test those fields before the
  // checksum.
  const Case cases[] = {
      {"short", good.substr(0, 99), 1, "bvi: not a sidecar",
       "bvi: not a sidecar"},
      {"magic", magic, 1, "bvi: not a sidecar", "bvi: not a sidecar"},
      {"version", v2, 1, "bvi: version 2 (from a development build)",
       "bvi: version 2 (from a development build)"},
      {"other index", good, 2, "bvi: belongs to another index",
       "bvi: belongs to another index"},
      {"rows", fix_crc(rows), 1, "bvi: size", "bvi: size"},
      {"pairs", fix_crc(many_pairs), 1, "bvi: size", ""},
      {"names overrun", fix_crc(names), 1, "bvi: names", ""},
      {"names left over", fix_crc(names_short), 1, "bvi: size", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Overwrite(c.bytes);
    auto r = ReadInc(index_, c.id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.read_error);
    auto f = IncFlagged(index_, c.id, 0xFF);
    if (c.flagged_error.empty()) {
      EXPECT_TRUE(f);
    } else {
      ASSERT_FALSE(f);
      EXPECT_EQ(f.error().message(), c.flagged_error);
    }
  }
}

// Every single-byte change is caught: by the header checks for the magic,
// the version and (for IncFlagged) the id and row count, by the CRC
// otherwise. Every truncation is refused.
TEST_F(IncTest, CorruptionSweep) {
  Inc in = Sample();
  in.Names[1] = "owner";
  // Together with the pair from Sample() this makes six pairs, and the names are 6 bytes, so the
  // file has 96 + 64 + 6 + 48 + 4 = 218 bytes.
  for (int i = 0; i < 5; ++i) in.TimedOut[i * 3] = i;
  ASSERT_TRUE(WriteInc(index_, 1, in));
  const std::string good = Sidecar();
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    // XOR with a non-zero value changes the byte whatever it held.
    bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    Overwrite(bad);
    auto r = ReadInc(index_, 1);
    auto f = IncFlagged(index_, 1, 0x01);
    ASSERT_FALSE(r) << "byte " << i;
    ASSERT_FALSE(f) << "byte " << i;
    // Bytes 0 to 5 fail as magic or version. From byte 6 on ReadInc always blames the checksum,
    // but IncFlagged tests the id and row count in bytes 8 to 15 before it, so its message is
    // compared only from 16.
    if (i >= 6 && i < good.size() - 4) {
      EXPECT_EQ(r.error().message(), "bvi: checksum") << i;
      if (i >= 16) {
        EXPECT_EQ(f.error().message(), "bvi: checksum") << i;
      }
    }
  }
  for (std::size_t n = 0; n < good.size(); ++n) {
    Overwrite(good.substr(0, n));
    ASSERT_FALSE(ReadInc(index_, 1)) << n;
    ASSERT_FALSE(IncFlagged(index_, 1, 0xFF)) << n;
  }
}

TEST_F(IncTest, FlaggedRowsAcrossBufferBoundaries) {
  Inc in;
  // 40,000 rows span two 1 MiB buffers; a row straddles the boundary.
  for (std::uint32_t i = 0; i < 40000; ++i) {
    // The file has 1,280,104 bytes, so it takes two reads. Row 32765 is the first of the second
    // one, and the row numbers must carry on from there. A row divisible by both 7 and 5, such as
    // 35, gets flag 2.
    in.Rows.push_back({.KeyA = i,
                       .Flags = static_cast<std::uint8_t>(
                           i % 7 == 0 ? 2 : (i % 5 == 0 ? 4 : 0))});
  }
  in.Names[39999] = "last";
  ASSERT_TRUE(WriteInc(index_, 3, in));
  auto f = IncFlagged(index_, 3, 2);
  ASSERT_TRUE(f) << f.error().message();
  std::vector<std::uint32_t> want;
  for (std::uint32_t i = 0; i < 40000; ++i) {
    if (i % 7 == 0) want.push_back(i);
  }
  EXPECT_EQ(*f, want);
  // A mask of 0 shares no bit with any row, so the call does nothing but check the file.
  auto none = IncFlagged(index_, 3, 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // The CRC still covers the names and pairs after the rows.
  std::string bad = Sidecar();
  // There are no pairs, so the file ends with the 4 bytes of "last" and the CRC; this changes a
  // letter of the name.
  bad[bad.size() - 6] ^= 1;
  Overwrite(bad);
  EXPECT_EQ(IncFlagged(index_, 3, 0).error().message(), "bvi: checksum");
}

TEST(IncLookupTest, OrdersKeysByKindUnsignedASignedB) {
  Inc inc;
  auto add = [&](std::uint8_t kind, std::uint64_t a, std::int64_t b) {
    inc.Rows.push_back({.KeyA = a, .KeyB = b, .Kind = kind});
  };
  add(2, 5, 5);           // 0
  add(1, 5, 5);           // 1: same keys, other kind
  // Compared as signed, this KeyA would be -1 and sort before 0.
  add(1, UINT64_MAX, 0);  // 2: sorts after a KeyA of 0
  add(1, 0, 0);           // 3
  // Compared as unsigned, this KeyB would sort after 10.
  add(1, 7, -1);          // 4: -1 before 0
  add(1, 7, 0);           // 5
  add(1, 7, 10);          // 6
  EXPECT_EQ(inc.Lookup(2, 5, 5), 0);
  EXPECT_EQ(inc.Lookup(1, 5, 5), 1);
  EXPECT_EQ(inc.Lookup(1, UINT64_MAX, 0), 2);
  EXPECT_EQ(inc.Lookup(1, 0, 0), 3);
  EXPECT_EQ(inc.Lookup(1, 7, -1), 4);
  EXPECT_EQ(inc.Lookup(1, 7, 0), 5);
  EXPECT_EQ(inc.Lookup(1, 7, 10), 6);
  // The search stops at the row with KeyB 10, and only the comparison of the full key turns that
  // into -1.
  EXPECT_EQ(inc.Lookup(1, 7, 5), -1);  // between two rows
  EXPECT_EQ(inc.Lookup(3, 0, 0), -1);  // past the end
  EXPECT_EQ(inc.Lookup(0, 0, 0), -1);  // before the start
  EXPECT_EQ(inc.Lookup(2, UINT64_MAX, 0), -1);
}

}  // namespace
}  // namespace brevane::bvx
