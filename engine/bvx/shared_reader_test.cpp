#include "bvx/shared_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "bvx/shared_test_util.h"
#include "crc32c/crc32c.h"

namespace brevane::bvx {
namespace {

using testing::ReadAll;
using testing::ScratchDir;
using testing::TestObject;
using testing::WriteFakeIndex;
using testing::WriteShared;

constexpr std::uint32_t kID = 0x1234ABCD;
constexpr std::uint32_t kNodes = 40;
const char* const kCorrupt = "bvx: invalid or corrupt index";

std::uint8_t* U8(std::string& s) {
  return reinterpret_cast<std::uint8_t*>(s.data());
}

// Small but covers every section, a hard link pair and a shared group.
std::vector<TestObject> SmallObjects() {
  return {{4096, 4000, {5, 5}, 2, kObjectHardLink},
          {8192, 8192, {3, 9, 30}, 0, kObjectClone},
          {100, 90, {9, 39}, 0, kObjectClone | kObjectApprox}};
}

// Sets the section CRCs and the header CRC after the test changed bytes.
void FixChecksums(std::string& f) {
  std::uint8_t* h = U8(f);
  for (int k = 0; k < 6; ++k) {
    std::uint8_t* e = h + 40 + 24 * k;
    StoreU32(e + 16, crc32c::Value(h + LoadU64(e), LoadU64(e + 8)));
  }
  StoreU32(h + 12, 0);
  StoreU32(h + 12, crc32c::Value(h, 256));
}

// Opens, verifies and reads everything; the first error, or none.
Status ReadEverything(const std::string& path, std::uint32_t id,
                      std::uint32_t nodes) {
  SharedSide side(path, id, nodes);
  if (auto s = side.VerifyShared(); !s) return s;
  auto n = side.SharedLen();
  if (!n) return std::unexpected(n.error());
  for (std::uint32_t i = 0; i < *n; ++i) {
    if (auto o = side.SharedObject(i); !o) return std::unexpected(o.error());
  }
  return side.ForEachObjectRefs(
      [](std::uint32_t, std::span<const NodeID>) -> Status { return {}; });
}

class SharedReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    index_ = WriteFakeIndex(dir_, kNodes);
    ASSERT_TRUE(WriteShared(index_, kID, SmallObjects()));
    good_ = ReadAll(path());
  }
  std::string path() const { return dir_ / "x.bvs"; }
  // Replaces the file by a new one (renaming or truncating over it would
  // make ext4 flush on close, which makes the sweep slow).
  void Put(const std::string& bytes) {
    ::unlink(path().c_str());
    int fd = ::open(path().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(files::WriteFd(fd, bytes.data(), bytes.size()));
    ::close(fd);
  }

  ScratchDir dir_;
  std::string index_;
  std::string good_;
};

TEST_F(SharedReaderTest, RefusesAFileOfAnotherIndex) {
  for (auto [id, nodes] : {std::pair{kID + 1, kNodes}, {kID, kNodes + 1}}) {
    SharedSide side(path(), id, nodes);
    auto s = side.loadShared();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), kCorrupt);
    // The attempt is made once and its error kept.
    EXPECT_EQ(side.SharedObject(0).error().message(), kCorrupt);
    EXPECT_EQ(side.SharedLen().error().message(), kCorrupt);
  }
  EXPECT_TRUE(ReadEverything(path(), kID, kNodes));
}

TEST_F(SharedReaderTest, MissingFileGivesTheSystemError) {
  SharedSide side(dir_ / "none.bvs", kID, kNodes);
  auto s = side.VerifyShared();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().sys_errno(), ENOENT);
}

TEST_F(SharedReaderTest, DamagedListIsFoundByVerifyNotByOpen) {
  std::string f = good_;
  std::uint64_t lists = LoadU64(U8(f) + 40 + 24 * 4);
  f[lists + 1] ^= 0x01;
  Put(f);
  SharedSide side(path(), kID, kNodes);
  EXPECT_TRUE(side.loadShared());
  EXPECT_TRUE(side.SharedObject(1));
  EXPECT_EQ(side.VerifyShared().error().message(), kCorrupt);
  auto each = side.ForEachObjectRefs(
      [](std::uint32_t, std::span<const NodeID>) -> Status { return {}; });
  EXPECT_EQ(each.error().message(), kCorrupt);
  EXPECT_EQ(side.checkSharedCRCs().error().message(), kCorrupt);
}

TEST_F(SharedReaderTest, ClosedSideAnswersClosed) {
  SharedSide side(path(), kID, kNodes);
  ASSERT_TRUE(side.VerifyShared());
  ASSERT_TRUE(side.Close());
  EXPECT_TRUE(side.Close());
  EXPECT_EQ(side.loadShared().error().message(), "bvx: index closed");
  EXPECT_EQ(side.SharedObject(0).error().message(), "bvx: index closed");
}

// A group whose reference count is huge, with a header count to match and
// every checksum fixed up, must not make the reader allocate for it.
TEST_F(SharedReaderTest, GroupCountIsBoundedByTheBytesLeft) {
  // One object referenced once from node 2.
  ASSERT_TRUE(WriteShared(index_, kID, {{10, 10, {2}, 0, kObjectClone}}));
  std::string f = ReadAll(path());
  std::uint8_t* h = U8(f);
  std::uint64_t off1 = LoadU64(h + 40 + 24);
  ASSERT_EQ(LoadU64(h + 48 + 24), 3u);  // node 2, n 1, object 0
  // Rebuild section 1 with n = 2^40 (6 varint bytes instead of 1), which
  // shifts the later sections by 5 bytes; their offsets and gaps follow.
  std::string group;
  PutVarint(group, 2);
  PutVarint(group, std::uint64_t{1} << 40);
  PutVarint(group, 0);
  std::string rebuilt = f.substr(0, off1) + group;
  std::uint64_t end = off1 + group.size();
  for (int k = 2; k < 6; ++k) {
    std::uint8_t* e = h + 40 + 24 * k;
    std::uint64_t old = LoadU64(e), len = LoadU64(e + 8);
    std::uint64_t at = (end + 7) / 8 * 8;
    rebuilt.append(at - end, '\0');
    rebuilt += f.substr(old, len);
    StoreU64(U8(rebuilt) + 40 + 24 * k, at);
    end = at + len;
  }
  StoreU64(U8(rebuilt) + 48 + 24, group.size());
  StoreU64(U8(rebuilt) + 24, std::uint64_t{1} << 41);  // reference count
  FixChecksums(rebuilt);
  Put(rebuilt);

  SharedSide side(path(), kID, kNodes);
  ASSERT_TRUE(side.loadShared());
  ASSERT_TRUE(side.checkSharedCRCs());
  GroupCursor g = side.objects()->refsFrom(0);
  std::vector<std::uint32_t> ids;
  EXPECT_FALSE(g.next(ids));
  EXPECT_EQ(g.status().error().message(), kCorrupt);
  EXPECT_LT(ids.capacity(), 1024u);
  EXPECT_EQ(side.VerifyShared().error().message(), kCorrupt);
}

// Every single-byte change and every truncation is refused by open or
// verify; none crashes and none verifies.
TEST_F(SharedReaderTest, EveryFlipAndTruncationIsRefused) {
  ASSERT_TRUE(ReadEverything(path(), kID, kNodes));
  for (std::size_t i = 0; i < good_.size(); ++i) {
    for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
      std::string f = good_;
      f[i] = static_cast<char>(f[i] ^ mask);
      Put(f);
      EXPECT_FALSE(ReadEverything(path(), kID, kNodes))
          << "byte " << i << " mask " << int(mask);
    }
  }
  for (std::size_t n = 0; n < good_.size(); ++n) {
    Put(good_.substr(0, n));
    auto s = ReadEverything(path(), kID, kNodes);
    ASSERT_FALSE(s) << "length " << n;
    EXPECT_EQ(s.error().message(), kCorrupt);
  }
  Put(good_ + std::string(8, '\0'));
  EXPECT_FALSE(ReadEverything(path(), kID, kNodes));
}

// Changes that keep every checksum valid reach the structural checks.
TEST_F(SharedReaderTest, StructuralDamageWithValidChecksums) {
  std::uint64_t objs = LoadU64(U8(good_) + 40);
  std::uint64_t groups = LoadU64(U8(good_) + 40 + 24);
  std::uint64_t lists = LoadU64(U8(good_) + 40 + 24 * 4);
  struct Case {
    const char* name;
    std::size_t at;
    std::uint8_t value;
  };
  const std::vector<Case> cases = {
      {"owner beyond the nodes", objs + 4, 45},
      {"flag byte high bit", objs + 7, 0x14},
      {"group node delta", groups, 4},
      {"group object id", groups + 2, 2},
      {"list node", lists + 1, 6},
      {"list count", lists, 3},
  };
  for (const Case& c : cases) {
    std::string f = good_;
    f[c.at] = static_cast<char>(c.value);
    FixChecksums(f);
    Put(f);
    auto s = ReadEverything(path(), kID, kNodes);
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error().message(), kCorrupt) << c.name;
  }
}

TEST_F(SharedReaderTest, FileTruncatedWhileMappedGivesAnError) {
  std::vector<TestObject> objects;
  for (NodeID n = 0; n < 3000; ++n) {
    objects.push_back({n, n, {n % kNodes}, 0, kObjectClone});
  }
  ASSERT_TRUE(WriteShared(index_, kID, objects));
  SharedSide side(path(), kID, kNodes);
  ASSERT_TRUE(side.loadShared());
  ASSERT_EQ(::truncate(path().c_str(), 0), 0);
  auto s = side.VerifyShared();
  ASSERT_FALSE(s);
  EXPECT_TRUE(
      s.error().message().starts_with("bvx: mapped file became inaccessible: "))
      << s.error().message();
  auto o = side.SharedObject(2999);
  ASSERT_FALSE(o);
  EXPECT_TRUE(o.error().message().starts_with(
      "bvx: mapped file became inaccessible: "));
}

}  // namespace
}  // namespace brevane::bvx
