/*
 * Checks how an incremental rescan decides whether a previous index may be built on, from single
 * path comparisons up to a whole prepared base. The first tests feed paths and events to the pure
 * functions and compare the dirty tree as sorted text lines. The later ones scan a small real tree
 * into an index, spoil one condition, and prepare against it with the event history replaced
 * through the global hooks. Those hooks are process-wide state, so each environment puts its own
 * in place when preparing and restores the earlier ones when it ends.
 */
#include "scan/incremental_base.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/events.h"
#include "bvx/format.h"
#include "bvx/inc.h"
#include "bvx/shared.h"
#include "crc32c/crc32c.h"
#include "scan/incremental_test_util.h"

namespace brevane::scan {
namespace {

namespace fs = std::filesystem;
using bridge::Event;

// Event flags are bits and may be combined, as in the row that sets both drop flags. The two drops
// differ in the tests: a user drop after the scan's own id is tolerated, a kernel drop there still
// forces a full scan.
constexpr std::uint32_t kSub = bridge::kEventMustScanSubDirs;
constexpr std::uint32_t kUserDrop = bridge::kEventUserDropped;
constexpr std::uint32_t kKernelDrop = bridge::kEventKernelDropped;

// The dirty tree as sorted lines "path S" (self), "path T" (self and
// subtree) or "path -" (only on the way to a deeper node); the root is ".".
void flatten(const dirtyNode& n, const std::string& path,
             std::vector<std::string>& out) {
  // An unmarked root gets no line, while an unmarked deeper node gets "-", so a node made only as
  // a way to another still shows up in a comparison. A subtree mark wins over a self mark.
  if (path != "." || n.self || n.subtree) {
    out.push_back(path + " " + (n.subtree ? "T" : n.self ? "S" : "-"));
  }
  for (const auto& [name, kid] : n.kids) {
    // Children of the root drop the "." prefix, so the lines read "a/b S", not "./a/b S".
    flatten(*kid, path == "." ? name : path + "/" + name, out);
  }
}

// Gives the tree one fixed text form for comparison. The children sit in an unordered map, so
// without the sort the lines would come out in no dependable order; sorted, the root's "." comes
// before names that start with a letter.
std::vector<std::string> flatten(const Dirty& d) {
  std::vector<std::string> out;
  flatten(*d.root, ".", out);
  std::sort(out.begin(), out.end());
  return out;
}

// Containment goes by whole components: "/R2/a" starts with "/R" yet lies outside it. A trailing
// slash on the root changes nothing, and an empty path under "/" is the root itself.
TEST(RelTo, Table) {
  struct Case {
    std::string root, path, rel;
    bool under;
  } cases[] = {
      {"/R", "/R", "", true},        {"/R/", "/R", "", true},
      {"/R", "/R/a/b", "a/b", true}, {"/R/", "/R/a", "a", true},
      {"/R", "/R2", "", false},      {"/R", "/R2/a", "", false},
      {"/R", "/", "", false},        {"/R", "/Ra/R/x", "", false},
      {"/", "/a/b", "a/b", true},    {"/", "", "", true},
      {"/", "/", "", true},
  };
  for (const Case& c : cases) {
    relPath got = relTo(c.root, c.path);
    EXPECT_EQ(got.under, c.under) << c.root << " " << c.path;
    // The relative path is compared only for paths under the root; outside it the value has no
    // meaning.
    if (c.under) {
      EXPECT_EQ(got.rel, c.rel) << c.root << " " << c.path;
    }
  }
}

// Empty components from doubled, leading or trailing slashes make no nodes, so "/a//b/" becomes
// a/b. The subtree mark stays on b: its parent a is only listed. The root is marked because of
// "c", whose parent it is.
TEST(DirtyAdd, MarksParentAndSkipsEmptyComponents) {
  Dirty d = NewDirty();
  d.Add("/a//b/", true);
  d.Add("c", false);
  EXPECT_EQ(flatten(d),
            (std::vector<std::string>{". S", "a S", "a/b T", "c S"}));
  ASSERT_NE(d.root->child("a"), nullptr);
  EXPECT_EQ(d.root->child("a")->child("x"), nullptr);

  // The root has no parent to mark, so an empty path leaves just the root's own mark.
  Dirty r = NewDirty();
  r.Add("", false);
  EXPECT_EQ(flatten(r), (std::vector<std::string>{". S"}));
}

// Naming a/0 to a/99 marks 101 folders with their parent, which is more than 3 × 32 = 96, so four
// listers are wanted. Ten names stay at the minimum of two, and 10,000 are cut to the limit of 8.
// The limit also beats the minimum: with a limit of 1 the answer is 1.
TEST(DirtyAdd, ListersGrowWithTheFoldersNamed) {
  struct Case {
    const char* what;
    int folders;  // folders a/0 .. a/N-1 named, each with its parent a
    bool subtree;
    int most;
    int want;
  };
  const Case cases[] = {
      {"nothing named", 0, false, 8, 2},
      {"a few folders", 10, false, 8, 2},
      {"a hundred folders", 100, false, 8, 4},
      {"more than the cores", 10'000, false, 8, 8},
      {"one lister asked for", 10, false, 1, 1},
      {"a whole subtree", 1, true, 8, 8},
  };
  for (const Case& c : cases) {
    Dirty d = NewDirty();
    for (int i = 0; i < c.folders; ++i) {
      d.Add("a/" + std::to_string(i), c.subtree);
    }
    EXPECT_EQ(ListersFor(d, c.most), c.want) << c.what;
  }
}

// Each row gives a root, its events and the scan's own event id, and expects either a reason for a
// full scan or the exact dirty tree. Rows for the data volume check that its path prefix is taken
// off before comparing with the root, both for folders below the root and for those above it.
TEST(DirtyFromEvents, Table) {
  struct Case {
    const char* what;
    std::string root;
    std::vector<Event> events;
    // The new scan's own position. A user drop with a higher id came after it and is only counted:
    // with 10 here, id 11 is late but id 10 isn't. Zero means no position is known, so no drop can
    // count as late.
    std::uint64_t own;
    std::string reason;
    std::vector<std::string> nodes;
    bool rootEvent = false;
    std::int64_t lateDrops = 0;
  };
  const Case cases[] = {
      {"nested folder lists it and its parent",
       "/R",
       {{"/R/a/b", 0, 5}},
       10,
       "",
       {"a S", "a/b S"}},
      {"folder at the top lists the root",
       "/R",
       {{"/R/a", 0, 5}},
       10,
       "",
       {". S", "a S"}},
      {"event on the root", "/R", {{"/R", 0, 5}}, 10, "", {". S"}, true},
      {"trailing slashes",
       "/R",
       {{"/R/a/", 0, 5}, {"/R/", 0, 6}},
       10,
       "",
       {". S", "a S"},
       true},
      {"subdirs of a folder: its subtree",
       "/R",
       {{"/R/a", kSub, 5}},
       10,
       "",
       {". S", "a T"}},
      {"subdirs of the root",
       "/R",
       {{"/R", kSub, 5}},
       10,
       "event journal asks to rescan the whole root",
       {},
       true},
      {"subdirs of a folder above the root",
       "/R/x",
       {{"/R", kSub, 5}},
       10,
       "event journal asks to rescan a folder holding the root",
       {}},
      {"subdirs of /",
       "/R",
       {{"/", kSub, 5}},
       10,
       "event journal asks to rescan a folder holding the root",
       {}},
      {"subdirs of the data volume above the root",
       "/Users/x",
       {{"/System/Volumes/Data/Users/", kSub, 5}},
       10,
       "event journal asks to rescan a folder holding the root",
       {}},
      {"subdirs of the whole data volume",
       "/Users/x",
       {{"/System/Volumes/Data", kSub, 5}},
       10,
       "event journal asks to rescan a folder holding the root",
       {}},
      {"data volume path under the root",
       "/Users/x",
       {{"/System/Volumes/Data/Users/x/d", 0, 5}},
       10,
       "",
       {". S", "d S"}},
      {"sibling with the root as prefix is outside",
       "/R",
       {{"/R2", kSub, 5}, {"/R2/a", 0, 6}, {"/X", 0, 7}},
       10,
       "",
       {}},
      {"late drop is counted and ignored",
       "/R",
       {{"/R/a", 0, 5}, {"", kUserDrop, 11}, {"", kUserDrop, 12}},
       10,
       "",
       {". S", "a S"},
       false,
       2},
      {"user drop at own id",
       "/R",
       {{"", kUserDrop, 10}},
       10,
       "event journal dropped events",
       {}},
      {"user drop without own id",
       "/R",
       {{"", kUserDrop, 11}},
       0,
       "event journal dropped events",
       {}},
      {"kernel drop after own id",
       "/R",
       {{"", kUserDrop | kKernelDrop, 11}},
       10,
       "event journal dropped events",
       {}},
      {"ids wrapped",
       "/R",
       {{"/R/a", bridge::kEventIdsWrapped, 5}},
       10,
       "event journal ids wrapped",
       {}},
      {"root changed",
       "/R",
       {{"/R", bridge::kEventRootChanged, 5}},
       10,
       "the root was moved or replaced",
       {}},
      {"mount",
       "/R",
       {{"/R/m", bridge::kEventMount, 5}},
       10,
       "a volume was mounted or unmounted under the root",
       {}},
      {"unmount",
       "/R",
       {{"/R/m", bridge::kEventUnmount, 5}},
       10,
       "a volume was mounted or unmounted under the root",
       {}},
      {"root / takes every path",
       "/",
       {{"/a/b", 0, 5}, {"/", 0, 6}},
       10,
       "",
       {". S", "a S", "a/b S"},
       true},
      {"subdirs of root /",
       "/",
       {{"/", kSub, 5}},
       10,
       "event journal asks to rescan the whole root",
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dirtyResult got = DirtyFromEvents(c.root, c.events, c.own);
    EXPECT_EQ(got.reason, c.reason);
    // A reason ends the incremental attempt, so the tree gathered up to then isn't compared.
    if (!c.reason.empty()) continue;
    EXPECT_EQ(flatten(got.dirty), c.nodes);
    EXPECT_EQ(got.dirty.RootEvent, c.rootEvent);
    EXPECT_EQ(got.dirty.LateDrops, c.lateDrops);
  }
}

// A full-scan error is known by its identity in the chain, not by its text: the same wording in an
// ordinary error gives no reason. Wrapping adds context to the message but leaves the extracted
// reason bare. An unfinished replay answers to two identities at once, so callers can ask for
// either.
TEST(FullScanNeeded, FoundThroughWrapsAndReplayIncompleteMatchesBoth) {
  Error plain = FullScanNeeded("why");
  EXPECT_EQ(plain.message(), "full scan needed: why");
  EXPECT_EQ(FullScanReason(plain.Wrap("scan /R")), "why");
  EXPECT_FALSE(FullScanReason(Error("full scan needed: fake")));
  EXPECT_FALSE(plain.Is(bridge::ErrReplayUnfinished()));

  Error replay = ReplayIncomplete("slow", std::chrono::seconds(5)).Wrap("ctx");
  EXPECT_TRUE(replay.Is(ErrFullScanNeeded()));
  EXPECT_TRUE(replay.Is(bridge::ErrReplayUnfinished()));
  EXPECT_EQ(FullScanReason(replay), "slow");
  EXPECT_EQ(replay.message(), "ctx: full scan needed: slow");
}

// ---- PrepareIncremental ----

constexpr std::uint64_t kBaseID = 100;

// A small tree scanned into an index with its sidecar, and the event
// history as the test wants it while it lives.
struct Env {
  // An empty dir after construction means the set-up failed, since a constructor can't return
  // that. Tests must check it before using anything else here.
  std::string dir, root, path;
  std::vector<Event> events;
  std::string uuid = testing::kTestEventsUUID;
  std::uint64_t current = 200;
  std::optional<Error> replayError;
  // What the replay hook was last asked for, so a test can check the position and bound that
  // reached it.
  std::uint64_t replayedSince = 0;
  Duration replayedBound{};

  Env() {
    std::string tmpl =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
        "/incbase-XXXXXX";
    // mkdtemp replaces the six X's in place, so the string holds the real path afterwards.
    if (mkdtemp(tmpl.data()) == nullptr) return;
    dir = tmpl;
    root = dir + "/R";
    path = dir + "/base.bvx";
    if (!testing::MakeDir(root) || !testing::MakeDir(root + "/a") ||
        !testing::MakeDir(root + "/a/b") ||
        !testing::WriteBytes(root + "/a/b/f", 5000) ||
        !testing::WriteBytes(root + "/g", 100)) {
      dir.clear();
      return;
    }
    // The index is stamped with position 100 and the same history UUID that the fake history
    // reports by default. With the current id at 200, an untouched environment passes the history
    // checks, and a test has to break only the condition it is about.
    Options opt = testing::ScanOptions(root);
    opt.FSEventID = kBaseID;
    opt.FSEventsUUID = testing::kTestEventsUUID;
    if (!testing::ScanToIndex(opt, path)) dir.clear();
  }
  // The hooks hold lambdas that point at this object, so they must be put back before it goes
  // away; a later call through them would otherwise reach a dead object.
  ~Env() {
    replayEvents = saved_replay;
    eventsUUID = saved_uuid;
    currentEventID = saved_current;
    if (!dir.empty()) fs::remove_all(dir);
  }

  // Puts this history in place and prepares against the base.
  Result<std::shared_ptr<Base>> Prepare(std::uint64_t own) {
    // The lambdas read the fields when called, not when installed, so they follow later changes to
    // the environment. They also tie it to its address: it must not be copied or moved once this
    // has run.
    replayEvents = [this](const std::string&, std::uint64_t since,
                          Duration bound) -> Result<std::vector<Event>> {
      replayedSince = since;
      replayedBound = bound;
      // Takes precedence over the events, and the request has been recorded by then even when the
      // replay fails.
      if (replayError) return Fail(*replayError);
      return events;
    };
    eventsUUID = [this](std::uint64_t) -> Result<std::string> {
      // An empty uuid plays a volume whose history nobody keeps, as opposed to a different uuid,
      // which plays a new history.
      if (uuid.empty()) return Fail("no event journal UUID for the device");
      return uuid;
    };
    currentEventID = [this] { return current; };
    return testing::PrepareFrom(root, path, own);
  }

  std::int64_t RootCtime() const {
    // Uses lstat to read the folder entry itself, and joins seconds and nanoseconds into one
    // number: 2 s and 5 ns give 2,000,000,005. A failed read gives -1.
    struct stat st {};
    if (lstat(root.c_str(), &st) != 0) return -1;
    return st.st_ctim.tv_sec * 1'000'000'000ll + st.st_ctim.tv_nsec;
  }

  // Changes the root's status-change time without touching its entries.
  bool BumpRootCtime() {
    // A chmod moves the status-change time but adds or removes no entry. File-system clocks can be
    // coarse, so one call may land on the same timestamp; hence up to 200 tries with a 5 ms pause,
    // about a second at least before giving up. The two modes alternate, and both leave the owner
    // able to list the folder.
    const std::int64_t before = RootCtime();
    for (int i = 0; i < 200 && RootCtime() == before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (chmod(root.c_str(), i % 2 ? 0755 : 0750) != 0) return false;
    }
    return RootCtime() != before;
  }

  // Member initializers run before the constructor's body, so these hold the hooks as they were
  // before this environment could replace them.
  decltype(replayEvents) saved_replay = replayEvents;
  decltype(eventsUUID) saved_uuid = eventsUUID;
  decltype(currentEventID) saved_current = currentEventID;
};

// Cuts the file to its first keep bytes, which leaves it present but incomplete.
void damage(const std::string& file, std::size_t keep) {
  fs::resize_file(file, keep);
}

// Replaces the last four characters, so "base.bvx" with ".bvs" gives "base.bvs". The path must end
// in a four-character extension.
std::string sibling(const std::string& bvx, const std::string& ext) {
  return bvx.substr(0, bvx.size() - 4) + ext;
}

// Every row starts from a fresh environment, breaks one condition and expects preparation to fail
// with the matching reason. An expected reason that ends in ": " is only a prefix, because the
// detail after it comes from the failed read; the others must match in full.
TEST(PrepareIncremental, FullScanReasons) {
  // The bound in the text is the default of 120 seconds, written as minutes and seconds.
  const std::string replayUnfinished =
      "event journal replay: " + bridge::ErrReplayUnfinished().message() +
      " (bound 2m0s)";
  struct Case {
    const char* what;
    std::function<bool(Env&)> setup;
    std::string reason;
  };
  const Case cases[] = {
      {"no sidecar", [](Env& e) { return fs::remove(bvx::IncPath(e.path)); },
       "the previous index has no .bvi sidecar (saved while no event "
       "recorder ran, saved outside the store, or its sidecar couldn't be "
       "written)"},
      {"corrupt sidecar",
       [](Env& e) {
         damage(bvx::IncPath(e.path), 50);
         return true;
       },
       "the previous index's sidecar: "},
      {"another root folder",
       [](Env& e) {
         // The old folder is renamed, not deleted, so it keeps its file number and the new folder
         // at the same path can't be given it.
         fs::rename(e.root, e.root + ".old");
         return testing::MakeDir(e.root);
       },
       "the root isn't the folder the previous index scanned"},
      {"history uuid differs",
       [](Env& e) {
         e.uuid = "FFFFFFFF-4E5F-6071-8293-A4B5C6D7E8F9";
         return true;
       },
       std::string(kNewHistory)},
      {"history uuid unreadable",
       [](Env& e) {
         e.uuid.clear();
         return true;
       },
       std::string(kNoRecorder)},
      {"current id below the base's",
       [](Env& e) {
         // One below the base's position: 99 against 100. Ids only grow within a history, so the
         // volume must have gone back in time.
         e.current = kBaseID - 1;
         return true;
       },
       "the previous index's event journal position is ahead of the volume "
       "(restored or cloned)"},
      {"damaged .bvs",
       [](Env& e) {
         damage(sibling(e.path, ".bvs"), 10);
         return true;
       },
       "the previous index's .bvs can't be read: "},
      {"replay fails",
       [](Env& e) {
         e.replayError = Error("stream broke");
         return true;
       },
       "event journal replay: stream broke"},
      {"replay unfinished",
       [](Env& e) {
         e.replayError = bridge::ErrReplayUnfinished();
         return true;
       },
       replayUnfinished},
      {"events force a full scan",
       [](Env& e) {
         // The event's path lies outside the root, yet it forces a full scan: after a kernel drop
         // the missing events could have been anywhere.
         e.events = {{"/elsewhere", kKernelDrop, 150}};
         return true;
       },
       "event journal dropped events"},
      {"root ctime changed with no event on it",
       [](Env& e) {
         // An event on a child marks the root for listing but isn't an event on the root itself,
         // so it doesn't account for the changed time.
         e.events = {{e.root + "/a", 0, 150}};
         return e.BumpRootCtime();
       },
       "the root changed (it may have been moved away and back) with no "
       "event on it"},
      {"sidecar without root ctime",
       [](Env& e) {
         auto x = bvx::Index::Open(e.path);
         if (!x) return false;
         auto inc = bvx::ReadInc(e.path, x->ID());
         if (!inc) return false;
         // The sidecar is rewritten whole with only this field cleared. The root itself is
         // untouched, so the test shows that an unrecorded time is handled like a changed one.
         inc->RootCtime = 0;
         return bool(bvx::WriteInc(e.path, x->ID(), *inc));
       },
       "the root changed (it may have been moved away and back) with no "
       "event on it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Env env;
    ASSERT_FALSE(env.dir.empty());
    ASSERT_TRUE(c.setup(env));
    auto got = env.Prepare(200);
    ASSERT_FALSE(got.has_value());
    auto reason = FullScanReason(got.error());
    ASSERT_TRUE(reason) << got.error().message();
    if (c.reason.ends_with(": ")) {
      EXPECT_TRUE(reason->starts_with(c.reason)) << *reason;
      // Makes sure some detail follows the prefix.
      EXPECT_GT(reason->size(), c.reason.size());
    } else {
      EXPECT_EQ(*reason, c.reason);
    }
    // Only the unfinished replay may carry this identity; a replay that broke for another reason
    // must not look like one worth deferring.
    EXPECT_EQ(got.error().Is(bridge::ErrReplayUnfinished()),
              c.reason == replayUnfinished);
  }
}

// A full scan couldn't read a missing root either, so the error passes through with its system
// code and isn't turned into a full-scan reason.
TEST(PrepareIncremental, MissingRootIsAPlainError) {
  Env env;
  ASSERT_FALSE(env.dir.empty());
  fs::rename(env.root, env.root + ".old");
  auto got = env.Prepare(200);
  ASSERT_FALSE(got.has_value());
  EXPECT_FALSE(FullScanReason(got.error())) << got.error().message();
  EXPECT_EQ(got.error().sys_errno(), ENOENT);
}

TEST(PrepareIncremental, ReturnsTheBaseWithTheEventsDirtyFolders) {
  Env env;
  ASSERT_FALSE(env.dir.empty());
  // The first event lies between the base (100) and the new scan (200) and marks a/b and its
  // parent. The second is a user drop at 250, past the scan's own position, so it adds one to the
  // late drops and its path marks nothing.
  env.events = {{env.root + "/a/b", 0, 150}, {env.root + "/g", kUserDrop, 250}};
  auto got = env.Prepare(200);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  const Base& base = **got;
  EXPECT_EQ(env.replayedSince, kBaseID);
  EXPECT_EQ(env.replayedBound, kDefaultReplayBound);
  EXPECT_EQ(base.Inc.EventID, kBaseID);
  EXPECT_EQ(base.Inc.UUID, testing::kTestEventsUUID);
  ASSERT_NE(base.Index, nullptr);
  EXPECT_EQ(flatten(base.Dirty), (std::vector<std::string>{"a S", "a/b S"}));
  EXPECT_FALSE(base.Dirty.RootEvent);
  EXPECT_EQ(base.Dirty.LateDrops, 1);
}

// The counterpart of the root-time rows above: the same change is accepted once an event names the
// root, because the root is then listed afresh.
TEST(PrepareIncremental, RootCtimeChangeWithARootEventIsAccepted) {
  Env env;
  ASSERT_FALSE(env.dir.empty());
  ASSERT_TRUE(env.BumpRootCtime());
  env.events = {{env.root, 0, 150}};
  auto got = env.Prepare(200);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_TRUE((*got)->Dirty.RootEvent);
  EXPECT_EQ(flatten((*got)->Dirty), (std::vector<std::string>{". S"}));
}

// Gives the index's .bvs the index's new header checksum.
bool reidShared(const std::string& path, std::uint32_t id) {
  const std::string shared = sibling(path, ".bvs");
  std::string bytes;
  {
    std::ifstream in(shared, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The header is edited in place through a raw pointer, so the file must hold at least a whole
  // one.
  if (bytes.size() < bvx::kSharedHeaderSize) return false;
  auto* h = reinterpret_cast<std::uint8_t*>(bytes.data());
  bvx::StoreU32(h + bvx::kSharedOffID, id);
  // The checksum covers the header with its own field at zero, so the new id goes in first, then
  // the zero, then the sum.
  bvx::StoreU32(h + bvx::kSharedOffHeaderCRC, 0);
  bvx::StoreU32(h + bvx::kSharedOffHeaderCRC,
                crc32c::Value(h, bvx::kSharedHeaderSize));
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before anyone reopens it.
  std::ofstream(shared, std::ios::binary | std::ios::trunc) << bytes;
  return true;
}

// Changes one byte of the index's records at a time, with checksums that
// still match (and the .bvs and sidecar rewritten for the new header),
// until the records still decode but fail their full check (a copy would
// take them as they are); false when no byte does.
bool breakRecordsUnderSoundChecksums(const std::string& path) {
  // The sidecar is read under the index's present id, which the edits below change; it has to be
  // in hand before the first one. The index is closed before its file is overwritten.
  auto opened = bvx::Index::Open(path);
  if (!opened) return false;
  auto inc = bvx::ReadInc(path, opened->ID());
  if (!inc || !opened->Close()) return false;
  std::string good;
  {
    std::ifstream in(path, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (good.size() < 256) return false;
  const auto* h = reinterpret_cast<const std::uint8_t*>(good.data());
  // Reads the offset and length of entry 3 in a table of 24-byte entries that starts at byte 64,
  // so at bytes 136 and 144. The entry's checksum follows at byte 152.
  const std::uint64_t off = bvx::LoadU64(h + 64 + 24 * 3);
  const std::uint64_t len = bvx::LoadU64(h + 72 + 24 * 3);
  // Four tries per byte, each flipping one bit from 0x08 to 0x40. At 6, for example, it is byte
  // off + 1 (6 / 4) with mask 0x20 (0x08 << 2).
  for (std::uint64_t at = 0; at < 4 * len; ++at) {
    const std::uint64_t i = off + at / 4;
    // Each try starts from the sound bytes, so flips never add up.
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ (0x08 << (at % 4)));
    auto* b = reinterpret_cast<std::uint8_t*>(bad.data());
    // The section's checksum lies within the 256 header bytes, so it must be stored before the
    // header's own is computed, again with that field at zero.
    bvx::StoreU32(b + 64 + 24 * 3 + 16, crc32c::Value(b + off, len));
    bvx::StoreU32(b + 12, 0);
    bvx::StoreU32(b + 12, crc32c::Value(b, 256));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
    auto x = bvx::Index::Open(path);
    // The wanted damage is narrow: the quick record check and a walk over the folders still
    // succeed, and only the full verification fails. Damage that an earlier check catches would
    // not exercise the check that runs beside the walk.
    if (x && x->CheckRecords() &&
        x->Walk([](bvx::NodeID, const bvx::Dir&) { return true; }) &&
        !x->Verify()) {
      // The changed header gives the index a new id, so its two companion files must follow, or
      // preparation would fail on them and not on the records.
      return reidShared(path, x->ID()) &&
             bool(bvx::WriteInc(path, x->ID(), *inc));
    }
  }
  return false;
}

// The records' full check runs beside the walk, yet a base that fails it
// still means a full scan with its reason, before any other reason the
// preparation or the walk would give.
TEST(PrepareIncremental, RecordsThatFailTheirFullCheckMeanAFullScan) {
  struct Case {
    const char* what;
    std::string uuid;  // the history's, as the preparation sees it
  };
  // In the second row preparation has a reason of its own to stop, yet the records' failure must
  // be the one reported.
  const Case cases[] = {
      {"everything else holds", testing::kTestEventsUUID},
      {"the history is another as well",
       "FFFFFFFF-4E5F-6071-8293-A4B5C6D7E8F9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Env env;
    ASSERT_FALSE(env.dir.empty());
    // Siblings of near sizes, whose order a small change upsets.
    for (int k = 0; k < 4; ++k) {
      const std::string sib = env.root + "/s" + std::to_string(k);
      ASSERT_TRUE(testing::MakeDir(sib));
      ASSERT_TRUE(testing::WriteBytes(sib + "/f", 4096 * (k + 1)));
    }
    // The tree has grown since the environment was made, so the index is written again with the
    // same position and history.
    Options again = testing::ScanOptions(env.root);
    again.FSEventID = kBaseID;
    again.FSEventsUUID = testing::kTestEventsUUID;
    ASSERT_TRUE(testing::ScanToIndex(again, env.path));
    ASSERT_TRUE(breakRecordsUnderSoundChecksums(env.path));
    env.uuid = c.uuid;
    env.events = {{env.root + "/a", 0, 150}};
    auto prepared = env.Prepare(200);
    // Holds an error from the start, so a run that never reaches the scan isn't taken for a
    // successful one.
    Result<ScanResult> scanned = std::unexpected(Error("not scanned"));
    // The full check may still be running when preparation returns, so its failure can surface in
    // either step: here the scan gets the prepared base and must refuse it.
    if (prepared) {
      Options opt = testing::ScanOptions(env.root);
      opt.Base = *prepared;
      scanned = Scan(nullptr, opt);
      if (scanned) (void)scanned->Close();
    }
    const Error& err = prepared ? scanned.error() : prepared.error();
    ASSERT_FALSE(prepared && scanned);
    auto reason = FullScanReason(err);
    ASSERT_TRUE(reason) << err.message();
    EXPECT_TRUE(reason->starts_with(
        "the previous index can't be read: " + env.path + ": bvx: "))
        << *reason;
  }
}

}  // namespace
}  // namespace brevane::scan
