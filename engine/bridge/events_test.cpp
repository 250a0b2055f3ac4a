/*
 * Checks the event journal through its public calls, against real files in a temporary folder. A
 * test writes with StartJournal, AppendEvents and the recorder's calls, then reads back with
 * ReplayEvents, EventsUUID and CurrentEventID; some damage, lock or delete the files in between to
 * see how the reader answers. BREVANE_EVENTS_DIR ties the two sides together, so it must be set
 * before the first call. Expected ids are worked out from an id the journal itself returned, not
 * written as fixed numbers.
 */
#include "bridge/events.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bridge/event_journal.h"

namespace brevane::bridge {
namespace {

using namespace std::chrono_literals;

// Gives each test a store of its own, so counters, locks and histories don't carry over from one
// test to the next.
class EventsTest : public ::testing::Test {
 protected:
  // The journal folder is named here but not created: the first writer makes it, so a test can
  // also look at the state before there is any journal.
  void SetUp() override {
    std::string tmpl = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    tmpl += "/events_test.XXXXXX";
    // mkdtemp fills in the X's inside the string's own buffer, so the name must be copied to tmp_
    // after this call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    tmp_ = tmpl;
    dir_ = tmp_ + "/store/events";
    setenv("BREVANE_EVENTS_DIR", dir_.c_str(), 1);
    struct stat st {};
    // ReplayNow picks the journal by the device number of the path it is asked about. Taking dev_
    // from tmp_ makes the journals written here the ones that replays of folders under tmp_ open.
    ASSERT_EQ(lstat(tmp_.c_str(), &st), 0);
    dev_ = static_cast<std::uint64_t>(st.st_dev);
  }
  void TearDown() override {
    unsetenv("BREVANE_EVENTS_DIR");
    std::filesystem::remove_all(tmp_);
  }
  // A replayed root must exist, because ReplayNow calls lstat on it. The paths inside journal
  // entries are only compared as text and need no folder.
  std::string Mkdir(const std::string& rel) {
    std::string p = tmp_ + "/" + rel;
    std::filesystem::create_directories(p);
    return p;
  }
  std::string JournalPath() const {
    return dir_ + "/" + journal::FileName(dev_);
  }
  // A dev of 0 stands for the fixture's own device. A failed append is recorded as a test failure
  // and gives 0, so the test runs on.
  std::uint64_t Append(std::vector<JournalEntry> entries,
                       std::uint64_t dev = 0) {
    auto id = AppendEvents(dev ? dev : dev_, entries);
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(0);
  }
  // A failed replay comes back as an empty list, but the expectation has already marked the test
  // as failed, so it can't pass for "no events".
  std::vector<Event> Replay(const std::string& path, std::uint64_t since) {
    auto events = ReplayEvents(path, since, 10s);
    EXPECT_TRUE(events) << events.error().message();
    return events.value_or(std::vector<Event>{});
  }

  std::string tmp_;
  std::string dir_;
  std::uint64_t dev_ = 0;
};

TEST_F(EventsTest, ReplayKeepsTheEventsThatBearOnThePath) {
  const std::string root = Mkdir("a/b");
  const std::string a = tmp_ + "/a";
  // These bytes are not valid UTF-8; the path must come back byte for byte.
  const std::string bad_name = root + "/\xff\xfe" + "x";
  struct Case {
    std::string path;
    std::uint32_t flags;
    bool kept;
  };
  // Comparison ignores a trailing slash, yet the event keeps the path as written. The folder "a"
  // appears twice: with no flags it says nothing about root, but with kEventMustScanSubDirs it
  // covers everything below it.
  const std::vector<Case> cases = {
      {root, 0, true},
      {root + "/c", 0, true},
      {root + "/", 0, true},
      {bad_name, 0, true},
      {root + "/d", kEventMount, true},
      {a + "/bc", 0, false},  // a sibling sharing the name's prefix
      {a + "/bc", kEventMustScanSubDirs, false},
      {a, 0, false},
      {a, kEventMustScanSubDirs, true},  // holds the root
      {"/", kEventRootChanged, true},
      {tmp_ + "/x", kEventUserDropped, true},
      {"/elsewhere", kEventKernelDropped, true},
      {"/elsewhere", kEventIdsWrapped, true},
      {"/elsewhere", 0, false},
  };
  ASSERT_TRUE(StartJournal(dev_));
  // The start takes an id itself, so on a fresh store since is 1 and the 14 entries get ids 2 to
  // 15.
  const std::uint64_t since = CurrentEventID();
  std::vector<JournalEntry> entries;
  for (const Case& c : cases) entries.push_back({c.path, c.flags});
  const std::uint64_t last = Append(entries);
  EXPECT_EQ(last, since + cases.size());
  EXPECT_EQ(CurrentEventID(), last);

  std::vector<Event> want;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Events left out still use up their ids. The fifth case has id 6, and the next one kept, the
    // ninth, has id 10.
    if (cases[i].kept)
      want.push_back({cases[i].path, cases[i].flags, since + 1 + i});
  }
  EXPECT_EQ(Replay(root, since), want);
  EXPECT_EQ(Replay(root + "/", since), want);

  struct stat st {};
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(EventsTest, ReplayStartsAfterSince) {
  const std::string root = Mkdir("r");
  // No StartJournal here: the append finds no journal and starts one.
  const std::uint64_t first = Append({{root + "/1", 0}});
  const std::uint64_t second = Append({{root + "/2", 0}, {root + "/3", 0}});
  // second is the id of the last entry in its batch, so "/2" has second - 1. since itself is
  // excluded, which is why a replay from the newest id is empty.
  EXPECT_EQ(Replay(root, first),
            (std::vector<Event>{{root + "/2", 0, second - 1},
                                {root + "/3", 0, second}}));
  EXPECT_EQ(Replay(root, second - 1),
            (std::vector<Event>{{root + "/3", 0, second}}));
  EXPECT_TRUE(Replay(root, second).empty());
}

TEST_F(EventsTest, IdsIncreaseAcrossDevicesAndHistories) {
  const std::string root = Mkdir("r");
  // The xor gives a number different from dev_. Appending uses it just for the file name and the
  // header, so no such device has to exist.
  const std::uint64_t other_dev = dev_ ^ 0x5A5A;
  auto none = EventsUUID(dev_);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no event journal UUID for the device");
  EXPECT_EQ(CurrentEventID(), 0u);

  const std::uint64_t id1 = Append({{root, 0}});
  const std::uint64_t id2 = Append({{"/o", 0}}, other_dev);
  const std::uint64_t id3 = Append({{root, 0}});
  EXPECT_LT(id1, id2);
  EXPECT_LT(id2, id3);
  EXPECT_EQ(CurrentEventID(), id3);

  auto old_uuid = EventsUUID(dev_);
  ASSERT_TRUE(old_uuid);
  EXPECT_TRUE(journal::IsUUIDText(*old_uuid)) << *old_uuid;
  auto new_uuid = StartJournal(dev_);
  ASSERT_TRUE(new_uuid);
  EXPECT_NE(*new_uuid, *old_uuid);
  EXPECT_EQ(EventsUUID(dev_).value_or(""), *new_uuid);
  EXPECT_EQ(EventsUUID(other_dev).value_or("").size(), 36u);

  // A lost counter is rebuilt from the journals, so ids never go back.
  std::filesystem::remove(dir_ + "/counter");
  // With the counter gone, the empty new journal counts as its first id minus one, which is id3.
  // The id that the start took for itself is forgotten, but no recorded event's id is.
  EXPECT_EQ(CurrentEventID(), id3);
  const std::uint64_t id4 = Append({{"/o", 0}}, other_dev);
  EXPECT_GT(id4, id3);

  // The new history begins at id3 + 1: a replay since before that cannot
  // know what happened in between and says events were dropped.
  const std::uint64_t id5 = Append({{root + "/n", 0}});
  // The new history's first id is id3 + 1. A since of id3 misses nothing and gets no drop, while
  // id1 lies before it and gets a drop carrying id3.
  EXPECT_EQ(Replay(root, id3), (std::vector<Event>{{root + "/n", 0, id5}}));
  EXPECT_EQ(Replay(root, id1),
            (std::vector<Event>{{"/", kEventKernelDropped, id3},
                                {root + "/n", 0, id5}}));
}

TEST_F(EventsTest, ReplayErrors) {
  const std::string root = Mkdir("r");
  // With no lock file the reader goes on without a lock, and it is the absent journal that gives
  // -2.
  auto no_journal = ReplayEvents(root, 0, 10s);
  ASSERT_FALSE(no_journal);
  EXPECT_EQ(no_journal.error().message(),
            "event journal stream for " + root + ": -2");

  // lstat fails on the path itself, and the error keeps its errno for the caller to test.
  auto missing = ReplayEvents(root + "/gone", 0, 10s);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().sys_errno(), ENOENT);
  auto relative = ReplayEvents("r", 0, 10s);
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().message(), "event journal stream for r: -1");

  Append({{root, 0}});
  // A wait of zero is refused before a thread is started, though the journal now exists and could
  // be read.
  auto zero_wait = ReplayEvents(root, 0, 0s);
  ASSERT_FALSE(zero_wait);
  EXPECT_TRUE(zero_wait.error().Is(ErrReplayUnfinished()));

  // A writer that holds the folder's lock (or a disk that stops answering)
  // makes the replay unfinished at its bound, not a partial list.
  int lock = open((dir_ + "/lock").c_str(), O_RDWR);
  ASSERT_GE(lock, 0);
  // flock belongs to the open file, not to the process, so this lock also blocks the replay's own
  // descriptor. The replay thread waits in flock without a bound; it is ReplayEvents that gives up
  // after 50 ms.
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  auto blocked = ReplayEvents(root, 0, 50ms);
  // Closing the descriptor releases the lock, which lets the abandoned replay thread leave its
  // flock and end.
  close(lock);
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().Is(ErrReplayUnfinished()));
  EXPECT_EQ(blocked.error().message(), "event journal replay didn't finish");
}

TEST_F(EventsTest, AppendRefusesWhatIsNotAnEvent) {
  // The length 4 is needed to get the NUL into the string; without it the path would end at "/a"
  // and be valid.
  for (const JournalEntry& bad :
       {JournalEntry{"relative", 0}, JournalEntry{"", 0},
        JournalEntry{std::string("/a\0b", 4), 0},
        JournalEntry{"/a", kEventHistoryDone}}) {
    // The sound entry comes first to show that the whole batch is checked before anything reaches
    // the disk.
    EXPECT_FALSE(AppendEvents(dev_, std::vector<JournalEntry>{{"/ok", 0}, bad}))
        << bad.Path;
  }
  EXPECT_EQ(CurrentEventID(), 0u);  // nothing of a refused batch was written
}

TEST_F(EventsTest, DamagedJournalFailsTheReplayAndRestartsTheHistory) {
  const std::string root = Mkdir("r");
  // Offset of the second record: the header, then the first record's fixed part and its path.
  // Damage there leaves a readable first record, which the replay must not return alone.
  const std::uint64_t record2 =
      journal::kHeaderSize + journal::kRecordOverhead + (root + "/1").size();
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"flipped path byte",
       [&](const std::string& f) {
         int fd = open(f.c_str(), O_WRONLY);
         char c = 'Z';
         ASSERT_EQ(pwrite(fd, &c, 1, static_cast<off_t>(record2 + 17)), 1);
         close(fd);
       },
       "record at offset " + std::to_string(record2) + ": checksum mismatch"},
      {"torn tail",
       [&](const std::string& f) {
         std::filesystem::resize_file(f, std::filesystem::file_size(f) - 3);
       },
       "record at offset " + std::to_string(record2) + ": torn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the journal that the previous case left, so each case damages a sound file.
    ASSERT_TRUE(StartJournal(dev_));
    const std::uint64_t since = CurrentEventID();
    Append({{root + "/1", 0}, {root + "/2", 0}});
    const std::string old_uuid = EventsUUID(dev_).value_or("");
    c.damage(JournalPath());

    auto replay = ReplayEvents(root, since, 10s);
    ASSERT_FALSE(replay);
    // Damage must stay distinct from a replay that ran out of time.
    EXPECT_FALSE(replay.error().Is(ErrReplayUnfinished()));
    EXPECT_NE(replay.error().message().find(JournalPath()), std::string::npos)
        << replay.error().message();
    EXPECT_NE(replay.error().message().find(c.want), std::string::npos)
        << replay.error().message();

    // The next append cannot trust the journal: it starts a new history,
    // which every base of the old one sees as a reset.
    const std::uint64_t id = Append({{root + "/3", 0}});
    // Falling back to old_uuid makes an unreadable UUID fail this check too.
    EXPECT_NE(EventsUUID(dev_).value_or(old_uuid), old_uuid);
    EXPECT_EQ(Replay(root, id - 1), (std::vector<Event>{{root + "/3", 0, id}}));
  }
}

// A journal many times the reader's buffer, with records of every length
// up to a few hundred bytes straddling the buffer's ends: every record
// comes back, and a damaged one far in names its own offset.
TEST_F(EventsTest, ReplayReadsAJournalManyBuffersLong) {
  const std::string root = Mkdir("r");
  ASSERT_TRUE(StartJournal(dev_));
  const std::uint64_t since = CurrentEventID();
  std::vector<JournalEntry> entries;
  std::vector<std::uint64_t> offsets;  // of each record in the file
  std::uint64_t at = journal::kHeaderSize;
  for (int i = 0; i < 3000; ++i) {
    // 37 and 400 share no factor, so any 400 entries in a row have name lengths covering 1 to 400:
    // first 1, then 38, then 75.
    entries.push_back(
        {root + "/" + std::string(1 + (i * 37) % 400, 'a' + i % 26), 0});
    offsets.push_back(at);
    at += journal::kRecordOverhead + entries.back().Path.size();
  }
  const std::uint64_t last = Append(entries);
  // Guards the premise: if the records were made smaller, the file might no longer outgrow the
  // reader's buffer.
  ASSERT_GT(std::filesystem::file_size(JournalPath()), 512u << 10);
  std::vector<Event> want;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    want.push_back({entries[i].Path, 0, last - entries.size() + 1 + i});
  }
  EXPECT_EQ(Replay(root, since), want);

  // 2500 sound records come before this one, and the replay must still fail as a whole.
  const std::uint64_t damaged = offsets[2500];
  const int fd = open(JournalPath().c_str(), O_WRONLY);
  const char c = 'Z';
  ASSERT_EQ(pwrite(fd, &c, 1, static_cast<off_t>(damaged + 20)), 1);
  close(fd);
  auto replay = ReplayEvents(root, since, 10s);
  ASSERT_FALSE(replay);
  EXPECT_NE(replay.error().message().find(
                "record at offset " + std::to_string(damaged) + ": checksum"),
            std::string::npos)
      << replay.error().message();
}

TEST_F(EventsTest, ConcurrentAppendsFromProcessesKeepEveryRecord) {
  const std::string root = Mkdir("r");
  ASSERT_TRUE(StartJournal(dev_));
  const std::uint64_t since = CurrentEventID();
  constexpr int kProcs = 4;
  constexpr int kBatches = 25;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child must leave through _exit: returning would run the rest of the test and the
    // fixture's cleanup in a second process, deleting the folder under the others.
    if (pid == 0) {
      for (int b = 0; b < kBatches; ++b) {
        const std::string base =
            root + "/" + std::to_string(p) + "-" + std::to_string(b);
        std::vector<JournalEntry> batch{{base + "a", 0}, {base + "b", 0}};
        if (!AppendEvents(dev_, batch)) _exit(1);
      }
      _exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<Event> events = Replay(root, since);
  // 4 processes times 25 batches times 2 entries is 200. Two writers working from the same file
  // size would overwrite each other, and records would be lost or damaged.
  ASSERT_EQ(events.size(), std::size_t{kProcs * kBatches * 2});
  std::set<std::string> paths;
  for (std::size_t i = 0; i < events.size(); ++i) {
    paths.insert(events[i].Path);
    if (i > 0) {
      EXPECT_LT(events[i - 1].ID, events[i].ID);
    }
  }
  EXPECT_EQ(paths.size(), events.size());
  EXPECT_EQ(CurrentEventID(), events.back().ID);
}

}  // namespace
}  // namespace brevane::bridge

namespace brevane::bridge {
namespace {

TEST_F(EventsTest, JournalsOfADeadRecorderAreNotTrusted) {
  const std::string root = Mkdir("r");
  ASSERT_TRUE(StartJournal(dev_));
  const std::uint64_t base = Append({{root, 0}});
  // A journal nobody claimed is trusted as it is.
  EXPECT_TRUE(EventsUUID(dev_));
  auto claimed = ClaimRecording();
  ASSERT_TRUE(claimed) << claimed.error().message();
  // The second claim opens the lock file anew, so it is refused even within one process.
  EXPECT_FALSE(ClaimRecording()) << "a second recorder must be refused";
  EXPECT_TRUE(EventsUUID(dev_));
  EXPECT_EQ(Replay(root, base), std::vector<Event>{});
  // The lock goes but recorder.lock stays, and a lock file that nobody holds is how readers
  // recognise a dead recorder.
  close(*claimed);  // the recorder died
  EXPECT_FALSE(EventsUUID(dev_));
  // The replay still succeeds; the drop is added after the records, of which none is newer than
  // base.
  const std::vector<Event> after = Replay(root, base);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].Flags, kEventKernelDropped);
}

TEST_F(EventsTest, UnwatchedFoldersAreRescannedWhateverTheIds) {
  const std::string root = Mkdir("r/a");
  const std::string holder = tmp_ + "/r";
  ASSERT_TRUE(StartJournal(dev_));
  const std::uint64_t base = Append({{root + "/x", 0}});
  // No record is newer than base, so what the replays below return comes from this list.
  // "elsewhere" neither lies under root nor holds it and is left out.
  ASSERT_TRUE(SetUncovered(dev_, {root + "/deep", tmp_ + "/elsewhere"}));
  EXPECT_EQ(
      Replay(root, base),
      (std::vector<Event>{{root + "/deep", kEventMustScanSubDirs, base}}));
  // A folder holding the root: the whole root is rescanned.
  ASSERT_TRUE(SetUncovered(dev_, {holder}));
  EXPECT_EQ(Replay(root, base),
            (std::vector<Event>{{holder, kEventMustScanSubDirs, base}}));
  ASSERT_TRUE(SetUncovered(dev_, {}));
  EXPECT_EQ(Replay(root, base), std::vector<Event>{});
  // A damaged list is a drop.
  ASSERT_TRUE(SetUncovered(dev_, {root + "/deep"}));
  const std::string list = dir_ + "/" + journal::UncoveredName(dev_);
  {
    // Opening for both reading and writing keeps the content, so one byte is overwritten in place.
    // The inner block closes the file, which flushes the byte before the replay reads it.
    std::fstream f(list, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(14);
    f.put('#');
  }
  const std::vector<Event> damaged = Replay(root, base);
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_EQ(damaged[0].Flags, kEventKernelDropped);
  EXPECT_FALSE(SetUncovered(dev_, {"relative"}));
  // Takes the damaged list away along with the journal.
  ASSERT_TRUE(DropJournal(dev_));
  EXPECT_FALSE(EventsUUID(dev_));
  EXPECT_TRUE(JournalDevices().empty());
}

TEST_F(EventsTest, TrimKeepsTheHistoryAndRaisesTheFirstID) {
  const std::string root = Mkdir("r");
  auto uuid = StartJournal(dev_);
  ASSERT_TRUE(uuid);
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 200; ++i) {
    ids.push_back(
        Append({{root + "/" + std::string(40, 'a') + std::to_string(i), 0}}));
  }
  // The result itself says whether the call worked, and the value inside whether anything was cut;
  // both are checked.
  auto small = TrimJournal(dev_, 1 << 20);
  ASSERT_TRUE(small);
  EXPECT_FALSE(*small) << "under the bound nothing is cut";
  auto cut = TrimJournal(dev_, 8000);
  ASSERT_TRUE(cut) << cut.error().message();
  EXPECT_TRUE(*cut);
  // The newest records that fit in 8000 / 2 = 4000 bytes are kept, and a header is written in
  // front of them, so the file may end up slightly over 4000.
  EXPECT_LE(std::filesystem::file_size(JournalPath()), 4000u + 72);
  EXPECT_EQ(EventsUUID(dev_).value_or(""), *uuid);
  // From a position still covered: exactly the later records.
  const std::vector<Event> late = Replay(root, ids[190]);
  // ids[191] to ids[199] are 9 events, with no drop before them because ids[190] is still within
  // the kept range.
  ASSERT_EQ(late.size(), 9u);
  EXPECT_EQ(late.front().ID, ids[191]);
  // From before the cut: a drop first.
  const std::vector<Event> early = Replay(root, ids[10]);
  ASSERT_FALSE(early.empty());
  EXPECT_EQ(early.front().Flags, kEventKernelDropped);
  // Appending goes on after a trim.
  const std::uint64_t next = Append({{root, 0}});
  EXPECT_EQ(Replay(root, ids.back()).size(), 1u);
  EXPECT_GT(next, ids.back());
}

}  // namespace
}  // namespace brevane::bridge
