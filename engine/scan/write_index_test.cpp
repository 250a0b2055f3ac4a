/*
 * Puts hand-made scans through WriteIndex and reads the files it leaves with the index,
 * shared-object and sidecar readers. FakeScan builds the tree, table and candidates a walk would
 * leave, and its Input hands the writer pointers into them, so statistics written during the save
 * show up in the scan itself. WalkAll copies the written folders out in index order, which makes a
 * folder's place in that list its index id. Further tests make single steps fail and check what is
 * published, kept or cleaned up, and the last one saves a real walk. A TempDir is declared before
 * the scan that spills into it, so the scan closes its stores before the folder is deleted.
 */
#include "scan/write_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account/table.h"
#include "bridge/record.h"
#include "bvx/inc.h"
#include "bvx/reader.h"
#include "bvx/shared.h"
#include "bvx/shared_reader.h"
#include "cli/names.h"
#include "files/temp_file.h"
#include "large/candidates.h"
#include "scan/aggregate.h"
#include "threads/start.h"

namespace brevane::scan {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class TempDir {
 public:
  TempDir() {
    const char* env = std::getenv("TMPDIR");
    std::string tmpl =
        std::string(env && *env ? env : "/tmp") + "/write-index-test-XXXXXX";
    // mkdtemp writes the generated name over the X's in tmpl itself, so path_ is copied only after
    // it succeeds. On failure path_ stays empty, and the destructor then removes nothing.
    if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~TempDir() {
    if (!path_.empty()) fs::remove_all(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A file that cannot be read becomes the text "<missing>", so a comparison fails with something
// readable instead of ending the test.
std::string Slurp(const std::string& path) {
  auto data = files::ReadFile(path);
  return data ? *data : std::string("<missing>");
}

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    names.push_back(e.path().filename());
  }
  // Directory order is unspecified, so the names are sorted before ElementsAre compares them by
  // position. Dot files are listed too, which is how a pending ".1.bvx" left behind would be
  // noticed; the dot sorts before the digits.
  std::sort(names.begin(), names.end());
  return names;
}

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One link of a shared file. All records carry the same creation time, so file_id alone tells the
// files apart: two calls with the same id describe two links of one file, and must then agree on
// links and alloc. Bytes returns a view, so name has to outlive the record; the callers pass
// literals. alloc must be at least 100, or the logical size would wrap around.
bridge::Record HardLink(std::string_view name, std::uint64_t file_id,
                        std::uint32_t links, std::uint64_t alloc) {
  bridge::Record r;
  r.Name = Bytes(name);
  r.Kind = bridge::kKindFile;
  r.FileID = file_id;
  r.Crtime = 1'700'000'000'000'000'000;
  r.LinkCount = links;
  r.Alloc = alloc;
  r.Logical = alloc - 100;
  r.Valid = bridge::kValidIdentity | bridge::kValidAlloc |
            bridge::kValidLogical | bridge::kValidLinkCount |
            bridge::kValidExtFlags;
  return r;
}

constexpr std::uint64_t kOwn = 4096;
constexpr std::uint64_t kMovie = 2'000'000;
constexpr std::uint64_t kLink = 2'097'152;  // the hard link with a row
// Any value but 0 will do: WriteIndex replaces a creation time of 0 with the current clock, which
// a test could not compare against.
constexpr std::int64_t kCreated = 1'750'000'000'000'000'000;

// Tree nodes of the fixture, in the order they are added.
enum Node : tree::NodeID { kRoot, kDocs, kSrc, kCache, kNodeModules, kBig };

// A finished scan made by hand, as the walk would leave it:
//
//   /data/root
//     docs          3 files (30,000 bytes), a .git directory, 1 hard link
//       node_modules  1 file (5,000), one link of a 3-link file
//       big           movie.mp4 (2,000,000, a large-file row), 1,000 more,
//                     one link of a 2-link file
//     src           2 files (8,000), a 2-link file of 2 MiB (owner), two
//                   links of the 3-link file
//     cache         3,000,500 bytes whose rows the full candidate store
//                   refused; timed out twice in a row
//
// Folder file ids put src before big and node_modules, so src owns both
// shared files.
struct FakeScan {
  explicit FakeScan(const std::string& spill, std::uint64_t budget = 0) {
    tr = std::make_unique<tree::Tree>();
    auto tab = account::NewTableStore(spill, tr.get(), false);
    EXPECT_TRUE(tab.has_value());
    table = std::move(*tab);
    table->SetMemoryBudget(budget);
    auto c = large::newCandidates(spill, 1 << 20);
    EXPECT_TRUE(c.has_value());
    cands = std::move(*c);
    opt.SpillDir = spill;
    // Has to come before the resolve step below, which reads LargeFileFloor; with the defaults the
    // floor is 1 MiB, as the header check in the first test confirms.
    opt.defaults();

    tree::Tree& t = *tr;
    // Nodes are numbered in the order of these calls, so the calls must follow the enumerators of
    // Node: docs is already used as a parent two lines after src is added. The second argument is
    // the folder's file id, which deliberately differs from the node order.
    t.AddDir(tree::NoNode, 10, 0, "/data/root");
    t.AddDir(kRoot, 30, 0, "docs");
    t.AddDir(kRoot, 20, 0, "src");
    t.AddDir(kRoot, 60, 0, "cache");
    t.AddDir(kDocs, 40, 0, "node_modules");
    t.AddDir(kDocs, 50, 0, "big");
    // The root gets no size of its own. Direct reads these values back, so they must be set before
    // it is called.
    for (tree::NodeID id = kDocs; id <= kBig; ++id) t.SetOwnAlloc(id, kOwn);
    t.SetFlags(kDocs, kFlagGitDir);
    t.SetFlags(kCache, kFlagLargeIncomplete | kFlagInaccessible);

    // Says it has 5 links, but only this one lies in the tree. That makes it the file whose bytes
    // no folder here can claim as exclusive.
    Add(HardLink("h3", 300, 5, 4096), kDocs);
    Add(HardLink("l1", 100, 2, kLink), kSrc);
    Add(HardLink("l2b", 200, 3, 8192), kSrc);
    Add(HardLink("l2a", 200, 3, 8192), kSrc);
    Add(HardLink("l1", 100, 2, kLink), kBig);
    Add(HardLink("l2c", 200, 3, 8192), kNodeModules);
    EXPECT_TRUE(
        cands
            ->add(kBig, std::vector{large::fileRow("movie.mp4", kMovie,
                                                   kMovie - 1, kMovie, false)})
            .has_value());

    // Direct sizes: own + plain files; the file count and naive bytes
    // include the shared links.
    Direct(kRoot, 0, 0, 3, 0);
    Direct(kDocs, 30'000, 4, 2, 4096);
    Direct(kSrc, 8'000, 5, 0, kLink + 2 * 8192);
    Direct(kCache, 3'000'500, 2, 0, 0);
    Direct(kNodeModules, 5'000, 2, 0, 8192);
    Direct(kBig, kMovie + 1'000, 3, 0, kLink);
    // Testing before decrementing visits 5 down to 0 without letting the id run below zero. Every
    // child has a higher number than its parent, so each folder is sealed after all the folders
    // inside it.
    for (tree::NodeID id = kBig + 1; id-- > 0;) t.Seal(id);

    // Resolving reports each shared file with its owner, and those at or above the floor get a
    // large-file row in the owner's folder. Only l1 qualifies, with 2,097,152 bytes against
    // 1,048,576; the files of 8,192 and 4,096 bytes stay among the other files. The rows have to
    // be in before prepare is called.
    auto resolved = table->ResolveEach({}, [&](const account::Object& o) {
      if (o.Alloc < opt.LargeFileFloor) return Status{};
      auto added = cands->add(
          o.Owner.Dir, std::vector{large::sharedRow(o.Owner.Name, o.Alloc,
                                                    o.Logical, false, false)});
      return added ? Status{} : Status(std::unexpected(added.error()));
    });
    EXPECT_TRUE(resolved.has_value());
    EXPECT_TRUE(cands->prepare(t.Len()).has_value());

    incomplete.push_back({"/data/root/cache", Error("permission denied")});
    incomplete.push_back({std::string("/data/root/docs/\xff\xfe name"),
                          Error("read \xc3 failed")});
    timedOut[kCache] = 2;
    stats.Dirs = 6;
  }
  ~FakeScan() {
    if (cands) (void)cands->close();
    if (table) (void)table->Close();
  }

  void Add(const bridge::Record& r, tree::NodeID dir) {
    EXPECT_TRUE(table->AddEntry(r, dir).has_value());
  }
  // Sets a folder's sizes before shared files are charged to owners. src has 4,096 + 8,000 =
  // 12,096 bytes without its links, and 2,125,632 with every link counted in full. The written
  // subtree size is 2,117,440 instead, because the two links of the 8,192-byte file are charged
  // once.
  void Direct(tree::NodeID id, std::uint64_t plain, std::uint64_t files,
              std::uint64_t dirs, std::uint64_t shared) {
    const std::uint64_t own = tr->OwnAlloc(id);
    tr->SetDirectSizes(id, {own + plain, plain, files, dirs},
                       own + plain + shared, own + plain);
  }

  // The result points into this scan and must not outlive it. Each call fills a fresh input, so a
  // test can null or change fields and call again to get them back. ownerName, unread and
  // refsSpillThreshold keep the defaults of IndexInput.
  IndexInput Input() {
    IndexInput in;
    in.tree = tr.get();
    in.root = kRoot;
    in.rootDev = 7;
    in.rootIno = 10;
    in.rootCtime = 123;
    in.stats = &stats;
    in.incomplete = &incomplete;
    in.table = table.get();
    in.candidates = cands.get();
    in.opt = &opt;
    in.timedOut = &timedOut;
    return in;
  }

  // Declared first and so destroyed last, since the table is built with a pointer to the tree.
  std::unique_ptr<tree::Tree> tr;
  std::unique_ptr<account::Table> table;
  std::unique_ptr<large::candidates> cands;
  Stats stats;
  IncompleteList incomplete;
  Options opt;
  std::unordered_map<tree::NodeID, std::uint32_t> timedOut;
};

bvx::Meta FixedMeta(std::string stats = "") {
  bvx::Meta m;
  m.Created = kCreated;
  m.Stats = std::move(stats);
  return m;
}

// One written folder, with its name and the names of its large-file rows held in strings of its
// own.
struct Seen {
  std::string name;
  bvx::Dir dir;
  std::vector<std::string> large;
};

std::vector<Seen> WalkAll(const bvx::Index& x) {
  std::vector<Seen> out;
  auto st = x.Walk([&](bvx::NodeID, const bvx::Dir& d) {
    Seen s{std::string(bvx::AsText(d.Name)), d, {}};
    for (const auto& f : d.Large) s.large.emplace_back(bvx::AsText(f.Name));
    // The texts now live in the strings of s, so the fields they came from are emptied. The budget
    // test compares these nodes after the index they were read from is gone.
    s.dir.Name = {};
    s.dir.Large.clear();
    out.push_back(std::move(s));
    return true;
  });
  EXPECT_TRUE(st.has_value()) << st.error().message();
  return out;
}

TEST(WriteIndexTest, WritesTheScanAsAVerifiedIndex) {
  TempDir dir;
  FakeScan scan(dir.path());
  scan.opt.FSEventID = 42;
  scan.opt.FSEventsUUID = "0F1E2D3C-0000-4000-8000-00000000ABCD";
  const std::string path = dir.path() + "/1.bvx";
  // The caller's "scan" key collides with one the writer produces, while "caller" does not, so one
  // document shows both the replacement and the pass-through.
  auto st =
      WriteIndex(scan.Input(), path, FixedMeta(R"({"scan":5,"caller":1})"));
  ASSERT_TRUE(st.has_value()) << st.error().message();

  auto x = bvx::Index::Open(path);
  ASSERT_TRUE(x.has_value()) << x.error().message();
  ASSERT_TRUE(x->Verify().has_value());
  EXPECT_EQ(bvx::AsText(x->Root()), "/data/root");
  EXPECT_EQ(x->HeaderMeta().Created, kCreated);
  EXPECT_EQ(x->HeaderMeta().LargeFileFloor, 1u << 20);

  const std::vector<Seen> nodes = WalkAll(*x);
  // The order also checks ownership. docs totals 2,052,384 bytes, just under src; if the 2 MiB
  // link were charged to big as well, docs would reach 4,149,536 and come first.
  std::vector<std::string> names;
  for (const Seen& s : nodes) names.push_back(s.name);
  // Children by subtree bytes: cache 3,004,596 > src 2,117,440 > docs.
  EXPECT_THAT(names, ElementsAre("/data/root", "cache", "src", "docs", "big",
                                 "node_modules"));

  const bvx::Dir& cache = nodes[1].dir;
  EXPECT_EQ(cache.Flags, bvx::kFlagInaccessible | bvx::kFlagLargeIncomplete);
  EXPECT_TRUE(nodes[1].large.empty());
  EXPECT_EQ(cache.OtherFiles.Alloc, 3'000'500u);
  EXPECT_EQ(cache.OtherFiles.Count, 2u);

  // Sub adds up to 4,096 + 8,000 + 2,097,152 + 8,192 = 2,117,440. OtherFiles leaves out the
  // folder's own 4,096 bytes and l1, which has a row. Both links of the 8,192-byte file raise the
  // count, but its bytes are added once.
  const bvx::Dir& src = nodes[2].dir;
  EXPECT_THAT(nodes[2].large, ElementsAre("l1"));
  EXPECT_EQ(src.Sub.Alloc, kOwn + 8'000 + kLink + 8192);
  EXPECT_EQ(src.OwnAlloc, kOwn);
  EXPECT_EQ(src.OtherFiles.Alloc, 8'000u + 8192);
  EXPECT_EQ(src.OtherFiles.Count, 4u);  // 2 plain + 3 links - 1 row

  const bvx::Dir& docs = nodes[3].dir;
  EXPECT_EQ(docs.Flags, bvx::kFlagGitDir);
  EXPECT_EQ(docs.ChildCount, 2u);
  EXPECT_THAT(nodes[4].large, ElementsAre("movie.mp4"));
  // The movie has a row of its own and the link to l1 is charged to src, which leaves only the
  // 1,000 plain bytes.
  EXPECT_EQ(nodes[4].dir.OtherFiles.Alloc, 1'000u);
  // Both files have all their links here, the root their common ancestor.
  EXPECT_EQ(nodes[0].dir.ExclHere, kLink + 8192);

  // The statistics document: caller's keys first, ours replace theirs.
  const std::string raw(bvx::AsText(x->Stats()));
  // Order is checked on the raw text because the parsed object sorts its keys. The caller put
  // "scan" ahead of "caller"; finding it after "incomplete" shows that the caller's entry was
  // dropped and the writer's added later.
  EXPECT_LT(raw.find("\"caller\""), raw.find("\"incomplete\""));
  EXPECT_LT(raw.find("\"incomplete\""), raw.find("\"scan\""));
  EXPECT_LT(raw.find("\"scan\""), raw.find("\"wumps\""));
  const auto doc = nlohmann::json::parse(raw);  // valid UTF-8 throughout
  EXPECT_EQ(doc["caller"], 1);
  ASSERT_EQ(doc["incomplete"].size(), 2u);
  EXPECT_EQ(doc["incomplete"][0]["error"], "permission denied");
  // The path is not valid UTF-8, so its exact bytes are kept in base64. The error text needs no
  // exact copy: its stray byte becomes the replacement character U+FFFD, which is ef bf bd in
  // UTF-8.
  EXPECT_EQ(doc["incomplete"][1]["path_b64"],
            cli::Base64("/data/root/docs/\xff\xfe name"));
  EXPECT_EQ(doc["incomplete"][1]["error"], "read \xef\xbf\xbd failed");
  const auto& s = doc["scan"];
  EXPECT_EQ(s["Dirs"], 6);
  // The movie row added by hand and the l1 row added while resolving.
  EXPECT_EQ(s["LargeFiles"], 2);
  EXPECT_EQ(s["RowsPath"], "file");
  // The scan has 6 references, which does not exceed the default threshold, so they are not
  // spilled.
  EXPECT_EQ(s["RefsPath"], "memory");
  // Both times are measured after the document has been handed to the writer, so it cannot hold
  // them. They are found only in the scan's statistics.
  EXPECT_FALSE(s.contains("IndexEncodeTime"));
  EXPECT_FALSE(s.contains("IndexBuildTime"));
  // These are index ids, not tree nodes: node_modules is node 4 but id 5, and docs, which holds
  // the .git directory, is node 1 but id 3.
  EXPECT_EQ(doc["wumps"]["node_modules"]["top"], nlohmann::json({5}));
  EXPECT_EQ(doc["wumps"]["git_repos"]["top"], nlohmann::json({3}));
  EXPECT_EQ(s["wumps"], doc["wumps"]);
  EXPECT_GT(scan.stats.IndexBuildTime.count(), 0);
  EXPECT_EQ(scan.stats.LargeFiles, 2u);

  // The shared objects, owned by src (index id 2).
  auto bvs = bvx::SharedObjects::Open(bvx::SharedPath(path), x->ID(), x->Len());
  ASSERT_TRUE(bvs.has_value()) << bvs.error().message();
  ASSERT_TRUE((*bvs)->verify(x->Len()).has_value());
  EXPECT_EQ((*bvs)->count(), 3u);
  // One link of h3, two of l1 and three of the 8,192-byte file.
  EXPECT_EQ((*bvs)->refCount(), 6u);
  // Objects are looked up by size, which is different for all three, so the test does not depend
  // on the order in which the writer numbers them.
  std::map<std::uint64_t, bvx::SharedObjectInfo> by_alloc;
  for (std::uint32_t n = 0; n < 3; ++n) {
    auto o = (*bvs)->object(n);
    ASSERT_TRUE(o.has_value());
    by_alloc[o->Alloc] = *o;
  }
  EXPECT_EQ(by_alloc[kLink].Owner, 2u);
  EXPECT_EQ(by_alloc[kLink].Refs, 2u);
  EXPECT_EQ(by_alloc[kLink].Flags, bvx::kObjectHardLink);
  EXPECT_EQ(by_alloc[8192].Refs, 3u);
  EXPECT_EQ(by_alloc[4096].Owner, 3u);

  // The sidecar: rows in object order, the large link's name, the
  // timed-out folder under its index id.
  auto inc = bvx::ReadInc(path, x->ID());
  ASSERT_TRUE(inc.has_value()) << inc.error().message();
  EXPECT_EQ(inc->EventID, 42u);
  EXPECT_EQ(inc->UUID, scan.opt.FSEventsUUID);
  EXPECT_EQ(inc->RootIno, 10u);
  EXPECT_EQ(inc->RootCtime, 123);
  ASSERT_EQ(inc->Rows.size(), 3u);
  const std::int64_t link_row =
      inc->Lookup(account::kHardLink, 100, 1'700'000'000'000'000'000);
  // The row is used as an index next, so a failed lookup has to stop the test here. A name can be
  // expected only because l1 reaches the large-file floor; smaller objects get none in the
  // sidecar.
  ASSERT_GE(link_row, 0);
  EXPECT_EQ(bvx::AsText(inc->OwnerName(link_row)), "l1");
  EXPECT_EQ(inc->TimedOut,
            (std::unordered_map<std::uint32_t, std::uint32_t>{{1, 2}}));

  // Nothing pending or temporary is left beside the index.
  EXPECT_THAT(Listing(dir.path()), ElementsAre("1.bvi", "1.bvs", "1.bvx"));
}

// The folders the writer reports unread are the ones the written index
// flags so (the inaccessible cache, the excluded big), by their index ids.
TEST(WriteIndexTest, ReportsTheFoldersItWroteUnread) {
  TempDir dir;
  FakeScan scan(dir.path());
  scan.tr->SetFlags(kBig, kFlagExcluded);
  std::vector<bvx::NodeID> unread{99};  // replaced, not added to
  IndexInput in = scan.Input();
  in.unread = &unread;
  const std::string path = dir.path() + "/1.bvx";
  auto st = WriteIndex(in, path, FixedMeta("{}"));
  ASSERT_TRUE(st.has_value()) << st.error().message();

  auto x = bvx::Index::Open(path);
  ASSERT_TRUE(x.has_value()) << x.error().message();
  std::vector<bvx::NodeID> flagged;
  ASSERT_TRUE(x->Walk([&](bvx::NodeID id, const bvx::Dir& d) {
    // The writer leaves the root out of its list whatever its flags, so id 0 is skipped here too.
    if (id != 0 && (d.Flags & bvx::kFlagsUnread) != 0) flagged.push_back(id);
    return true;
  }));
  // Without this count, two empty lists would pass the comparison below.
  EXPECT_EQ(flagged.size(), 2u);
  EXPECT_EQ(unread, flagged);
}

TEST(WriteIndexTest, WithoutAnEventIDThereIsNoSidecar) {
  TempDir dir;
  FakeScan scan(dir.path());
  const std::string path = dir.path() + "/1.bvx";
  // The event id is still 0 here, which is what tells the writer to leave the sidecar out.
  ASSERT_TRUE(WriteIndex(scan.Input(), path, FixedMeta()).has_value());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(fs::exists(dir.path() + "/1.bvs"));
  EXPECT_FALSE(fs::exists(dir.path() + "/1.bvi"));
}

TEST(WriteIndexTest, AFailedSidecarIsLoggedAndTheIndexPublished) {
  TempDir dir;
  FakeScan scan(dir.path());
  std::vector<std::string> logged;
  scan.opt.Logf = [&](const std::string& m) { logged.push_back(m); };
  scan.opt.FSEventID = 9;
  // The sidecar's rename onto a non-empty directory fails.
  fs::create_directories(dir.path() + "/.1.bvi/x");
  const std::string path = dir.path() + "/1.bvx";
  ASSERT_TRUE(WriteIndex(scan.Input(), path, FixedMeta()).has_value());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(fs::exists(dir.path() + "/1.bvs"));
  EXPECT_FALSE(fs::exists(dir.path() + "/1.bvi"));
  // The ".1.bvi" entry is the blocking directory made above, not a leftover of the write. The
  // sidecar is the one file whose failure does not fail the save: it is skipped at publishing and
  // the other two are renamed as usual.
  EXPECT_THAT(Listing(dir.path()), ElementsAre(".1.bvi", "1.bvs", "1.bvx"));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], StartsWith("brevane: " + dir.path() +
                                    "/.1.bvx: no incremental-scan sidecar ("));
  EXPECT_THAT(logged[0], HasSubstr("); the next scan is full"));
}

// The index file is synced on a thread of its own while the .bvs is
// written; with no thread to be had it is synced in line, and published
// all the same.
TEST(WriteIndexTest, WithoutASyncThreadTheIndexIsSyncedInLine) {
  TempDir dir;
  FakeScan scan(dir.path());
  threads::SetStartHook(
      [](std::string_view what) { return what == "index sync" ? EAGAIN : 0; });
  const std::string path = dir.path() + "/1.bvx";
  auto st = WriteIndex(scan.Input(), path, FixedMeta());
  // Cleared before the ASSERT, which returns from the test on failure and would leave the hook in
  // place for later tests.
  threads::SetStartHook(nullptr);
  ASSERT_TRUE(st.has_value()) << st.error().message();
  auto index = bvx::Index::Open(path);
  ASSERT_TRUE(index.has_value());
  EXPECT_TRUE(index->Verify().has_value());
  EXPECT_THAT(Listing(dir.path()), ElementsAre("1.bvs", "1.bvx"));
}

TEST(WriteIndexTest, AFailedPublishLeavesThePreviousGeneration) {
  TempDir dir;
  {
    FakeScan first(dir.path());
    first.opt.FSEventID = 1;
    ASSERT_TRUE(WriteIndex(first.Input(), dir.path() + "/1.bvx", FixedMeta())
                    .has_value());
  }
  const std::vector<std::string> kept = {"1.bvx", "1.bvs", "1.bvi"};
  std::vector<std::string> before;
  for (const auto& name : kept)
    before.push_back(Slurp(dir.path() + "/" + name));

  FakeScan second(dir.path());
  second.opt.FSEventID = 2;
  // A file cannot be renamed onto a directory, so publishing 2.bvx fails. It is the last of the
  // three renames, which means 2.bvs and 2.bvi are already in place and the clean-up has to take
  // them back.
  fs::create_directories(dir.path() + "/2.bvx/occupied");
  auto st = WriteIndex(second.Input(), dir.path() + "/2.bvx", FixedMeta());
  ASSERT_FALSE(st.has_value());
  EXPECT_THAT(st.error().message(), StartsWith("publish " + dir.path()));

  // The side files already moved into place are gone again; nothing
  // pending or temporary is left.
  EXPECT_THAT(Listing(dir.path()),
              ElementsAre("1.bvi", "1.bvs", "1.bvx", "2.bvx"));
  // The names alone would not show an overwritten file, so the first generation is compared byte
  // for byte.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(Slurp(dir.path() + "/" + kept[i]), before[i]) << kept[i];
  }
}

TEST(WriteIndexTest, AClosedResultIsRefused) {
  TempDir dir;
  FakeScan scan(dir.path());
  IndexInput in = scan.Input();
  in.table = nullptr;
  auto st = WriteIndex(in, dir.path() + "/1.bvx", FixedMeta());
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "scan result is closed");
  in = scan.Input();
  // The input was filled afresh, so the table is present again and only the missing candidate
  // store can cause the refusal.
  in.candidates = nullptr;
  EXPECT_FALSE(WriteIndex(in, dir.path() + "/1.bvx", FixedMeta()).has_value());
  // The refusal comes before the pending files are created, so there is nothing to clean up.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(WriteIndexTest, CallerStatsThatAreNotJSONFail) {
  TempDir dir;
  FakeScan scan(dir.path());
  // The byte ff cannot stand where JSON expects a value. The statistics are parsed before the
  // index file is created, so the save ends with nothing written.
  auto st = WriteIndex(scan.Input(), dir.path() + "/1.bvx",
                       FixedMeta("{\"a\": \xff}"));
  ASSERT_FALSE(st.has_value());
  EXPECT_THAT(st.error().message(), StartsWith("scan: statistics: "));
  EXPECT_FALSE(fs::exists(dir.path() + "/1.bvx"));
}

// The table's memory budget and the references' path change only the
// statistics document: records, shared objects and sidecar rows are the
// same bytes.
TEST(WriteIndexTest, BudgetAndReferencePathGiveTheSameFiles) {
  struct Variant {
    std::uint64_t budget;
    std::uint64_t refs_threshold;
    const char* rows_path;
    const char* refs_path;
  };
  // The first variant is the reference. With a budget of 256 MiB the 3 objects fit in memory,
  // giving "memory" rather than "split". A threshold of 0 is exceeded by the 6 references and
  // forces the spilled path.
  const Variant variants[] = {
      {0, kRefsSpillThreshold, "file", "memory"},
      {256u << 20, kRefsSpillThreshold, "memory", "memory"},
      {0, 0, "file", "spill"},
  };
  struct Output {
    std::vector<Seen> nodes;
    std::string bvs;  // past the header, which holds the index id
    std::string bvi;  // without the index id and the final CRC
  };
  std::vector<Output> outputs;
  for (const Variant& v : variants) {
    TempDir dir;
    FakeScan scan(dir.path(), v.budget);
    scan.opt.FSEventID = 5;
    IndexInput in = scan.Input();
    in.refsSpillThreshold = v.refs_threshold;
    const std::string path = dir.path() + "/1.bvx";
    auto st = WriteIndex(in, path, FixedMeta());
    ASSERT_TRUE(st.has_value()) << st.error().message();
    EXPECT_EQ(scan.stats.RowsPath, v.rows_path);
    EXPECT_EQ(scan.stats.RefsPath, v.refs_path);
    auto x = bvx::Index::Open(path);
    ASSERT_TRUE(x.has_value());
    Output out;
    out.nodes = WalkAll(*x);
    out.bvs = Slurp(dir.path() + "/1.bvs").substr(256);
    const std::string bvi = Slurp(dir.path() + "/1.bvi");
    // Drops bytes 8 to 11 and the last 4. For a file of 100 bytes, the second piece starts at 12
    // and is 84 long, so it ends at byte 95 and leaves out 96 to 99.
    out.bvi = bvi.substr(0, 8) + bvi.substr(12, bvi.size() - 16);
    outputs.push_back(std::move(out));
  }
  for (std::size_t i = 1; i < outputs.size(); ++i) {
    // The loop below indexes both lists by the length of the first, so a difference in length must
    // stop the test.
    ASSERT_EQ(outputs[i].nodes.size(), outputs[0].nodes.size());
    for (std::size_t n = 0; n < outputs[0].nodes.size(); ++n) {
      const Seen& a = outputs[0].nodes[n];
      const Seen& b = outputs[i].nodes[n];
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.large, b.large);
      EXPECT_EQ(a.dir.Sub, b.dir.Sub);
      EXPECT_EQ(a.dir.OtherFiles, b.dir.OtherFiles);
      EXPECT_EQ(a.dir.Flags, b.dir.Flags);
    }
    EXPECT_EQ(outputs[i].bvs, outputs[0].bvs) << "variant " << i;
    EXPECT_EQ(outputs[i].bvi, outputs[0].bvi) << "variant " << i;
  }
}

// The walk's result goes straight into the writer.
TEST(WriteIndexTest, WritesAWalkedFolder) {
  TempDir dir;
  const std::string root = dir.path() + "/root";
  fs::create_directories(root + "/a/b");
  fs::create_directories(root + "/c");
  {
    std::string big(300'000, 'x');
    ASSERT_TRUE(files::WriteAtomic(root + "/a/b/f", big).has_value());
    ASSERT_TRUE(files::WriteAtomic(root + "/c/g", "small").has_value());
  }
  // A second name for f in another folder, which makes it a shared file with both of its links
  // inside the root.
  fs::create_hard_link(root + "/a/b/f", root + "/c/f-link");
  Options opt;
  opt.Root = root;
  // Spill files and the store lie beside the scanned root, not in it, so they do not enter the
  // counts below.
  opt.SpillDir = dir.path();
  opt.Workers = 2;
  auto r = Scan(nullptr, opt);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  const std::string path = dir.path() + "/store/1.bvx";
  fs::create_directories(dir.path() + "/store");
  // The empty Meta leaves the root and creation time for WriteIndex to fill in; the root then
  // comes from the tree. The result may be closed only afterwards, since a save needs its table
  // and candidates.
  auto st = WriteIndex(*r, path, bvx::Meta{});
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_TRUE(r->Close().has_value());

  auto x = bvx::Index::Open(path);
  ASSERT_TRUE(x.has_value()) << x.error().message();
  ASSERT_TRUE(x->Verify().has_value());
  // The root, a, a/b and c.
  EXPECT_EQ(x->Len(), 4u);
  EXPECT_EQ(bvx::AsText(x->Root()), root);
  auto top = x->Node(0);
  ASSERT_TRUE(top.has_value());
  // Each name counts as a file: f, g and f-link make 3, although f and f-link are one object with
  // two references in the .bvs.
  EXPECT_EQ(top->Sub.Files, 3u);
  auto bvs = bvx::SharedObjects::Open(bvx::SharedPath(path), x->ID(), x->Len());
  ASSERT_TRUE(bvs.has_value()) << bvs.error().message();
  EXPECT_EQ((*bvs)->count(), 1u);
  EXPECT_EQ((*bvs)->refCount(), 2u);
}

}  // namespace
}  // namespace brevane::scan
