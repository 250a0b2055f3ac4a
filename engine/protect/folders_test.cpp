/*
 * Checks the path rules that decide which folders under a home are protected, then the exclusion
 * and refusal rules built on them. Cases that compare path text use a made-up home, /h, while the
 * MediaIn and Excludes tests take theirs from a TestHome. Several expectations use fixed list
 * positions, so adding, removing or reordering a table entry shifts them.
 */
#include "protect/folders.h"

#include <gtest/gtest.h>

#include "protect/rules.h"
#include "protect/tables.h"
#include "protect/test_home.h"

namespace brevane::protect {
namespace {

const std::vector<std::string> kNone;

TEST(Folders, DirsJoinsAllThreeTables) {
  std::vector<std::string> dirs = Dirs("/h/");
  // The tables follow each other: 14 kTCC folders at 0 to 13, 47 kVault folders at 14 to 60 and 2
  // kCloud folders at 61 and 62. The checks below pin both ends of each part.
  ASSERT_EQ(dirs.size(), 63u);
  EXPECT_EQ(dirs[0], "/h/Desktop");
  EXPECT_EQ(dirs[13], "/h/Library/Caches/com.apple.Music");
  EXPECT_EQ(dirs[14], "/h/Library/Accounts");
  EXPECT_EQ(dirs[60], "/h/Library/Caches/familycircled");
  EXPECT_EQ(dirs[61], "/h/Library/Mobile Documents");
  EXPECT_EQ(dirs[62], "/h/Library/CloudStorage");
  EXPECT_TRUE(Dirs("").empty());
}

TEST(Folders, WithinComparesWholeComponents) {
  struct Case {
    const char* path;
    const char* dir;
    bool want;
  };
  // A plain prefix test would get two of these wrong: /h/Documents2 is a sibling of /h/Documents,
  // and /h/Documents/../Desktop leads out to /h/Desktop. Doubled slashes, "." parts and a trailing
  // slash do not change the answer.
  for (const Case& c : std::initializer_list<Case>{
           {"/h/Documents", "/h/Documents", true},
           {"/h/Documents/x", "/h/Documents", true},
           {"/h/Documents2", "/h/Documents", false},
           {"/h/Doc", "/h/Documents", false},
           {"/h//Documents/./x/", "/h/Documents/", true},
           {"/h/Documents/../Desktop", "/h/Documents", false},
           {"/anything", "/", true},
           {"/", "/", true},
           {"/h", "/h/Documents", false}}) {
    EXPECT_EQ(Within(c.path, c.dir), c.want) << c.path << " in " << c.dir;
  }
}

TEST(Folders, FolderFindsTheHoldingProtectedFolder) {
  struct Case {
    const char* path;
    const char* folder;
    bool cloud;
  };
  // /h/Library and /h give empty text although protected folders lie below them: Folder looks for
  // a folder that holds the path, and Touches covers the other direction.
  for (const Case& c : std::initializer_list<Case>{
           {"/h/Documents/Projects", "/h/Documents", false},
           {"/h/Documents2", "", false},
           {"/h/Library/Cookies", "/h/Library/Cookies", false},
           {"/h/Library/Caches/com.apple.Safari/x",
            "/h/Library/Caches/com.apple.Safari", false},
           {"/h/Library/CloudStorage/Drive", "/h/Library/CloudStorage", true},
           {"/h/Library", "", false},
           {"/h", "", false},
           {"/Applications", "", false}}) {
    FolderMatch m = Folder("/h", c.path);
    EXPECT_EQ(m.folder, c.folder) << c.path;
    EXPECT_EQ(m.cloud, c.cloud) << c.path;
  }
  EXPECT_EQ(Folder("", "/h/Documents").folder, "");
  // Only the kTCC folder itself counts, so neither a path inside one nor a kVault folder can serve
  // as an allow entry.
  EXPECT_TRUE(IsTCC("/h", "/h/Documents/"));
  EXPECT_FALSE(IsTCC("/h", "/h/Documents/x"));
  EXPECT_FALSE(IsTCC("/h", "/h/Library/Cookies"));
}

TEST(Folders, TouchesAndInMedia) {
  // Touches holds in both directions: / and /h/Library contain protected folders,
  // /h/Documents/Projects lies in one, and /h/Code does neither.
  EXPECT_TRUE(Touches("/h", "/"));
  EXPECT_TRUE(Touches("/h", "/h"));
  EXPECT_TRUE(Touches("/h", "/h/Library"));
  EXPECT_TRUE(Touches("/h", "/h/Documents/Projects"));
  EXPECT_FALSE(Touches("/h", "/h/Code"));
  EXPECT_FALSE(Touches("/h", "/Applications"));
  EXPECT_FALSE(Touches("", "/"));

  struct Case {
    const char* path;
    bool want;
  };
  // Everything below a library counts too. A star may match nothing, which makes .photoslibrary
  // alone a library, while a literal name must match whole: Movies/TV is one and Movies/TV2 is
  // not.
  for (const Case& c : std::initializer_list<Case>{
           {"/h/Pictures/Photos Library.photoslibrary", true},
           {"/h/Pictures/Photos Library.photoslibrary/database/x", true},
           {"/h/Pictures/.photoslibrary", true},
           {"/h/Pictures/Photo Booth Library", true},
           {"/h/Pictures/Holidays", false},
           {"/h/Pictures", false},
           {"/h/Music/Music/Media", true},
           {"/h/Music/iTunes", true},
           {"/h/Movies/TV", true},
           {"/h/Movies/Old.tvlibrary", true},
           {"/h/Movies/TV2", false},
           {"/other/Pictures/A.photoslibrary", false},
           {"/h", false}}) {
    EXPECT_EQ(InMedia("/h", c.path), c.want) << c.path;
  }
  EXPECT_TRUE(MatchComponent("*.tv*", "a.tvlibrary"));
  // The stars can take X and YbZ; without the closing c no split works.
  EXPECT_TRUE(MatchComponent("a*b*c", "aXbYbZc"));
  EXPECT_FALSE(MatchComponent("a*b*c", "aXbYbZ"));
  EXPECT_TRUE(MatchComponent("*", ""));
}

TEST(Folders, MediaInListsLibrariesOfAllowedFoldersOnly) {
  TestHome t;
  ASSERT_TRUE(t.ok());
  const std::string& h = t.home();
  EXPECT_TRUE(MediaIn(h, {}).empty());
  // Photos Library comes before Photo Booth Library, which is not alphabetical order.
  EXPECT_EQ(
      MediaIn(h, {h + "/Pictures/"}),
      (std::vector<std::string>{h + "/Pictures/Photos Library.photoslibrary",
                                h + "/Pictures/Photo Booth Library"}));
  EXPECT_EQ(MediaIn(h, {h + "/Music", h + "/Movies"}),
            (std::vector<std::string>{h + "/Music/Music"}));
}

TEST(Rules, ExcludesOfAHomeRoot) {
  TestHome t;
  ASSERT_TRUE(t.ok());
  const std::string& h = t.home();

  std::vector<std::string> docs = Excludes(h, false, false, {h + "/Documents"});
  // Allowing Documents drops one of the 14 kTCC folders, so Downloads moves up to index 1 and the
  // kVault part starts at 13.
  ASSERT_EQ(docs.size(), 13u + 47u + 2u);
  EXPECT_EQ(docs[0], h + "/Desktop");
  EXPECT_EQ(docs[1], h + "/Downloads");
  EXPECT_EQ(docs[13], h + "/Library/Accounts");
  EXPECT_EQ(docs[61], h + "/Library/CloudStorage");

  std::vector<std::string> pics = Excludes(h, false, false, {h + "/Pictures"});
  // Pictures itself is open, but its two libraries are listed after the 60 kTCC and kVault
  // entries, at 60 and 61, ahead of the cloud folders.
  ASSERT_EQ(pics.size(), 13u + 47u + 2u + 2u);
  EXPECT_EQ(pics[60], h + "/Pictures/Photos Library.photoslibrary");
  EXPECT_EQ(pics[61], h + "/Pictures/Photo Booth Library");

  // Full Disk Access settles consent, not downloads, so the cloud folders stay.
  EXPECT_EQ(Excludes(h, true, false, {}),
            (std::vector<std::string>{h + "/Library/Mobile Documents",
                                      h + "/Library/CloudStorage"}));
  EXPECT_TRUE(Excludes(h, false, true, {}).empty());
  EXPECT_TRUE(Excludes(h, true, true, {}).empty());
}

TEST(Rules, Refused) {
  const std::string kProtectedTail =
      " is privacy-protected: it needs Full Disk Access (without it macOS "
      "would ask for permission)";
  const std::string kMediaLibTail =
      " is in a media library (Photos, Music or TV): it needs Full Disk "
      "Access (without it macOS would ask for permission)";
  const std::string kCloudText =
      " is a cloud folder: scanning it could download files";
  const std::string lib = "/h/Pictures/Photos Library.photoslibrary";
  struct Case {
    std::string path;
    bool fda;
    bool include;
    std::vector<std::string> allow;
    std::string want;
  };
  // The cases pin which rule wins: an allowed Pictures does not open the photo library in it, and
  // a cloud folder is refused even with Full Disk Access. The roots /h and / may be scanned
  // because they only contain protected folders, which Excludes then leaves out.
  const std::vector<Case> cases{
      {"/h/Documents/Projects",
       false,
       false,
       {},
       "/h/Documents" + kProtectedTail},
      {"/h/Documents/Projects", false, false, {"/h/Documents"}, ""},
      {"/h/Documents/Projects",
       false,
       false,
       {"/h/Desktop"},
       "/h/Documents" + kProtectedTail},
      {"/h/Documents/Projects", true, false, {}, ""},
      {"/h/Documents/Projects", false, true, {}, ""},
      {"/h/Documents2", false, false, {}, ""},
      {lib, false, false, {}, lib + kMediaLibTail},
      {lib, false, false, {"/h/Pictures/"}, lib + kMediaLibTail},
      {lib, true, false, {}, ""},
      {"/h/Library/Cookies",
       false,
       false,
       {},
       "/h/Library/Cookies" + kProtectedTail},
      {"/h/Library/Cookies", true, false, {}, ""},
      {"/h/Library/CloudStorage/Drive",
       false,
       false,
       {},
       "/h/Library/CloudStorage" + kCloudText},
      {"/h/Library/CloudStorage/Drive",
       true,
       false,
       {},
       "/h/Library/CloudStorage" + kCloudText},
      {"/h/Library/CloudStorage/Drive", true, true, {}, ""},
      {"/h", false, false, {}, ""},
      {"/", false, false, {}, ""},
      {"/Applications", false, false, {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Refused("/h", c.path, c.fda, c.include, c.allow), c.want)
        << c.path << " fda=" << c.fda << " include=" << c.include;
  }
  EXPECT_EQ(Refused("", "/h/Documents", false, false, kNone), "");
}

}  // namespace
}  // namespace brevane::protect
