/*
 * Checks that a staged listing hands back what was added, in order, whether it stays in memory or
 * moves to a scratch file, and that the staging budget gets back what was lent. Records are made
 * from an index by recordFor and rebuilt from the same index by expectSame, so no list of expected
 * values is kept. Listings are filled with add, flushed if they went to disk, read with each and
 * then closed where a loan is at stake. The last test works one level lower, on the bytes of a
 * single written entry.
 */
#include "scan/staging.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bvx/format.h"

namespace brevane::scan {
namespace {

std::string spillDir() {
  const char* t = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so the spill path never becomes an empty string.
  return t != nullptr && *t != 0 ? t : "/tmp";
}

// A record whose every field derives from i, so order and contents can be
// checked after a round trip.
bridge::Record recordFor(std::uint64_t i, std::string& name) {
  // The offset keeps names at eight bytes for any i below 9,000,000: i = 42 gives "f1000042".
  name = "f" + std::to_string(1000000 + i);
  bridge::Record r;
  // Name only points into the caller's string, so that string must outlive the record and stay
  // unchanged while it is in use. This is why name is an out parameter.
  r.Name = {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()};
  r.Kind = static_cast<std::uint8_t>(1 + i % 4);
  r.FileID = i * 7 + 1;
  // Negative for every i above 0, so the sign has to survive the round trip.
  r.Crtime = -static_cast<std::int64_t>(i) * 1000;
  r.Mtime = static_cast<std::int64_t>(i) * 3;
  r.Flags = static_cast<std::uint32_t>(i & 0xff);
  r.EntryCount = static_cast<std::uint32_t>(i % 17);
  r.LinkCount = static_cast<std::uint32_t>(i % 3);
  r.Valid = 0x1fff;
  r.Err = i % 1000 == 0 ? 13 : 0;
  r.MountPoint = i % 5 == 0;
  r.OtherDevice = i % 3 == 0;
  r.Logical = i << 20;
  r.Alloc = i << 12;
  // The complement sets the high bits, which a field cut to 32 bits would lose.
  r.CloneID = ~i;
  r.ExtFlags = i % 2 ? 0x41 : 0;
  r.PrivateSize = i * 11;
  return r;
}

void expectSame(const bridge::Record& got, std::uint64_t i) {
  std::string name;
  bridge::Record want = recordFor(i, name);
  // A fatal assertion in a helper returns from the helper only; the calling test goes on to its
  // next record.
  ASSERT_EQ(got.NameText(), name);
  EXPECT_EQ(got.Kind, want.Kind);
  EXPECT_EQ(got.FileID, want.FileID);
  EXPECT_EQ(got.Crtime, want.Crtime);
  EXPECT_EQ(got.Mtime, want.Mtime);
  EXPECT_EQ(got.Flags, want.Flags);
  EXPECT_EQ(got.EntryCount, want.EntryCount);
  EXPECT_EQ(got.LinkCount, want.LinkCount);
  EXPECT_EQ(got.Valid, want.Valid);
  EXPECT_EQ(got.Err, want.Err);
  EXPECT_EQ(got.MountPoint, want.MountPoint);
  EXPECT_EQ(got.OtherDevice, want.OtherDevice);
  EXPECT_EQ(got.Logical, want.Logical);
  EXPECT_EQ(got.Alloc, want.Alloc);
  EXPECT_EQ(got.CloneID, want.CloneID);
  EXPECT_EQ(got.ExtFlags, want.ExtFlags);
  EXPECT_EQ(got.PrivateSize, want.PrivateSize);
}

// 200,000 entries: the listing borrows from the budget in loans of at
// least 64 KiB until it runs dry, then moves to a scratch file, and gives
// everything back; the entries come back in order across the switch.
TEST(StagedListing, LargeListingKeepsOrderAcrossTheSwitchToDisk) {
  constexpr std::int64_t kAllowance = 128 << 10;
  constexpr std::int64_t kBudget = 1 << 20;
  constexpr std::uint64_t kN = 200000;
  auto budget = std::make_shared<stagingBudget>(kBudget);
  stagedListing staged(budget);
  std::string name;
  std::uint64_t spilledAt = 0;
  std::int64_t lastLeft = kBudget;
  for (std::uint64_t i = 0; i < kN; ++i) {
    ASSERT_TRUE(staged.add(kAllowance, spillDir(), recordFor(i, name)));
    if (!staged.onDisk()) {
      // What this add took from the budget: nothing while the current loan lasts, otherwise at
      // least one whole loan step.
      std::int64_t step = lastLeft - budget->left();
      EXPECT_TRUE(step == 0 || step >= kStagingLoanStep) << step;
      lastLeft = budget->left();
      // This listing is the only borrower, so whatever the budget lacks must be what the listing
      // holds.
      EXPECT_EQ(staged.reserved(), kBudget - budget->left());
      EXPECT_LE(staged.bytes(), kAllowance + staged.reserved());
    } else if (spilledAt == 0) {
      // Zero doubles as "not spilled yet", which works because the switch is asserted below to
      // come after record 1000.
      spilledAt = i;
      EXPECT_LT(lastLeft, kStagingLoanStep);  // the budget ran dry first
      EXPECT_EQ(budget->left(), kBudget);     // and got it all back
      EXPECT_EQ(staged.reserved(), 0);
    }
  }
  ASSERT_GT(spilledAt, 1000u);
  ASSERT_TRUE(staged.flush());
  EXPECT_EQ(staged.n(), static_cast<std::int64_t>(kN));
  // Counts the records seen and is also the index expected next, so a skipped, repeated or swapped
  // record fails the comparison, and the final count catches a listing that ends early.
  std::uint64_t next = 0;
  ASSERT_TRUE(staged.each([&](const bridge::Record& r) -> Status {
    expectSame(r, next++);
    return {};
  }));
  EXPECT_EQ(next, kN);
  staged.close();
  staged.close();  // twice is harmless
  // The loan went back at the switch to disk, so this checks that neither close returns it again.
  EXPECT_EQ(budget->left(), kBudget);
}

TEST(StagedListing, InMemoryListingReturnsItsLoanOnClose) {
  auto budget = std::make_shared<stagingBudget>(1 << 20);
  stagedListing staged(budget);
  std::string name;
  // Fifty records outgrow the 1,000-byte allowance, but a single loan is enough to keep them in
  // memory.
  for (std::uint64_t i = 0; i < 50; ++i) {
    ASSERT_TRUE(staged.add(1000, spillDir(), recordFor(i, name)));
  }
  EXPECT_FALSE(staged.onDisk());
  EXPECT_EQ(staged.reserved(), kStagingLoanStep);  // one loan covers it
  std::uint64_t next = 0;
  ASSERT_TRUE(staged.each([&](const bridge::Record& r) -> Status {
    expectSame(r, next++);
    return {};
  }));
  EXPECT_EQ(next, 50u);
  staged.close();
  EXPECT_EQ(budget->left(), 1 << 20);
}

TEST(StagedListing, WithoutBudgetGoesToDiskPastTheAllowance) {
  // With no budget there is nothing to borrow, so the allowance alone decides when the listing
  // spills.
  stagedListing staged;
  std::string name;
  for (std::uint64_t i = 0; i < 100; ++i) {
    ASSERT_TRUE(staged.add(1024, spillDir(), recordFor(i, name)));
  }
  EXPECT_TRUE(staged.onDisk());
  ASSERT_TRUE(staged.flush());
  std::uint64_t next = 0;
  Status stop = staged.each([&](const bridge::Record& r) -> Status {
    expectSame(r, next);
    // Fails on the tenth record, index 9. The error must come out of each unchanged, and next
    // staying at 10 shows that no further record was delivered.
    if (++next == 10) return Fail("enough");
    return {};
  });
  ASSERT_FALSE(stop);
  EXPECT_EQ(stop.error().message(), "enough");
  EXPECT_EQ(next, 10u);
}

TEST(StagedListing, UnwritableSpillFolderFailsTheAdd) {
  stagedListing staged;
  std::string name;
  Status s;
  // A default Status is success, so the loop starts, and it stops at the first failed add with
  // that failure still in s. Earlier adds may succeed while the entries fit in the allowance.
  for (std::uint64_t i = 0; i < 100 && s; ++i) {
    s = staged.add(512, "/nonexistent-brevane-spill", recordFor(i, name));
  }
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().sys_errno(), 0);
}

TEST(StagedRecord, RoundTripAndOverlongName) {
  std::string name;
  std::string out;
  writeEntry(out, recordFor(42, name));
  ASSERT_EQ(out.size(), kStagedHeader + name.size());
  // Later edits to out overwrite bytes in place and never resize it, so p stays valid to the end
  // of the test.
  const auto* p = reinterpret_cast<const std::uint8_t*>(out.data());
  EXPECT_EQ(p[90], 1) << "record 42 is on another device";
  for (std::size_t i = 91; i < kStagedHeader; ++i) EXPECT_EQ(p[i], 0);
  bridge::Record r;
  brevane::Result<std::size_t> len = readEntry(p, r);
  ASSERT_TRUE(len);
  EXPECT_EQ(*len, name.size());
  // readEntry gives back the name's length; the test attaches the name bytes, which follow the
  // fixed header.
  r.Name = {p + kStagedHeader, *len};
  expectSame(r, 42);

  // Any non-zero mount-point byte reads as set; a name above 1,024 bytes
  // is a corrupt record.
  out[89] = 7;
  ASSERT_TRUE(readEntry(p, r));
  EXPECT_TRUE(r.MountPoint);
  // Overwrites the stored name length with one more than the limit.
  bvx::StoreU32(reinterpret_cast<std::uint8_t*>(out.data()) + 64, 1025);
  brevane::Result<std::size_t> bad = readEntry(p, r);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Is(ErrUnexpectedEOF()));
  EXPECT_EQ(bad.error().message(), "unexpected EOF");
}

}  // namespace
}  // namespace brevane::scan
