/*
 * Checks the property-list parsing against fixed documents and the program runner on a machine
 * without the program. Two cut-down fixtures feed the parsers, small inline documents cover absent
 * keys and wrong types, and a binary copy made with libplist covers the second encoding. The
 * parser tests start no program; the last test needs its absence and skips itself otherwise.
 */
#include "ledger/diskutil.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <unistd.h>

#include <cstdlib>

#include "cli/json.h"

namespace brevane::ledger {
namespace {

// What `diskutil apfs list -plist` prints, cut down: two containers, keys
// the parser ignores (reals, dates, data, nested dictionaries) among the
// ones it reads, a volume without roles.
constexpr std::string_view kApfsList = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Containers</key>
	<array>
		<dict>
			<key>APFSContainerUUID</key>
			<string>0C1A5D4E-93C1-4B3E-9E05-6B7A2C1D9F10</string>
			<key>CapacityCeiling</key>
			<integer>994662584320</integer>
			<key>CapacityFree</key>
			<integer>123456789012</integer>
			<key>ContainerReference</key>
			<string>disk3</string>
			<key>PhysicalStores</key>
			<array>
				<dict>
					<key>DeviceIdentifier</key>
					<string>disk0s2</string>
					<key>Size</key>
					<integer>994662584320</integer>
				</dict>
			</array>
			<key>Volumes</key>
			<array>
				<dict>
					<key>APFSVolumeUUID</key>
					<string>7D3B2A10-1111-4C2D-8E3F-AAAAAAAAAAAA</string>
					<key>CapacityInUse</key>
					<integer>11234567890</integer>
					<key>CapacityQuota</key>
					<integer>0</integer>
					<key>Encryption</key>
					<true/>
					<key>Name</key>
					<string>Macintosh HD</string>
					<key>Roles</key>
					<array>
						<string>System</string>
					</array>
				</dict>
				<dict>
					<key>APFSVolumeUUID</key>
					<string>9E8F7A6B-2222-4D3C-9B1A-BBBBBBBBBBBB</string>
					<key>CapacityInUse</key>
					<integer>456789012345</integer>
					<key>Name</key>
					<string>Data &amp; more</string>
					<key>Roles</key>
					<array>
						<string>Data</string>
						<string>User</string>
					</array>
					<key>Ratio</key>
					<real>0.5</real>
					<key>Created</key>
					<date>2024-01-02T03:04:05Z</date>
					<key>Blob</key>
					<data>AAEC</data>
				</dict>
			</array>
		</dict>
		<dict>
			<key>APFSContainerUUID</key>
			<string>5B6C7D8E-3333-4E4F-8A9B-CCCCCCCCCCCC</string>
			<key>CapacityCeiling</key>
			<integer>524288000</integer>
			<key>CapacityFree</key>
			<integer>500000000</integer>
			<key>Volumes</key>
			<array>
				<dict>
					<key>APFSVolumeUUID</key>
					<string>DDDDDDDD-4444-4A4B-8C8D-DDDDDDDDDDDD</string>
					<key>CapacityInUse</key>
					<integer>20480</integer>
					<key>Name</key>
					<string>Scratch</string>
				</dict>
			</array>
		</dict>
	</array>
</dict>
</plist>
)";

// What `diskutil info -plist /` prints, cut down.
constexpr std::string_view kInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>APFSContainerReference</key>
	<string>disk3</string>
	<key>FilesystemType</key>
	<string>apfs</string>
	<key>MountPoint</key>
	<string>/System/Volumes/Data</string>
	<key>TotalSize</key>
	<integer>994662584320</integer>
	<key>VolumeUUID</key>
	<string>9E8F7A6B-2222-4D3C-9B1A-BBBBBBBBBBBB</string>
	<key>Writable</key>
	<true/>
</dict>
</plist>
)";

TEST(ParseDiskutilTest, ContainersAndVolumes) {
  auto got = ParseDiskutil(kApfsList);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 2u);
  const Container& c = (*got)[0];
  EXPECT_EQ(c.UUID, "0C1A5D4E-93C1-4B3E-9E05-6B7A2C1D9F10");
  EXPECT_EQ(c.Capacity, 994662584320u);
  EXPECT_EQ(c.Free, 123456789012u);
  ASSERT_EQ(c.Volumes.size(), 2u);
  // The fixture spells the ampersand as an XML entity, so this fails if raw element text came
  // through.
  EXPECT_EQ(c.Volumes[1].Name, "Data & more");
  EXPECT_EQ(c.Volumes[1].Roles, (std::vector<std::string>{"Data", "User"}));
  EXPECT_EQ(c.Volumes[1].CapacityInUse, 456789012345u);
  const APFSVolume& scratch = (*got)[1].Volumes.at(0);
  EXPECT_TRUE(scratch.Roles.empty());
  // Compared as text, this pins the key order as well as the values, and shows that absent roles
  // are written as an empty array rather than as null or no key.
  EXPECT_EQ(cli::DumpJSON(nlohmann::ordered_json((*got)[1])),
            R"({"UUID":"5B6C7D8E-3333-4E4F-8A9B-CCCCCCCCCCCC",)"
            R"("Capacity":524288000,"Free":500000000,"Volumes":[)"
            R"({"UUID":"DDDDDDDD-4444-4A4B-8C8D-DDDDDDDDDDDD",)"
            R"("Name":"Scratch","Roles":[],"CapacityInUse":20480}]})");
}

// An absent key means no containers, which differs from a key of the wrong type: that one is among
// the errors in BadInputIsAnError.
TEST(ParseDiskutilTest, NoContainersKey) {
  auto got = ParseDiskutil(R"(<plist version="1.0"><dict></dict></plist>)");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_TRUE(got->empty());
}

TEST(ParseVolumeInfoTest, VolumeUUID) {
  auto got = ParseVolumeInfo(kInfo);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, "9E8F7A6B-2222-4D3C-9B1A-BBBBBBBBBBBB");
  // A record with other keys but no VolumeUUID succeeds with an empty string, so a caller must
  // test for empty apart from testing for an error.
  auto absent = ParseVolumeInfo(
      R"(<plist version="1.0"><dict><key>X</key><string>y</string></dict></plist>)");
  ASSERT_TRUE(absent);
  EXPECT_EQ(*absent, "");
}

// Wraps the body in one container's Volumes array, so a case fails for the volume it holds and not
// for its surroundings. The body is pasted in as it stands and must be well-formed XML of its own.
std::string VolumeDict(std::string_view body) {
  return std::string(R"(<plist version="1.0"><dict><key>Containers</key>)"
                     R"(<array><dict><key>Volumes</key><array>)") +
         std::string(body) + "</array></dict></array></dict></plist>";
}

// The cases go from the outside in: no document, broken text, a document cut in half, a wrong
// root, a wrong Containers value or item, then a volume that is no dictionary and volume fields of
// the wrong type. The string "12" for CapacityInUse must fail too, so numbers are not converted
// from text.
TEST(ParseDiskutilTest, BadInputIsAnError) {
  const std::string cases[] = {
      "",
      "not a plist",
      std::string(kApfsList.substr(0, kApfsList.size() / 2)),
      R"(<plist version="1.0"><array></array></plist>)",
      R"(<plist version="1.0"><dict><key>Containers</key><string>x</string></dict></plist>)",
      R"(<plist version="1.0"><dict><key>Containers</key><array><string>x</string></array></dict></plist>)",
      VolumeDict("<string>not a volume</string>"),
      VolumeDict("<dict><key>CapacityInUse</key><string>12</string></dict>"),
      VolumeDict(
          "<dict><key>Roles</key><array><integer>1</integer></array></dict>"),
      VolumeDict("<dict><key>Roles</key><string>Data</string></dict>"),
      VolumeDict("<dict><key>Name</key><integer>3</integer></dict>"),
  };
  for (const std::string& c : cases) {
    auto got = ParseDiskutil(c);
    EXPECT_FALSE(got) << c;
    // error() may be read only when there is no value, so a case that wrongly parses is reported
    // above and skipped here.
    if (!got) {
      EXPECT_TRUE(got.error().message().starts_with("plist: ")) << c;
    }
  }
  EXPECT_FALSE(ParseVolumeInfo("<plist><array/></plist>"));
  EXPECT_FALSE(ParseVolumeInfo(""));
}

// Every prefix and a few damaged copies of both fixtures, as XML and as a
// binary property list: each parses or fails, none crashes.
TEST(ParseDiskutilTest, TruncatedAndDamagedNeverCrash) {
  plist_t root = nullptr;
  plist_from_xml(kApfsList.data(), static_cast<std::uint32_t>(kApfsList.size()),
                 &root);
  ASSERT_NE(root, nullptr);
  char* bin = nullptr;
  std::uint32_t bin_len = 0;
  plist_to_bin(root, &bin, &bin_len);
  // Freed before the next assertion, since a failed ASSERT returns from the test at once.
  plist_free(root);
  ASSERT_NE(bin, nullptr);
  const std::string binary(bin, bin_len);
  plist_to_bin_free(bin);
  // The undamaged binary must parse first; otherwise the loops below might only ever reach an
  // early rejection.
  ASSERT_TRUE(ParseDiskutil(binary));

  for (const std::string& whole :
       {std::string(kApfsList), std::string(kInfo), binary}) {
    // n stops short of the full size, so the first input is empty and the last lacks one byte.
    // Results are dropped because some cuts may still parse, for instance one that loses only the
    // final newline.
    for (std::size_t n = 0; n < whole.size(); ++n) {
      (void)ParseDiskutil(std::string_view(whole).substr(0, n));
      (void)ParseVolumeInfo(std::string_view(whole).substr(0, n));
    }
    // Damage piles up: each round flips four bits of one more byte, 0, 7, 14 and so on, and keeps
    // the earlier ones. An opening '<' (0x3C) becomes 'f' (0x66) in the first round.
    std::string damaged = whole;
    for (std::size_t i = 0; i < damaged.size(); i += 7) {
      damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
      (void)ParseDiskutil(damaged);
    }
  }
}

TEST(DiskutilTest, FailsWhereThereIsNoDiskutil) {
  if (::access(kDiskutilPath, X_OK) == 0) GTEST_SKIP() << "diskutil exists";
  bvx::Context ctx;
  auto out = diskutil(ctx, {"apfs", "list", "-plist"});
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().message().find(kDiskutilPath), std::string::npos);
  // The facts come from the local layer instead.
  EXPECT_TRUE(Diskutil(ctx));
  EXPECT_TRUE(VolumeUUID(ctx, "/"));
}

}  // namespace
}  // namespace brevane::ledger
