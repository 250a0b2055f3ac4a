/*
 * Runs Store against a real directory tree under a temporary home. Most tests build generations
 * with the fixture's Generation, which goes through NewPath and WriteIndex, then add damaged,
 * pending or stray files by hand, call one Store method and compare the names that remain or come
 * back. Stamps are whole seconds counted from zero, so the expected order can be read from the
 * numbers. The last test leaves the fixture aside and changes an environment variable instead.
 */
#include "store/store.h"

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "gtest/gtest.h"
#include "store/root_key.h"
#include "store/test_index.h"

namespace brevane::store {
namespace {

using testing::Exists;
using testing::TempDir;
using testing::WriteIndex;
using testing::WriteText;
namespace fs = std::filesystem;

// Stamps count nanoseconds, so a generation made at 2 * kSecond is named 0000000002000000000.bvx.
constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::string_view kStoreRoot = "/Users/jorvin";
// The two halves of every byte differ, so swapped digits or a changed byte order would show
// against kVolumeHex.
constexpr VolumeUUID kVolume = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};
constexpr std::string_view kVolumeHex = "0123456789abcdef1032547698badcfe";

Time At(std::int64_t ns) { return Time(std::chrono::nanoseconds(ns)); }

std::string BaseName(const std::string& path) {
  return fs::path(path).filename().string();
}

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : store_{home_.path() + "/index"} {}

  // Writes a generation (index, and side files when asked) and returns the
  // index path.
  std::string Generation(std::int64_t ns, bool sides = true,
                         const VolumeUUID& volume = kVolume) {
    // Checked with EXPECT because the fatal ASSERT macros work only in functions that return void.
    auto path = store_.NewPath(kStoreRoot, At(ns), volume);
    EXPECT_TRUE(path.has_value());
    WriteIndex(*path, std::string(kStoreRoot), ns, volume);
    if (sides) {
      // These six bytes are what the List test expects as SharedSize.
      WriteText(SiblingPath(*path, ".bvs"), "shared");
      WriteText(SiblingPath(*path, ".bvi"), "inc");
    }
    return *path;
  }
  // Spells out the directory of kStoreRoot on kVolume without asking NewPath, so the tests can
  // check NewPath against it. Generations on another volume are not in here.
  std::string RootDir() {
    return store_.Base + "/" + std::string(kVolumeHex) + "/" +
           RootKey(kStoreRoot);
  }

  // Must stay declared before store_: members are initialised in declaration order, and the
  // constructor builds Base from home_.path(). Base itself is not created here, so a test starts
  // with no store until it calls NewPath or writes files.
  TempDir home_;
  Store store_;
};

TEST_F(StoreTest, NewPathMakesPrivateDirectoriesAndNamesByStamp) {
  auto path = store_.NewPath(kStoreRoot, At(kSecond), kVolume);
  ASSERT_TRUE(path.has_value()) << path.error().message();
  // One second is 1000000000, ten digits, so nine zeros pad it to 19.
  EXPECT_EQ(*path, RootDir() + "/0000000001000000000.bvx");
  EXPECT_FALSE(Exists(*path));  // no file is created
  // The parents are checked as well as the last directory, since NewPath has to make all three.
  for (const std::string& dir :
       {store_.Base, store_.Base + "/" + std::string(kVolumeHex), RootDir()}) {
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
}

TEST_F(StoreTest, StampsHaveNineteenDigitsAndSortAsTimesDo) {
  // The values rise, so sorted names prove that text order equals time order. They include both
  // ends of the range: 0 becomes nineteen zeros, and INT64_MAX, 9223372036854775807, fills all 19
  // digits with no padding.
  const std::int64_t times[] = {
      0, 1, 999, kSecond, 10 * kSecond, 1'700'000'000 * kSecond + 5, INT64_MAX};
  std::vector<std::string> names;
  for (std::int64_t t : times) {
    auto stamp = Stamp(At(t));
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->size(), 19u) << t;
    EXPECT_TRUE(std::ranges::all_of(
        *stamp, [](char c) { return c >= '0' && c <= '9'; }));
    names.push_back(*stamp + ".bvx");
  }
  EXPECT_TRUE(std::ranges::is_sorted(names));
  // A minus sign would break both the width and the order, so times before 1970 are refused.
  EXPECT_FALSE(Stamp(At(-1)).has_value());
}

TEST_F(StoreTest, NewPathFailsWhenTheDirectoryCannotBeMade) {
  // A regular file takes the name of Base, so no directory can be made beneath it.
  WriteText(home_.path() + "/index", "a file where the store should be");
  auto path = store_.NewPath(kStoreRoot, At(kSecond), kVolume);
  ASSERT_FALSE(path.has_value());
}

TEST_F(StoreTest, IndexesAreNewestFirstWithoutPendingOrSideFiles) {
  std::string a = Generation(1 * kSecond);
  std::string b = Generation(2 * kSecond);
  // This name ends in ".bvx" and has the highest stamp, so only the leading dot keeps it off the
  // front of the list.
  WriteText(RootDir() + "/.0000000003000000000.bvx", "pending");
  WriteText(RootDir() + "/.bvx-rows-123", "scratch");
  auto found = Indexes(RootDir());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, (std::vector<std::string>{b, a}));
  // A missing directory is an error for Indexes, whereas RootDirs answers a missing Base with an
  // empty list.
  EXPECT_FALSE(Indexes(RootDir() + "/missing").has_value());
}

TEST_F(StoreTest, PruneKeepsNewestTwoWithTheirSideFilesAndDropsOrphans) {
  std::string oldest = Generation(1 * kSecond);
  std::string middle = Generation(2 * kSecond);
  // The newest generation gets only one side file, so the test also covers a kept index whose
  // ".bvi" does not exist.
  std::string newest = Generation(3 * kSecond, /*sides=*/false);
  WriteText(SiblingPath(newest, ".bvs"), "kept");  // only the .bvs
  // Side files of a generation whose index never appeared.
  WriteText(RootDir() + "/0000000004000000000.bvs", "orphan");
  // The orphans carry a later stamp than any index, so being new must not save them; what counts
  // is whether their index is kept.
  WriteText(RootDir() + "/0000000004000000000.bvi", "orphan");
  // Not generation files: left alone.
  WriteText(RootDir() + "/notes.bvs", "x");
  WriteText(RootDir() + "/.0000000005000000000.bvs", "pending");

  ASSERT_TRUE(store_.Prune(kStoreRoot).has_value());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(RootDir())) {
    left.push_back(e.path().filename().string());
  }
  // A directory iterator gives names in no set order. After sorting, the dot name comes first,
  // then the digits, then "notes.bvs".
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{
                      ".0000000005000000000.bvs",
                      "0000000002000000000.bvi",
                      "0000000002000000000.bvs",
                      "0000000002000000000.bvx",
                      "0000000003000000000.bvs",
                      "0000000003000000000.bvx",
                      "notes.bvs",
                  }));
  EXPECT_FALSE(Exists(oldest));
  EXPECT_TRUE(Exists(middle));
}

// Files at the newest generation's name that do not open: none of them
// counts towards the two kept, so the good generations stay and the damaged
// file goes with its side files.
TEST_F(StoreTest, PruneCountsOnlyGenerationsThatOpen) {
  // One way to spoil the newest generation: make receives the path NewPath chose and puts
  // something there that must not open as an index.
  struct hostile {
    std::string_view what;
    std::function<void(const std::string& path)> make;
  };
  const hostile cases[] = {
      {"half-written",
       [](const std::string& path) {
         WriteText(path,
                   testing::IndexBytes(std::string(kStoreRoot), 3 * kSecond)
                       .substr(0, 200));
       }},
      {"empty", [](const std::string& path) { WriteText(path, ""); }},
      {"garbage",
       [](const std::string& path) {
         WriteText(path, std::string(4096, '\x5a'));
       }},
      {"flipped section byte",
       [](const std::string& path) {
         std::string bytes =
             testing::IndexBytes(std::string(kStoreRoot), 3 * kSecond);
         // The file keeps its full length and only one bit of its last byte changes, so a check of
         // size or of the beginning alone would not notice.
         bytes[bytes.size() - 1] ^= 0x01;  // the statistics section
         WriteText(path, bytes);
       }},
      {"a folder", [](const std::string& path) { fs::create_directory(path); }},
  };
  for (const hostile& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty store; otherwise the generations that survived the case
    // before would still be there.
    fs::remove_all(store_.Base);
    std::string first = Generation(1 * kSecond);
    std::string second = Generation(2 * kSecond);
    auto third = store_.NewPath(kStoreRoot, At(3 * kSecond), kVolume);
    ASSERT_TRUE(third.has_value());
    c.make(*third);
    WriteText(SiblingPath(*third, ".bvs"), "shared");
    WriteText(SiblingPath(*third, ".bvi"), "inc");

    ASSERT_TRUE(store_.Prune(kStoreRoot).has_value());
    // If the damaged third file counted as one of the two, this oldest generation would be
    // removed. Its survival shows that it was not counted.
    EXPECT_TRUE(Exists(first));
    EXPECT_TRUE(Exists(SiblingPath(first, ".bvs")));
    EXPECT_TRUE(Exists(second));
    // Holds for the folder case too: an empty directory under an index name is removed, unlike the
    // filled one in PruneStopsAtARemovalThatFails.
    EXPECT_FALSE(Exists(*third));
    EXPECT_FALSE(Exists(SiblingPath(*third, ".bvs")));
    EXPECT_FALSE(Exists(SiblingPath(*third, ".bvi")));
  }
}

TEST_F(StoreTest, NewestIsTheNewestStampWhetherItOpensOrNot) {
  // No directory exists for the root yet, and that has to come back as ErrNoIndex rather than as a
  // failed read.
  EXPECT_TRUE(store_.Newest(kStoreRoot).error().Is(ErrNoIndex()));
  Generation(1 * kSecond);
  auto broken = store_.NewPath(kStoreRoot, At(2 * kSecond), kVolume);
  ASSERT_TRUE(broken.has_value());
  WriteText(*broken, "not an index");
  auto newest = store_.Newest(kStoreRoot);
  ASSERT_TRUE(newest.has_value());
  // Latest would pass over this file; Newest must return it, because it goes by the stamp alone.
  EXPECT_EQ(*newest, *broken);
}

// With the clock set back, now is older than the root's newest generation:
// a new one named by now would sort before it and be pruned or passed over.
TEST_F(StoreTest, NextCreatedSortsAfterEveryGeneration) {
  const Time now = At(100 * kSecond);
  auto empty = store_.NextCreated(kStoreRoot, now);
  ASSERT_TRUE(empty.has_value());
  // With nothing to follow, now comes back unchanged.
  EXPECT_EQ(*empty, now);

  Generation(50 * kSecond);
  auto behind = store_.NextCreated(kStoreRoot, now);
  ASSERT_TRUE(behind.has_value());
  // The newest stamp, 50 s, is already behind now at 100 s, so there is no need to move it.
  EXPECT_EQ(*behind, now);

  VolumeUUID other = kVolume;
  other[0] = 0x00;
  Generation(200 * kSecond);
  Generation(300 * kSecond, true, other);  // another volume counts too
  auto ahead = store_.NextCreated(kStoreRoot, now);
  ASSERT_TRUE(ahead.has_value());
  // The stamps are 50 s and 200 s on one volume and 300 s on the other, with now at 100 s. The
  // highest over both volumes wins, and one nanosecond more gives 300000000001.
  EXPECT_EQ(*ahead, At(300 * kSecond + 1));
  auto name = Stamp(*ahead);
  ASSERT_TRUE(name.has_value());
  // The names differ only in the last digit of the stamp, which is enough for text order.
  EXPECT_GT(*name + ".bvx", "0000000300000000000.bvx");

  // A name that is no stamp but sorts last could never be followed.
  WriteText(RootDir() + "/zzz.bvx", "x");
  // The letter z sorts after every digit, so no stamp could come later than this name. The call
  // has to fail and say which file is in the way.
  auto stuck = store_.NextCreated(kStoreRoot, now);
  ASSERT_FALSE(stuck.has_value());
  EXPECT_NE(stuck.error().message().find("zzz.bvx"), std::string::npos);
}

TEST_F(StoreTest, PruneKeepsTwoPerVolumeAndToleratesAnEmptyStore) {
  ASSERT_TRUE(store_.Prune(kStoreRoot).has_value());  // no store yet
  VolumeUUID other = kVolume;
  other[0] = 0xff;
  // Three generations on each of two volumes: a limit applied to the root as a whole would leave
  // two files, but the limit per directory leaves four.
  for (int i = 1; i <= 3; ++i) {
    Generation(i * kSecond);
    Generation(i * kSecond, true, other);
  }
  ASSERT_TRUE(store_.Prune(kStoreRoot).has_value());
  auto dirs = store_.RootDirs(kStoreRoot);
  ASSERT_TRUE(dirs.has_value());
  ASSERT_EQ(dirs->size(), 2u);
  for (const std::string& dir : *dirs) {
    auto kept = Indexes(dir);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->size(), 2u) << dir;
  }
}

TEST_F(StoreTest, PruneStopsAtARemovalThatFails) {
  Generation(1 * kSecond);
  Generation(2 * kSecond);
  Generation(3 * kSecond);
  // A directory with content under the oldest index's name cannot be
  // removed as a file.
  std::string stuck = RootDir() + "/0000000000500000000.bvx";
  // Half a second is the lowest stamp here, so this entry falls outside the two that are kept and
  // Prune has to try to remove it. The directory inside makes that removal fail.
  fs::create_directories(stuck + "/inside");
  auto pruned = store_.Prune(kStoreRoot);
  ASSERT_FALSE(pruned.has_value());
  EXPECT_NE(pruned.error().message().find("0000000000500000000.bvx"),
            std::string::npos);
}

TEST_F(StoreTest, SweepTempsRemovesLeftoversOfThisRootOnly) {
  Generation(1 * kSecond, /*sides=*/false);
  const std::string dir = RootDir();
  const std::string kept_index = dir + "/0000000001000000000.bvx";
  // Covers each rule of IsWriterLeftover: a dot before a final name, the three prefixes that end
  // in a dash, and the ".tmp" ending.
  for (std::string_view name :
       {".0000000002000000000.bvx", ".0000000002000000000.bvs",
        ".0000000002000000000.bvi", ".bvx-rows-123", ".bvx-names-abc",
        ".bvx-publish-x", ".bvs-tmp1", ".bvi-tmp2", "carried.json.tmp"}) {
    WriteText(dir + "/" + std::string(name), "left behind");
  }
  // Matches none of those rules, so it has to survive although it begins like a writer's file.
  WriteText(dir + "/.bvxnotes", "not ours");  // no dash, no final name

  const std::string key = RootKey(kStoreRoot);
  const std::string other_key = RootKey("/somewhere/else");
  // Makes a scratch directory with nested content, so the sweep must remove a whole tree and not
  // just an empty directory.
  auto scratch = [&](std::string_view name, bool old) {
    std::string path = store_.Base + "/" + std::string(name);
    fs::create_directories(path + "/sub");
    WriteText(path + "/sub/file", "x");
    if (old) {
      struct utimbuf times = {0, 0};
      // Set after the content is written, because adding an entry renews a directory's
      // modification time. The time lies one minute past the 24 hours that the sweep allows.
      times.actime = times.modtime = ::time(nullptr) - 86'400 - 60;
      ::utime(path.c_str(), &times);
    }
    return path;
  };
  // Four directories for the sweep's decisions: this root's own goes even when new; another root's
  // stays even when old, because the dash after its key marks it as belonging to a root; names
  // without a further dash are judged by age alone.
  std::string own_new = scratch(".scan-" + key + "-fresh", false);
  std::string other_old = scratch(".scan-" + other_key + "-x", true);
  std::string loose_new = scratch(".scan-abc", false);
  std::string loose_old = scratch(".scan-def", true);
  // Has this root's prefix but is a plain file, and the sweep removes only directories from Base.
  WriteText(store_.Base + "/.scan-" + key + "-file", "not a directory");

  ASSERT_TRUE(store_.SweepTemps(kStoreRoot).has_value());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) {
    left.push_back(e.path().filename().string());
  }
  std::ranges::sort(left);
  EXPECT_EQ(left,
            (std::vector<std::string>{".bvxnotes", BaseName(kept_index)}));
  EXPECT_FALSE(Exists(own_new));
  EXPECT_TRUE(Exists(other_old));
  EXPECT_TRUE(Exists(loose_new));
  EXPECT_FALSE(Exists(loose_old));
  EXPECT_TRUE(Exists(store_.Base + "/.scan-" + key + "-file"));
}

TEST_F(StoreTest, SweepTempsOfAnEmptyStoreDoesNothing) {
  // RootDirs yields an empty list and the read of Base then fails, which SweepTemps treats as
  // nothing to do.
  EXPECT_TRUE(store_.SweepTemps(kStoreRoot).has_value());
}

TEST_F(StoreTest, LatestAndGenerationsPassOverIndexesThatDoNotOpen) {
  auto none = store_.Latest(kStoreRoot);
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(none.error().Is(ErrNoIndex()));
  EXPECT_EQ(none.error().message(), "no index for this root");
  auto empty = store_.Generations(kStoreRoot);
  ASSERT_TRUE(empty.has_value());
  // Latest reports the lack of an index as an error, but Generations reports it as an empty list.
  EXPECT_TRUE(empty->empty());

  std::string first = Generation(1 * kSecond);
  std::string second = Generation(2 * kSecond);
  // The newest is damaged: a half-written file.
  auto third = store_.NewPath(kStoreRoot, At(3 * kSecond), kVolume);
  ASSERT_TRUE(third.has_value());
  // The first 200 bytes of a real index, so the file begins correctly and then breaks off.
  WriteText(
      *third,
      testing::IndexBytes(std::string(kStoreRoot), 3 * kSecond).substr(0, 200));

  auto latest = store_.Latest(kStoreRoot);
  ASSERT_TRUE(latest.has_value());
  EXPECT_EQ(*latest, second);
  auto gens = store_.Generations(kStoreRoot);
  ASSERT_TRUE(gens.has_value());
  // The damaged third generation takes up neither of the two places, so the first still appears.
  EXPECT_EQ(*gens, (std::vector<std::string>{second, first}));
}

TEST_F(StoreTest, LatestLooksAcrossVolumesByStamp) {
  VolumeUUID other = kVolume;
  other[0] = 0x00;  // sorts before kVolume's directory
  std::string a = Generation(1 * kSecond);
  // The middle stamp sits on the volume whose directory sorts first. Ordering by full path would
  // give c, a, b and so return c and a; ordering by stamp returns c and b.
  std::string b = Generation(2 * kSecond, true, other);
  std::string c = Generation(3 * kSecond);
  auto gens = store_.Generations(kStoreRoot);
  ASSERT_TRUE(gens.has_value());
  EXPECT_EQ(*gens, (std::vector<std::string>{c, b}));
  // Another root's indexes are not this root's.
  EXPECT_FALSE(store_.Latest("/Users/jorvin/Documents").has_value());
}

TEST_F(StoreTest, ListReportsEveryIndexThatOpensNewestFirst) {
  std::string a = Generation(2 * kSecond);
  std::string b = Generation(1 * kSecond, /*sides=*/false);
  VolumeUUID other = kVolume;
  other[15] = 0x00;
  auto c_path = store_.NewPath("/Volumes/Data", At(3 * kSecond), other);
  ASSERT_TRUE(c_path.has_value());
  WriteIndex(*c_path, "/Volumes/Data", 3 * kSecond, other);
  // Same creation time as a: found order (path order) decides.
  auto d_path = store_.NewPath("/x", At(2 * kSecond), kVolume);
  ASSERT_TRUE(d_path.has_value());
  WriteIndex(*d_path, "/x", 2 * kSecond, kVolume);
  // Not listed: a damaged index, a pending name, a file at the wrong depth.
  WriteText(RootDir() + "/0000000009000000000.bvx", "garbage");
  // A real index with a high stamp, so only its dot name can keep it out of the list. The one
  // directly in Base, written next, is just as readable and is left out for its depth.
  WriteIndex(RootDir() + "/.0000000008000000000.bvx", "/Users/jorvin",
             8 * kSecond);
  WriteIndex(store_.Base + "/top.bvx", "/top", 8 * kSecond);

  auto list = store_.List();
  ASSERT_TRUE(list.has_value());
  std::vector<std::string> paths;
  for (const Entry& e : *list) paths.push_back(e.Path);
  // Both have the stamp of 2 s, so path order decides between them. It depends on the root keys,
  // which the test does not assume, so it sorts the two paths itself.
  std::vector<std::string> ad = {a, *d_path};
  std::ranges::sort(ad);
  EXPECT_EQ(paths, (std::vector<std::string>{*c_path, ad[0], ad[1], b}));

  const Entry& entry_a = *std::ranges::find(*list, a, &Entry::Path);
  EXPECT_EQ(entry_a.Root, kStoreRoot);
  EXPECT_EQ(entry_a.Volume, kVolume);
  EXPECT_EQ(entry_a.Created, At(2 * kSecond));
  EXPECT_EQ(entry_a.Nodes, 1u);
  EXPECT_EQ(entry_a.Size, static_cast<std::int64_t>(fs::file_size(a)));
  EXPECT_EQ(entry_a.SharedSize, 6);  // "shared"
  const Entry& entry_b = *std::ranges::find(*list, b, &Entry::Path);
  // This generation was written without side files, and a missing ".bvs" counts as zero bytes
  // rather than as an error.
  EXPECT_EQ(entry_b.SharedSize, 0);
  EXPECT_EQ((*list)[0].Root, "/Volumes/Data");
  EXPECT_EQ((*list)[0].Volume, other);
}

TEST_F(StoreTest, ListOfAMissingStoreIsEmpty) {
  auto list = store_.List();
  // A Base that does not exist is an empty store, not a failure, just as in RootDirs.
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());
}

TEST(StoreDefault, IsTheStoreDirectoryWithIndex) {
  const char* saved = std::getenv("BREVANE_HOME");
  // Copied before the first setenv, because changing the variable may invalidate the pointer
  // getenv returned.
  std::string old = saved != nullptr ? saved : "";
  ::setenv("BREVANE_HOME", "/tmp/brevane-home-test/", 1);
  auto store = Store::Default();
  ASSERT_TRUE(store.has_value()) << store.error().message();
  // The home was given with a trailing slash, and the joined path must not contain a double one.
  EXPECT_EQ(store->Base, "/tmp/brevane-home-test/index");
  EXPECT_FALSE(Exists("/tmp/brevane-home-test"));  // nothing is created
  ::setenv("BREVANE_HOME", "relative/home", 1);
  // A relative home is refused; it would mean a different store for each working directory.
  EXPECT_FALSE(Store::Default().has_value());
  // An unset variable and an empty one are different states, so the pointer decides between
  // restoring and unsetting, not the copied string.
  if (saved != nullptr) {
    ::setenv("BREVANE_HOME", old.c_str(), 1);
  } else {
    ::unsetenv("BREVANE_HOME");
  }
}

}  // namespace
}  // namespace brevane::store
