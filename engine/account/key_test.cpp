/*
 * Checks how listing records are classified and sized, and the exact bytes of stored rows and key
 * records. The record tests start from the HardLink and Clone helpers and change one fact at a
 * time, in tables whose text names the failing case. The encoding tests pin single byte positions,
 * so a change of layout fails here even if encoding and decoding still match each other.
 */
#include "account/key.h"

#include <gtest/gtest.h>

#include <cstring>

#include "account/account_test_util.h"
#include "account/row.h"

namespace brevane::account {
namespace {

using testing::Clone;
using testing::HardLink;

TEST(SharedKindTest, ClassifiesEntries) {
  // It has full clone facts and two links, so only its kind keeps it from being shared.
  bridge::Record dir = Clone("d", 1, 9, 4096, 2);
  dir.Kind = bridge::kKindDir;
  bridge::Record single = HardLink("f", 5, 1, 10);
  bridge::Record noLinks = HardLink("f", 5, 3, 10);
  noLinks.Valid &= ~bridge::kValidLinkCount;
  // Two links let this record fall back to a hard link; with one link it would not be shared at
  // all.
  bridge::Record cloneWithoutFlags = Clone("c", 5, 9, 10, 2);
  cloneWithoutFlags.Valid &= ~bridge::kValidExtFlags;
  bridge::Record partlyShared = Clone("c", 5, 9, 10, 2);
  partlyShared.ExtFlags = bridge::kExtMayShareBlocks;
  // Clone gives it a single link by default, so once the clone test rejects id 0 the link test
  // rejects it as well.
  bridge::Record zeroCloneID = Clone("c", 5, 0, 10);
  bridge::Record symlink = HardLink("l", 5, 2, 10);
  symlink.Kind = bridge::kKindSymlink;

  struct Case {
    const char* what;
    bridge::Record r;
    std::uint8_t kind;
    Key key;
  } cases[] = {
      {"directory", dir, kNotShared, {}},
      {"single link", single, kNotShared, {}},
      {"link count not valid", noLinks, kNotShared, {}},
      {"hard link",
       HardLink("f", 5, 2, 10),
       kHardLink,
       {5, 1'700'000'000'123'456'789}},
      {"symlink with links",
       symlink,
       kHardLink,
       {5, 1'700'000'000'123'456'789}},
      {"full clone", Clone("c", 5, 9, 10), kClone, {9, 0}},
      {"hard-linked clone is a clone", Clone("c", 5, 9, 10, 3), kClone, {9, 0}},
      {"clone facts missing: its links count",
       cloneWithoutFlags,
       kHardLink,
       {5, 1'700'000'000'123'456'789}},
      {"partly shared: its links count",
       partlyShared,
       kHardLink,
       {5, 1'700'000'000'123'456'789}},
      {"clone id 0", zeroCloneID, kNotShared, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SharedKind(c.r), c.kind) << c.what;
    EXPECT_EQ(SharedKey(c.r), c.key) << c.what;
  }
}

TEST(ExclusiveBytesTest, FollowsWhatTheListingKnows) {
  bridge::Record base = HardLink("f", 1, 1, 100);
  // Differs from the allocation of 100, so each expected value shows which of the two figures was
  // used.
  base.PrivateSize = 30;
  auto with = [&](std::uint32_t valid, std::uint64_t ext) {
    bridge::Record r = base;
    // Replaces the helper's bits instead of adding to them, so a case knows only the facts it
    // lists.
    r.Valid = valid;
    r.ExtFlags = ext;
    return r;
  };
  const std::uint32_t kExt = bridge::kValidExtFlags;
  const std::uint32_t kPriv = bridge::kValidPrivateSize;
  struct Case {
    const char* what;
    bridge::Record r;
    ExclusiveSize want;
  } cases[] = {
      {"no extended flags", with(kPriv, 0x01), {100, true}},
      {"shares nothing", with(kExt | kPriv, 0), {100, false}},
      {"shares all", with(kExt | kPriv, 0x41), {100, false}},
      {"partial clone with private size", with(kExt | kPriv, 0x01), {30, true}},
      {"partial clone without private size", with(kExt, 0x01), {100, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExclusiveBytes(c.r), c.want) << c.what;
  }
}

TEST(RowTest, EncodesEightyEightBytesLittleEndian) {
  diskRow r;
  // Eight different bytes reveal the byte order: 08 must come first and 01 last. In two's
  // complement -2 is FE followed by seven FF, seen at offsets 8 and 15.
  r.Key = {0x0102030405060708ull, -2};
  r.Alloc = 1;
  r.Logical = 2;
  r.Private = 3;
  r.OwnerFileID = 4;
  r.NameOff = 5;
  r.Owner = 6;
  r.LCA = 7;
  r.Refs = 8;
  r.LinkCount = 9;
  r.Next = 10;
  r.Flags = 0x24;
  r.NameLen = 12;
  std::uint8_t buf[kRowBytes];
  // A nonzero fill exposes bytes that encodeRow leaves unwritten, above all the four at the end,
  // which must be 0.
  std::memset(buf, 0xAA, sizeof buf);
  encodeRow(r, buf);
  EXPECT_EQ(buf[0], 0x08);
  EXPECT_EQ(buf[7], 0x01);
  EXPECT_EQ(buf[8], 0xFE);
  EXPECT_EQ(buf[15], 0xFF);
  EXPECT_EQ(buf[56], 6);
  EXPECT_EQ(buf[76], 0x24);
  EXPECT_EQ(buf[80], 12);
  for (int i = 84; i < 88; ++i) EXPECT_EQ(buf[i], 0) << i;
  // The round trip covers the fields that have no byte check of their own.
  EXPECT_EQ(decodeRow(buf), r);
}

TEST(KeyRecordTest, ClonesSortBeforeHardLinksOfTheSameKey) {
  std::uint8_t clone[kKeyRecordBytes];
  std::uint8_t link[kKeyRecordBytes];
  // The clone has the larger id, so the order comes out right only if the kind byte at 16 is
  // compared before the id at 20.
  keyRecord({7, 0}, kClone, 5, clone);
  keyRecord({7, 0}, kHardLink, 1, link);
  EXPECT_LT(std::memcmp(clone, link, kKeyRecordBytes), 0);
  EXPECT_EQ(clone[16], 1);
  EXPECT_EQ(link[16], 2);
  EXPECT_EQ(keyRecordID(clone), 5u);
}

}  // namespace
}  // namespace brevane::account
