#include "codesig/signer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "codesig/signature.h"
#include "codesig/test_macho.h"

namespace brevane::codesig {
namespace {

using namespace testing;

Bytes View(const ByteString& s) {
  return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

class SignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    dir_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
           "/codesig-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir_.data()), nullptr);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Result<Signer> Read(const ByteString& bytes) {
    const std::string path = dir_ + "/exe";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return ReadSigner(path);
  }

  std::string dir_;
};

TEST_F(SignerTest, ThinFilesInEveryLayout) {
  const Signer want{"app.brevane.engine", "TEAM123456"};
  for (bool is64 : {true, false}) {
    for (bool big_endian : {false, true}) {
      auto got = Read(MachO(
          {.is64 = is64, .big_endian = big_endian, .signature = Signature()}));
      ASSERT_TRUE(got) << is64 << big_endian << ": " << got.error().message();
      EXPECT_EQ(*got, want) << is64 << big_endian;
    }
  }
}

TEST_F(SignerTest, TeamOnlyFromSignaturesThatCarryOne) {
  struct Case {
    const char* what;
    CodeDirectorySpec spec;
    Signer want;
  };
  const Case cases[] = {
      {"ad hoc",
       {.team = "TEAM123456", .flags = 0x2},
       {"app.brevane.engine", ""}},
      {"before team ids",
       {.team = "TEAM123456", .version = 0x20100},
       {"app.brevane.engine", ""}},
      {"first version with team ids",
       {.version = 0x20200},
       {"app.brevane.engine", "TEAM123456"}},
      {"no team offset", {.team = ""}, {"app.brevane.engine", ""}},
  };
  for (const Case& c : cases) {
    auto got = Read(MachO({.signature = Signature(c.spec)}));
    ASSERT_TRUE(got) << c.what << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.what;
  }
}

TEST_F(SignerTest, UniversalFileGivesItsFirstSlice) {
  const ByteString first =
      MachO({.signature = Signature({.identifier = "first", .team = "T1"})});
  const ByteString second =
      MachO({.signature = Signature({.identifier = "second", .team = "T2"})});
  auto got = Read(Universal({first, second}));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, (Signer{"first", "T1"}));

  got = Read(Universal({MachO({}), second}));
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(ErrNotSigned()));

  got = Read(Universal({}));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "universal binary without slices");
}

TEST_F(SignerTest, UnsignedExecutablesAreNotSigned) {
  for (const ByteString& bytes :
       {MachO({}), MachO({.is64 = false, .big_endian = true}),
        MachO({.filler_commands = 0}),
        ByteString("\x7F"
                   "ELF\x02\x01\x01",
                   7)}) {
    auto got = Read(bytes);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().Is(ErrNotSigned())) << got.error().message();
  }
  // This very test program is an ELF executable of this system.
  auto self = ReadSigner("/proc/self/exe");
  ASSERT_FALSE(self);
  EXPECT_TRUE(self.error().Is(ErrNotSigned())) << self.error().message();
}

TEST_F(SignerTest, FilesThatAreNotExecutables) {
  for (const ByteString& bytes :
       {ByteString(), ByteString("#!/bin/sh\necho hi\n"),
        ByteString("\xCA\xFE"), ByteString("\xCF\xFA\xED\xFE", 4)}) {
    auto got = Read(bytes);
    ASSERT_FALSE(got);
    EXPECT_FALSE(got.error().Is(ErrNotSigned())) << got.error().message();
  }
  auto missing = ReadSigner(dir_ + "/none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().sys_errno(), ENOENT);
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  auto fifo = ReadSigner(dir_ + "/fifo");  // must not hang
  ASSERT_FALSE(fifo);
}

// Field offsets in MachO({}) with one filler command (64-bit, little-endian):
// header 0..31, filler 32..55, signature command 56..71.
TEST_F(SignerTest, MalformedLoadCommandsEndTheWalk) {
  const ByteString good =
      MachO({.signature = Signature(), .filler_commands = 1});
  auto with = [&good](std::size_t at, std::uint32_t v) {
    ByteString b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    return b;
  };
  struct Case {
    const char* what;
    ByteString bytes;
    std::string error;
  };
  const Case cases[] = {
      {"command of size 0", with(36, 0),
       "Mach-O load command 0 has a bad size (0)"},
      {"command beyond the table", with(36, 1000),
       "Mach-O load command 0 has a bad size (1000)"},
      {"table beyond the file", with(20, 5000),
       "Mach-O load commands beyond the end of the file"},
      {"huge table", with(20, 0xFFFFFFF0), "Mach-O load commands too large"},
      {"signature beyond the file", with(64, 0xFFFFFF00),
       "code signature beyond the end of the file"},
      {"signature of 16 MiB + 1", with(68, 16'777'217),
       "code signature too large"},
      {"truncated header", good.substr(0, 20), "truncated Mach-O header"},
  };
  for (const Case& c : cases) {
    auto got = Read(c.bytes);
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error().message(), c.error) << c.what;
  }
  // More commands than the table holds: the walk stops at the table's end.
  ByteString many = MachO({.filler_commands = 1});
  SetBE32(many, 16, 0xFFFFFFFF);
  auto got = Read(many);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "Mach-O load command 1 truncated");
  // A signature of exactly 16 MiB is allowed, so it is read and runs into
  // the end of the (short) file instead.
  auto at_limit = Read(with(68, 16u << 20));
  ASSERT_FALSE(at_limit);
  EXPECT_EQ(at_limit.error().message(),
            "code signature beyond the end of the file");
}

TEST_F(SignerTest, UniversalHeadersBeyondTheFile) {
  ByteString fat = Universal({MachO({.signature = Signature()})});
  ByteString far = fat;
  SetBE32(far, 16, 0x7FFFFFFF);  // first slice's offset
  ByteString huge = fat;
  SetBE32(huge, 20, 0xFFFFFFFF);  // first slice's size
  for (const ByteString& bytes : {far, huge}) {
    auto got = Read(bytes);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(),
              "universal slice beyond the end of the file");
  }
  auto cut = Read(fat.substr(0, 20));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message(),
            "universal header beyond the end of the file");
}

TEST(ParseSignature, BlobsWithoutADirectory) {
  struct Case {
    const char* what;
    ByteString blob;
    std::string error;
  };
  ByteString huge_count = Signature();
  SetBE32(huge_count, 8, 0xFFFFFFFF);
  ByteString far_offset = SuperBlob({{0, CodeDirectory({})}});
  SetBE32(far_offset, 16, 0xFFFFFFF0);
  const Case cases[] = {
      {"empty", "", "no code signature blob"},
      {"wrong magic", CodeDirectory({}), "no code signature blob"},
      {"no slot 0", SuperBlob({{1, CodeDirectory({})}, {0x10000, "r"}}),
       "no code directory"},
      {"no entries", SuperBlob({}), "no code directory"},
      {"entry cut off", SuperBlob({{0, CodeDirectory({})}}).substr(0, 19),
       "no code directory"},
      {"offset beyond the blob", far_offset, "no code directory"},
      {"identifier offset 0",
       SuperBlob({{0, CodeDirectory({.identifier = ""})}}),
       "code directory without an identifier"},
      {"directory too short", SuperBlob({{0, CodeDirectory({}).substr(0, 23)}}),
       "bad code directory"},
  };
  for (const Case& c : cases) {
    auto got = ParseSignature(View(c.blob));
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error().message(), c.error) << c.what;
  }
  // A count far beyond the entries still finds slot 0 among the real ones.
  auto got = ParseSignature(View(huge_count));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->Identifier, "app.brevane.engine");
}

TEST(ParseCodeDirectory, TextsMustEndInsideTheDirectory) {
  const ByteString cd = CodeDirectory({.identifier = "id", .team = "TEAM"});
  // The team's terminating zero cut off: no team, identifier still fine.
  auto got = ParseCodeDirectory(View(cd.substr(0, cd.size() - 1)));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, (Signer{"id", ""}));

  // The directory's own length ends it before the identifier's zero, even
  // though more bytes follow.
  ByteString short_length = cd + ByteString(16, '\0');
  SetBE32(short_length, 4, 90);
  got = ParseCodeDirectory(View(short_length));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "code directory without an identifier");

  // A length below 24 or beyond the bytes is not used.
  for (std::uint32_t length : {0u, 23u, 100000u}) {
    ByteString b = cd;
    SetBE32(b, 4, length);
    got = ParseCodeDirectory(View(b));
    ASSERT_TRUE(got) << length;
    EXPECT_EQ(*got, (Signer{"id", "TEAM"})) << length;
  }
}

// Every single-byte change and every truncation of a signed universal file
// gives an answer or an error, never a crash or a read out of bounds (the
// sanitizer build checks the latter).
TEST_F(SignerTest, CorruptionSweep) {
  const ByteString good = Universal(
      {MachO({.signature = Signature(), .filler_commands = 1}),
       MachO({.is64 = false, .big_endian = true, .signature = Signature()})});
  const std::string path = dir_ + "/exe";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << good;
  ASSERT_TRUE(ReadSigner(path));
  // A signer read from damaged bytes is still a whole one.
  auto check = [](const Result<Signer>& got) {
    if (got) {
      EXPECT_FALSE(got->Identifier.empty());
    }
  };
  // The file is changed in place, one byte at a time, then cut shorter and
  // shorter.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int answered = 0;
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (std::uint8_t x : {0x01, 0x80, 0xFF}) {
      const char changed = static_cast<char>(good[i] ^ static_cast<char>(x));
      ASSERT_EQ(::pwrite(fd, &changed, 1, static_cast<off_t>(i)), 1);
      auto got = ReadSigner(path);
      check(got);
      if (got) ++answered;
    }
    ASSERT_EQ(::pwrite(fd, &good[i], 1, static_cast<off_t>(i)), 1);
  }
  for (std::size_t n = good.size(); n-- > 0;) {
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(n)), 0);
    check(ReadSigner(path));
  }
  ::close(fd);
  // Changes to padding, code bytes and the second slice leave the first
  // slice's signer readable.
  EXPECT_GT(answered, 0);

  // The signature blob on its own, through the blob parser.
  const ByteString blob = Signature();
  for (std::size_t i = 0; i < blob.size(); ++i) {
    for (std::uint8_t x : {0x01, 0x80, 0xFF}) {
      ByteString b = blob;
      b[i] = static_cast<char>(static_cast<std::uint8_t>(b[i]) ^ x);
      check(ParseSignature(View(b)));
    }
  }
  for (std::size_t n = 0; n < blob.size(); ++n) {
    check(ParseSignature(View(blob.substr(0, n))));
  }
}

}  // namespace
}  // namespace brevane::codesig
