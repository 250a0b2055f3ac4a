/*
 * Checks how folder sizes are encoded, stored, carried over to a scan that couldn't read those
 * folders, measured from an index and merged into a table of known sizes. The Compute and Measure
 * tests mostly have OpenTree write small index files and compare the resulting entries with ones
 * worked out by hand. The others use literal entries and strings, or files in a temporary
 * directory. Measurement times derive from fixed instants, so which entry is newer doesn't depend
 * on the clock.
 */
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "carry/carried.h"
#include "carry/compute.h"
#include "carry/known.h"
#include "carry/test_tree.h"
#include "files/temp_file.h"
#include "gtest/gtest.h"
#include "store/test_index.h"

namespace brevane::carry {
namespace {

using store::testing::TempDir;
using testing::Folder;
using testing::WriteTree;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::int64_t kT1 = 1'700'000'000'000'000'000;  // ns
// One hour after kT1: 3,600 seconds of 1,000,000,000 ns each.
constexpr std::int64_t kT2 = kT1 + 3'600'000'000'000;

Time At(std::int64_t ns) { return Time(std::chrono::nanoseconds(ns)); }

bvx::Index OpenTree(const std::string& path, const std::string& root,
                    std::int64_t created, const std::vector<Folder>& folders) {
  // EXPECT is used because gtest's ASSERT macros return without a value and so don't compile in a
  // function that returns an index.
  Status st = WriteTree(path, root, created, folders);
  EXPECT_TRUE(st) << st.error().message();
  auto idx = bvx::Index::Open(path);
  EXPECT_TRUE(idx) << idx.error().message();
  return std::move(*idx);
}

// Reason callback for Compute. It ignores the path and looks at one flag bit, so a folder that is
// merely excluded gets the access text. It has no empty result, so it rules no folder out.
std::string NeedsFDA(const std::string&, std::uint64_t flags) {
  return flags & bvx::kFlagInaccessible ? "couldn't be read when scanned"
                                        : "needs Full Disk Access";
}

TEST(Entries, EncodeDecodeKeepsEveryByte) {
  EXPECT_EQ(EncodeEntries({}), "{\n  \"entries\": []\n}\n");
  EXPECT_EQ(EncodeEntries({}).size(), 20u);
  // The first entry has a quarter of a second in its time and an empty source. The second has
  // bytes that are not valid UTF-8 in its path, reason and source, which JSON text can't hold as
  // they are.
  std::vector<Entry> entries{
      {"/h/Documents", true, 10, 20, 5, At(kT1 + 250'000'000), "why", ""},
      {"/h/bad\xff\x01name", false, 1, 2, 3, At(kT1), "r\xfe",
       "scan of /h\xff"},
  };
  const std::string text = EncodeEntries(entries);  // must not throw
  EXPECT_NE(text.find("\"b64\""), std::string::npos);
  // The key is written for the second entry alone, so the first and the last hit are at the same
  // offset.
  EXPECT_EQ(text.find("\"source\""), text.rfind("\"source\""))
      << "an empty source is left out";
  auto back = DecodeEntries(text);
  ASSERT_TRUE(back) << back.error().message();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0], entries[0]);
  EXPECT_EQ((*back)[1].Path, entries[1].Path);
  EXPECT_EQ((*back)[1].MeasuredAt, entries[1].MeasuredAt);
  // The path came back byte for byte, but the reason is not kept that way: its bad byte FE turns
  // into U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ((*back)[1].Reason, "r\xEF\xBF\xBD");
}

TEST(Entries, BadDocumentsAreErrors) {
  // In order: no text, a cut-off array, an array at the top level, entries that is no array, an
  // entry without a path, a negative size, invalid base64, an unreadable time, and a string with a
  // raw FF byte where an entry belongs.
  for (const char* text :
       {"", "[", "[]", "{\"entries\": 3}", "{\"entries\": [{\"top\": 1}]}",
        "{\"entries\": [{\"path\": \"/a\", \"attributed\": -1}]}",
        "{\"entries\": [{\"path\": {\"b64\": \"%%%\"}}]}",
        "{\"entries\": [{\"path\": \"/a\", \"measured_at\": \"yesterday\"}]}",
        "{\"entries\": [\"\xff\"]}"}) {
    EXPECT_FALSE(DecodeEntries(text)) << text;
  }
}

TEST(Carried, WriteReadAndRemove) {
  TempDir dir;
  const std::string index = dir.path() + "/0001.bvx";
  auto none = Read(index);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  std::vector<Entry> one{{"/a", true, 1, 1, 1, At(kT1), "r", "scan of /"}};
  ASSERT_TRUE(Write(index, one));
  struct stat st;
  ASSERT_EQ(::stat(Sidecar(index).c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(*Read(index), one);
  ASSERT_TRUE(Write(index, {}));
  EXPECT_FALSE(store::testing::Exists(Sidecar(index)));
  ASSERT_TRUE(Write(index, {})) << "a missing file is no error";
  // A missing file reads as an empty list, but one that is present and can't be parsed must be an
  // error.
  store::testing::WriteText(Sidecar(index), "{broken");
  EXPECT_FALSE(Read(index));
}

// The home scan without access, after one that had it.
TEST(Compute, TakesSizesFromThePreviousIndex) {
  TempDir dir;
  const std::string home = "/Users/u";
  // Each figure is what the folder holds itself, without its subfolders: big has 300 MiB of its
  // own and 300 + 400 + 500 = 1200 MiB in total.
  bvx::Index prev = OpenTree(dir.path() + "/1.bvx", home, kT1,
                             {{"Documents", 4 * kMiB},
                              {"Documents/big", 300 * kMiB},
                              {"Documents/big/deeper", 400 * kMiB},
                              {"Documents/big/deeper/deepest", 500 * kMiB},
                              {"Documents/small", 10 * kMiB},
                              {"Music", 0},
                              {"Code", 50 * kMiB}});
  // Documents and Music are now unread, while Code was read again and needs nothing carried.
  // Documents/inner is unread too, but lies inside Documents and was not in the previous index, so
  // it adds no entry.
  bvx::Index fresh = OpenTree(dir.path() + "/2.bvx", home, kT2,
                              {{"Documents", 0, bvx::kFlagExcluded},
                               {"Documents/inner", 0, bvx::kFlagInaccessible},
                               {"Music", 0, bvx::kFlagExcluded},
                               {"Code", 60 * kMiB},
                               {"Code/locked", 0, bvx::kFlagInaccessible},
                               {"Code/skipped", 0, bvx::kFlagExcluded}});
  auto reason = [](const std::string& path, std::uint64_t flags) {
    // An empty reason tells Compute that the folder was left out on purpose and should get no
    // entry.
    if (path.ends_with("skipped")) return std::string();  // --exclude
    return NeedsFDA(path, flags);
  };
  auto got = Compute(fresh, &prev, {}, {}, reason);
  ASSERT_TRUE(got) << got.error().message();
  // The unread folders as the writer reports them give the same entries
  // without a read of the whole index.
  std::vector<bvx::NodeID> unread;
  ASSERT_TRUE(fresh.Walk([&](bvx::NodeID id, const bvx::Dir& d) {
    // One bit of the mask is enough to make a folder unread. Node 0 is the root and stays off the
    // list.
    if (id != 0 && (d.Flags & bvx::kFlagsUnread) != 0) unread.push_back(id);
    return true;
  }));
  auto given = Compute(fresh, &prev, {}, {}, reason, &unread);
  ASSERT_TRUE(given) << given.error().message();
  EXPECT_EQ(*given, *got);
  // 1214 MiB in total. The two figures after it in the entry are one and a half times and half of
  // it: 1821 and 607 MiB.
  const std::uint64_t docs = (4 + 300 + 400 + 500 + 10) * kMiB;
  const std::uint64_t big = 1200 * kMiB;
  // Entries below an unread folder have Top false and share its time, reason and source. Not every
  // subfolder gets one: small (10 MiB) and deepest (500 MiB) count in the totals above them but
  // are not listed. Music held nothing before, so it is absent as well.
  std::vector<Entry> want{
      // Code/locked was not in the previous index: nothing to carry.
      {home + "/Documents", true, docs, docs + docs / 2, docs / 2, At(kT1),
       "needs Full Disk Access", "scan of /Users/u"},
      {home + "/Documents/big", false, big, big + big / 2, big / 2, At(kT1),
       "needs Full Disk Access", "scan of /Users/u"},
      {home + "/Documents/big/deeper", false, 900 * kMiB, 1350 * kMiB,
       450 * kMiB, At(kT1), "needs Full Disk Access", "scan of /Users/u"},
  };
  EXPECT_EQ(*got, want);
}

// Joining the root "/" and a name with another slash would give "//Users/u/Pictures", which would
// not match paths from elsewhere.
TEST(Compute, RootOfSlashGivesSingleSlashPaths) {
  TempDir dir;
  bvx::Index prev =
      OpenTree(dir.path() + "/1.bvx", "/", kT1, {{"Users/u/Pictures", kMiB}});
  bvx::Index fresh = OpenTree(dir.path() + "/2.bvx", "/", kT2,
                              {{"Users/u/Pictures", 0, bvx::kFlagExcluded}});
  auto got = Compute(fresh, &prev, {}, {}, NeedsFDA);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].Path, "/Users/u/Pictures");
  EXPECT_EQ((*got)[0].Source, "scan of /");
  // The tree names one folder, but its parents get nodes too: 0 is the root, 1 Users, 2 u and 3
  // Pictures.
  auto where = pathOf(fresh, "/", 3);
  ASSERT_TRUE(where);
  EXPECT_EQ(where->path, "/Users/u/Pictures");
  EXPECT_EQ(where->components,
            (std::vector<std::string>{"Users", "u", "Pictures"}));
}

// When the previous index has no size for a folder either, Compute falls back on the entries
// carried with that index and on the table of known sizes, and takes the later measurement for
// each folder.
TEST(Compute, ChainsFromTheLaterOfCarriedAndKnown) {
  TempDir dir;
  const std::string h = "/h";
  // The previous index did not read Documents or Desktop either.
  bvx::Index prev = OpenTree(dir.path() + "/1.bvx", h, kT1,
                             {{"Documents", 0, bvx::kFlagExcluded},
                              {"Desktop", 0, bvx::kFlagExcluded}});
  bvx::Index fresh = OpenTree(dir.path() + "/2.bvx", h, kT2,
                              {{"Documents", 0, bvx::kFlagExcluded},
                               {"Desktop", 0, bvx::kFlagExcluded},
                               {"Movies", 0, bvx::kFlagExcluded}});
  // Both times are before kT1, since a carried size is older than the index it was carried with.
  const Time old = At(kT1 - 1000), newer = At(kT1 - 10);
  std::vector<Entry> carried{
      {"/h/Desktop", true, 7, 7, 7, newer, "old", "scan of /h"},
      {"/h/Documents", true, 1, 1, 1, old, "old", "scan of /h"},
      {"/h/Documents/x", false, 2, 2, 2, old, "old", ""},
  };
  // Desktop is newer in the carried list (7 wins over 9), Documents in this one (3 wins over 1).
  // Documents2 shares the leading characters of Documents but is another folder, so it must not be
  // taken for something inside it.
  std::vector<Entry> known{
      {"/h/Desktop", true, 9, 9, 9, old, "", "scan of /"},
      {"/h/Documents", true, 3, 3, 3, newer, "", "scan of /"},
      {"/h/Documents2", true, 4, 4, 4, newer, "", "scan of /"},
  };
  auto got = Compute(fresh, &prev, carried, known, NeedsFDA);
  ASSERT_TRUE(got) << got.error().message();
  // Time and source stay those of the original measurement, while the reason is the one for the
  // fresh scan. Documents/x is gone: its parent now comes from the known table, and sizes from two
  // measurements must not be mixed.
  std::vector<Entry> want{
      {"/h/Desktop", true, 7, 7, 7, newer, "needs Full Disk Access",
       "scan of /h"},
      {"/h/Documents", true, 3, 3, 3, newer, "needs Full Disk Access",
       "scan of /"},
  };
  EXPECT_EQ(*got, want) << "Movies is in neither list: no entry";
}

TEST(Measure, MeasuresReadFoldersOnly) {
  TempDir dir;
  bvx::Index idx = OpenTree(dir.path() + "/1.bvx", "/h", kT1,
                            {{"Documents", 300 * kMiB},
                             {"Library", 0, bvx::kFlagExcluded},
                             {"Library/Mail", kMiB},
                             {"Music", 0}});
  // Three of the six paths give nothing: Music is empty, Nope is not in the index, and /other is
  // outside its root. Library/Mail has a size, yet lies in an unread folder, so it is skipped too.
  auto got = Measure(idx, {"/h/Documents", "/h/Library/Mail", "/h/Music",
                           "/h/Nope", "/other/Documents", "/h"});
  // Two paths give three entries, because /h also brings its subfolder Documents. That folder thus
  // appears twice: with Top true as a path asked for, and with Top false as part of /h.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Path, "/h/Documents");
  EXPECT_TRUE(got[0].Top);
  EXPECT_EQ(got[0].Attributed, 300 * kMiB);
  EXPECT_EQ(got[0].Source, "scan of /h");
  EXPECT_EQ(got[0].Reason, "");
  EXPECT_EQ(got[1].Path, "/h") << "the root itself is node 0";
  EXPECT_EQ(got[2].Path, "/h/Documents");
  EXPECT_FALSE(got[2].Top);
}

// Whether an index is opened to be measured at all: exactly the roots for
// which Measure could find one of the paths.
TEST(Measure, MeasuresAnyMatchesTheRootsMeasureLooksIn) {
  const std::vector<std::string> paths = {"/h/Documents", "/hx/Music"};
  const struct {
    std::string root;
    bool any;
  } cases[] = {
      {"/h", true},
      {"/h/Documents", true},
      {"/", true},
      {"/hx", true},
      {"/h/Docs", false},
      {"/other", false},
      {"/h/Documents/a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MeasuresAny(c.root, paths), c.any) << c.root;
  }
  EXPECT_FALSE(MeasuresAny("/h", {}));
}

TEST(Known, MergeKeepsTheNewestAndWritesOnlyChanges) {
  TempDir dir;
  const std::string store = dir.path();
  EXPECT_FALSE(Seeded(store));
  ASSERT_TRUE(MergeKnown(store, {}));
  EXPECT_FALSE(Seeded(store)) << "nothing fresh writes nothing";

  const Entry docs_old{"/h/Documents", true, 1,           1, 1,
                       At(kT1),        "x",  "scan of /h"};
  const Entry docs_sub{"/h/Documents/a", false, 1,           1, 1,
                       At(kT1),          "",    "scan of /h"};
  const Entry docs_new{"/h/Documents", true, 2,           2, 2,
                       At(kT2),        "x",  "scan of /h"};
  const Entry other_sub{"/h/Documents/b", false, 5,          5, 5,
                        At(kT1),          "",    "scan of /"};
  // The four entries shrink to one: docs_new is an hour later than docs_old, and the two with Top
  // false are not kept. The table stores no reason, hence the cleared field in want.
  ASSERT_TRUE(MergeKnown(store, {docs_old, docs_sub, docs_new, other_sub}));
  auto table = ReadKnown(store);
  ASSERT_TRUE(table);
  Entry want = docs_new;
  want.Reason.clear();
  EXPECT_EQ(*table, std::vector<Entry>{want});

  struct stat before;
  ASSERT_EQ(::stat(KnownFile(store).c_str(), &before), 0);
  EXPECT_EQ(before.st_mode & 0777, 0600u);
  // Lets the clock move on, so that a rewrite of the file would show in its modification time.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(MergeKnown(store, {docs_old, docs_new}));
  ASSERT_TRUE(MergeKnown(store, {docs_old}))
      << "an older measurement leaves the table alone";
  struct stat after;
  ASSERT_EQ(::stat(KnownFile(store).c_str(), &after), 0);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  // Replacing the file by rename would give the name another inode, so an equal number shows that
  // the file stayed in place.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(*ReadKnown(store), std::vector<Entry>{want});
}

TEST(Known, SeedingWritesTheEmptyTableOnce) {
  TempDir dir;
  ASSERT_TRUE(MarkSeeded(dir.path()));
  EXPECT_TRUE(Seeded(dir.path()));
  EXPECT_EQ(*files::ReadFile(KnownFile(dir.path())), EncodeEntries({}));
  const Entry e{"/h/Music", true, 1, 1, 1, At(kT1), "", "scan of /h"};
  ASSERT_TRUE(MergeKnown(dir.path(), {e}));
  // Marking a second time must leave the merged entry alone; writing the empty table again would
  // lose it.
  ASSERT_TRUE(MarkSeeded(dir.path()));
  EXPECT_EQ(ReadKnown(dir.path())->size(), 1u);
  // No temporary file may stay behind in the folder once the writes are done.
  for (const auto& f :
       std::filesystem::directory_iterator(dir.path() + "/known"))
    EXPECT_FALSE(f.path().filename().string().starts_with(".last-known-"));
}

TEST(Known, MergeWaitsForTheLock) {
  TempDir dir;
  // The test holds the lock itself, so it has to keep out another thread of the same process, not
  // just other processes.
  auto unlock = lockKnown(dir.path());
  ASSERT_TRUE(unlock);
  std::atomic<bool> done{false};
  std::thread merger([&] {
    const Entry e{"/h/Music", true, 1, 1, 1, At(kT1), "", ""};
    EXPECT_TRUE(MergeKnown(dir.path(), {e}));
    done = true;
  });
  // Gives the merger time to reach the lock. The checks up to the join are EXPECTs, because an
  // ASSERT would return early and destroy a thread that is still joinable, which ends the program.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load());
  // Nothing has been written yet, so the wait comes before the table is changed and not after.
  EXPECT_FALSE(Seeded(dir.path()));
  (*unlock)();
  merger.join();
  EXPECT_TRUE(done.load());
  // The merge alone makes the store count as seeded; MarkSeeded was not called here.
  EXPECT_TRUE(Seeded(dir.path()));
}

}  // namespace
}  // namespace brevane::carry
