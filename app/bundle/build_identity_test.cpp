/*
 * Tests the identity strings, the release stamp and the reading of a bundle's Info.plist. The
 * identity and build kind tests pass in values and paths directly or ask about the test process
 * itself. The BundleTest cases work on a bundle laid out in a fresh temporary folder: WriteInfo
 * replaces the dictionary and Info reads it back from disk, so a test must write before it asks.
 */
#include "app/bundle/build_identity.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/bundle/build_kind.h"
#include "app/bundle/info_dictionary.h"

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;

TEST(BuildIdentityTest, MakeAndMigrated) {
  EXPECT_EQ(BuildIdentity::make("ABCDE12345", 42), "team:ABCDE12345");
  EXPECT_EQ(BuildIdentity::make("", 42), "inode:42");
  EXPECT_EQ(BuildIdentity::make(std::nullopt, 0), "inode:0");
  EXPECT_EQ(BuildIdentity::migrated(7, "team:ABCDE12345"), "team:ABCDE12345");
  // The stored 7 is kept and the current 42 ignored: without a team, an old answer stays with the
  // file it was given for.
  EXPECT_EQ(BuildIdentity::migrated(7, "inode:42"), "inode:7");
}

TEST(BuildIdentityTest, AnUnsignedBuildIsKnownByItsExecutablesInode) {
  struct stat st {};
  ASSERT_EQ(::stat("/proc/self/exe", &st), 0);
  // This holds because the test program sits outside a bundle, where the file asked is
  // /proc/self/exe itself.
  EXPECT_EQ(BuildIdentity::current(), "inode:" + std::to_string(st.st_ino));
  EXPECT_FALSE(BuildIdentity::ownTeam());
  EXPECT_FALSE(BuildIdentity::team(fs::path("/proc/self/exe")));
}

// The test creates none of these files; the answer is expected from the shape of the path. The
// last check is a program outside a bundle, which names itself.
TEST(BuildIdentityTest, EveryProgramOfABundleIsKnownByItsMainExecutable) {
  const fs::path main = "/opt/Brevane.app/Contents/MacOS/Brevane";
  for (const fs::path& running :
       {main, fs::path("/opt/Brevane.app/Contents/MacOS/Brevane-app"),
        fs::path("/opt/Brevane.app/Contents/Helpers/brevane-updater")}) {
    EXPECT_EQ(BuildIdentity::mainExecutable(running), main) << running;
  }
  EXPECT_EQ(BuildIdentity::mainExecutable("/usr/bin/brevane"),
            "/usr/bin/brevane");
}

TEST(BuildKindTest, OnlyTheBooleanStampMakesARelease) {
  struct Case {
    std::optional<Json> info;
    bool want;
  };
  // The rows that must fail are a missing dictionary, a missing key, false, the text "true", the
  // number 1, and a root that is an array instead of an object.
  const Case cases[] = {
      {std::nullopt, false},
      {Json::object(), false},
      {Json{{"CFBundleName", "Brevane"}}, false},
      {Json{{"BrevaneRelease", true}}, true},
      {Json{{"BrevaneRelease", false}}, false},
      {Json{{"BrevaneRelease", "true"}}, false},
      {Json{{"BrevaneRelease", 1}}, false},
      {Json::array({true}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildKind::isRelease(c.info), c.want)
        << (c.info ? c.info->dump() : "none");
  }
}

TEST(BuildKindTest, DevRealMakesADevelopmentBuildBehaveLikeARelease) {
  struct Case {
    std::map<std::string, std::string> env;
    bool release;
    bool want;
  };
  // With release true the variable makes no difference. Without it only the exact text "1" counts,
  // and "1 " shows that nothing is trimmed.
  const Case cases[] = {
      {{}, true, false},
      {{{"BREVANE_DEV_REAL", "0"}}, true, false},
      {{}, false, true},
      {{{"BREVANE_DEV_REAL", "1"}}, false, false},
      {{{"BREVANE_DEV_REAL", "true"}}, false, true},
      {{{"BREVANE_DEV_REAL", "yes"}}, false, true},
      {{{"BREVANE_DEV_REAL", "1 "}}, false, true},
      {{{"BREVANE_DEV_REAL", ""}}, false, true},
  };
  for (const Case& c : cases) {
    const EnvLookup lookup =
        [&c](const char* name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      // An unset variable must come back as nullopt and not as empty text, so that the first row
      // and the one with "" are different inputs.
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    const auto it = c.env.find("BREVANE_DEV_REAL");
    EXPECT_EQ(BuildKind::isDev(lookup, c.release), c.want)
        << (it == c.env.end() ? "unset" : it->second) << " " << c.release;
  }
}

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/brevane-bundle-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    base_ = dir;
    contents_ = base_ / "Brevane.app" / "Contents";
    fs::create_directories(contents_ / "MacOS");
    fs::create_directories(contents_ / "Helpers");
    // An empty file will do, as it is never run; its path is only the starting point for finding
    // the dictionary.
    std::ofstream(contents_ / "MacOS" / "Brevane") << "";
  }
  void TearDown() override { fs::remove_all(base_); }

  void WriteInfo(std::string_view bytes) const {
    std::ofstream(contents_ / "Info.plist", std::ios::binary) << bytes;
  }
  std::optional<Json> Info() const {
    return InfoDictionary::around(contents_ / "MacOS" / "Brevane");
  }

  // Wraps the given members in a complete property list. The raw string opens right at the XML
  // declaration, which must be the first thing in the file.
  static std::string XML(std::string_view members) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)" +
           std::string(members) + "</dict></plist>\n";
  }

  fs::path base_;
  fs::path contents_;
};

TEST_F(BundleTest, TheStampIsReadFromTheBundlesInfoPlist) {
  const std::string xml =
      XML("<key>CFBundleName</key><string>Brevane</string>"
          "<key>BrevaneRelease</key><true/>"
          "<key>Sizes</key><array><integer>3</integer><real>1.5</real></array>"
          "<key>Built</key><date>2026-03-01T12:00:00Z</date>");
  WriteInfo(xml);
  const std::optional<Json> info = Info();
  ASSERT_TRUE(info);
  // The date comes back as null, while the numbers inside the array keep their values. Comparing
  // the whole object also shows that no key is added or lost.
  EXPECT_EQ(*info, (Json{{"CFBundleName", "Brevane"},
                         {"BrevaneRelease", true},
                         {"Sizes", Json::array({3, 1.5})},
                         {"Built", nullptr}}));
  EXPECT_TRUE(BuildKind::isRelease(info));
  EXPECT_EQ(InfoDictionary::around(contents_ / "Helpers" / "brevane"), info)
      << "a helper reads its bundle's dictionary too";

  // The same dictionary in the binary form.
  plist_t root = nullptr;
  plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
  ASSERT_NE(root, nullptr);
  char* bin = nullptr;
  std::uint32_t size = 0;
  plist_to_bin(root, &bin, &size);
  plist_free(root);
  // The view has no terminator and points into libplist's buffer, so the file is written from bin
  // and size before the buffer is freed.
  WriteInfo(std::string_view(bin, size));
  free(bin);  // NOLINT: libplist's buffer
  EXPECT_EQ(Info(), info);

  // Takes the text "true" through the real file as well: the dictionary reads, but its stamp does
  // not count.
  WriteInfo(XML("<key>BrevaneRelease</key><string>true</string>"));
  EXPECT_FALSE(BuildKind::isRelease(Info()));
}

TEST_F(BundleTest, AnUnusableDictionaryIsAbsent) {
  EXPECT_FALSE(Info()) << "no Info.plist";
  // In order: plain text, an empty file, a valid list whose root is an array, and XML cut at 150
  // characters, which falls inside the opening plist tag.
  for (const std::string& bytes :
       {std::string("not a property list"), std::string(),
        std::string("<?xml version=\"1.0\"?><plist><array><true/></array>"
                    "</plist>"),
        XML("<key>BrevaneRelease</key><true/>").substr(0, 150)}) {
    WriteInfo(bytes);
    EXPECT_FALSE(Info()) << bytes;
  }
  // Far larger than any dictionary: not read at all.
  WriteInfo(XML("<key>BrevaneRelease</key><true/>"));
  // resize_file extends the file with zero bytes to one byte past the limit, while its start is
  // still a well-formed dictionary.
  fs::resize_file(contents_ / "Info.plist", InfoDictionary::kMaxBytes + 1);
  EXPECT_FALSE(Info());

  // An executable outside any bundle has no dictionary, even with an
  // Info.plist two folders up.
  fs::create_directories(base_ / "bin");
  std::ofstream(base_ / "Info.plist")
      << XML("<key>BrevaneRelease</key><true/>");
  EXPECT_FALSE(InfoDictionary::around(base_ / "bin" / "brevane"));
  // A bare name has no folders above it to search.
  EXPECT_FALSE(InfoDictionary::around("brevane"));
}

// Depends on the test program being built outside a bundle, as the inode test above does.
TEST(InfoDictionaryTest, ThisTestProgramSitsInNoBundle) {
  EXPECT_FALSE(InfoDictionary::running());
  EXPECT_FALSE(BuildKind::isRelease());
}

}  // namespace
}  // namespace brevane::kit
