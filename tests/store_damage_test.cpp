// Hostile store files and injected failures: what a scan and the index
// command do with a damaged or odd store, a clock set back, leftovers of
// killed writers and an --index-out that names someone else's file. Each
// table row is one such state; the expectation is that nothing good is
// lost and nothing bad is passed on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/events.h"
#include "crc32c/crc32c.h"
#include "files/temp_file.h"
#include "run_engine.h"
#include "scan_fixture.h"
#include "store/root_key.h"
#include "store/store.h"

namespace brevane::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string Read(const std::string& path) {
  auto bytes = files::ReadFile(path);
  return bytes ? *bytes : std::string();
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  ASSERT_TRUE(files::WriteAtomic(path, bytes, 0600, false).has_value());
}

std::uint64_t LE(const std::string& b, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) {
    v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  }
  return v;
}

class StoreDamage : public ::testing::Test {
 protected:
  StoreDamage() {
    store_ = tmp_.path() + "/store";
    events_ = tmp_.path() + "/events";
    home_ = tmp_.path() + "/home";
    fs::create_directories(home_);
    tree_ = MakeTree(tmp_.path(), 6, 4);
    ::setenv("BREVANE_EVENTS_DIR", events_.c_str(), 1);
  }
  ~StoreDamage() override { ::unsetenv("BREVANE_EVENTS_DIR"); }

  Outcome Run(std::vector<std::string> args) const {
    return RunEngine(args, {{"BREVANE_HOME", store_},
                            {"HOME", home_},
                            {"BREVANE_EVENTS_DIR", events_}});
  }
  Outcome Scan(std::vector<std::string> args) const {
    args.insert(args.begin(), "scan");
    return Run(args);
  }
  // Scans the tree into the store and returns the new index's path.
  std::string Saved() const {
    Outcome r = Scan({"--json", tree_});
    EXPECT_EQ(r.status, 0) << r.err;
    if (r.status != 0) return {};
    return nlohmann::json::parse(r.out)["index"].get<std::string>();
  }
  // The root's published index files, oldest stamp first.
  std::vector<std::string> Generations() const {
    std::vector<std::string> out;
    const fs::path base = fs::path(store_) / "index";
    for (const auto& e : fs::recursive_directory_iterator(base)) {
      const std::string name = e.path().filename().string();
      if (name.ends_with(".bvx") && !name.starts_with(".")) {
        out.push_back(e.path().string());
      }
    }
    std::ranges::sort(out);
    return out;
  }
  std::uint64_t Device() const {
    struct stat st {};
    if (::lstat(tree_.c_str(), &st) != 0) std::abort();
    return static_cast<std::uint64_t>(st.st_dev);
  }
  // The root's sizes and counts as a --json result gives them.
  static nlohmann::json Totals(const Outcome& r) {
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    return {doc["tree"]["alloc"], doc["tree"]["naive"],
            doc["tree"]["exclusive"], doc["stats"]["Files"],
            doc["stats"]["Dirs"]};
  }

  TempDir tmp_;
  std::string store_;
  std::string events_;
  std::string home_;
  std::string tree_;
};

// The newest generation no longer opens. A check names it instead of
// checking the older one; readers fall back to the older one; the next
// scan removes the broken file and keeps the good one.
TEST_F(StoreDamage, BrokenNewestGenerationIsReportedAndNeverCounts) {
  const std::string good = Saved();
  const std::string broken = Saved();
  ASSERT_NE(good, broken);
  WriteBytes(broken, Read(broken).substr(0, 300));  // cut short

  Outcome r = Run({"index", "verify", tree_});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::StartsWith("brevane: " + broken + ": "));
  EXPECT_EQ(r.out, "");
  r = Run({"index", "path", tree_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, good + "\n");

  const std::string next = Saved();
  EXPECT_EQ(Generations(), (std::vector<std::string>{good, next}));
  EXPECT_FALSE(fs::exists(store::SiblingPath(broken, ".bvs")));
  r = Run({"index", "verify", tree_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, next + ": ok (7 dirs)\n");
}

// One bit flipped inside the newest generation's records (which Open does
// not read whole): the reports answer from the generation before it, as
// for a damaged header, never with figures the flip made up.
TEST_F(StoreDamage, FlippedRecordBitPassesOverTheNewestGeneration) {
  const std::string good = Saved();
  auto answer = [&] {
    Outcome r = Run({"du", tree_, "--depth", "99", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
    if (doc.is_object()) doc.erase("index");  // its age moves on
    return doc;
  };
  const nlohmann::json before = answer();
  ASSERT_TRUE(before.is_object());
  fs::remove_all(tree_ + "/d0");
  const std::string newest = Saved();
  ASSERT_NE(answer(), before) << "the newest generation answers";

  const std::string bytes = Read(newest);
  const std::uint64_t at = LE(bytes, 136, 8);  // section 3: the records
  const std::uint64_t len = LE(bytes, 144, 8);
  ASSERT_GT(len, 2u);
  for (std::uint64_t off : {at, at + len / 2, at + len - 1}) {
    SCOPED_TRACE(off - at);
    std::string flipped = bytes;
    flipped[off] = static_cast<char>(flipped[off] ^ 0x10);
    WriteBytes(newest, flipped);
    EXPECT_EQ(answer(), before);
    Outcome r = Run({"index", "path", tree_});
    EXPECT_EQ(r.out, good + "\n") << r.err;
    // A check still names the damaged file.
    r = Run({"index", "verify", tree_});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(newest));
  }
}

// The clock was set back since the newest generations were made: they
// carry later stamps than now. A new index must still be the newest.
TEST_F(StoreDamage, ClockSetBackStillMakesTheNewIndexTheNewest) {
  const std::string first = Saved();
  const std::string dir = files::DirName(first);
  // Two generations from "the future" (2100), copies of the first.
  for (std::string_view stamp :
       {"4102444800000000000", "4102444800000000001"}) {
    const std::string path = dir + "/" + std::string(stamp) + ".bvx";
    fs::copy_file(first, path);
    fs::copy_file(store::SiblingPath(first, ".bvs"),
                  store::SiblingPath(path, ".bvs"));
  }
  Outcome r = Scan({"--json", tree_});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string made =
      nlohmann::json::parse(r.out)["index"].get<std::string>();
  EXPECT_EQ(made, dir + "/4102444800000000002.bvx");
  EXPECT_TRUE(fs::exists(made));
  r = Run({"index", "path", tree_});
  EXPECT_EQ(r.out, made + "\n");
  EXPECT_EQ(Generations().back(), made);
}

// A writer killed between writing its temporary file and the rename
// leaves that file; the next scan of the root removes it in every folder
// the engine writes, and leaves alone what is not such a file.
TEST_F(StoreDamage, LeftoversOfKilledWritersAreSwept) {
  const std::string first = Saved();
  const std::string key = store::RootKey(tree_);
  const std::string other = store::RootKey("/elsewhere");
  const std::string rootDir = files::DirName(first);
  fs::create_directories(store_ + "/growth/" + key);
  fs::create_directories(store_ + "/history");
  fs::create_directories(store_ + "/known");
  const std::vector<std::string> leftovers = {
      rootDir + "/carried.json.tmp",
      rootDir + "/.bvx-publish-abc",
      store_ + "/growth/" + key + "/0000000000000000001.bvg.tmp",
      store_ + "/history/." + key + "-abc123",
      store_ + "/known/.last-known-abc123",
  };
  const std::vector<std::string> kept = {
      store_ + "/growth/" + key + "/notes",
      store_ + "/history/." + other + "-abc123",  // another root's rewrite
      store_ + "/known/notes",
  };
  for (const std::string& p : leftovers) WriteBytes(p, "left behind");
  for (const std::string& p : kept) WriteBytes(p, "kept");

  ASSERT_FALSE(Saved().empty());
  for (const std::string& p : leftovers) EXPECT_FALSE(fs::exists(p)) << p;
  for (const std::string& p : kept) EXPECT_TRUE(fs::exists(p)) << p;

  // The event journal's writers sweep their own folder under its lock.
  ASSERT_TRUE(bridge::StartJournal(Device()));
  const std::string counterTemp = events_ + "/.tmp-abc123";
  WriteBytes(counterTemp, "left behind");
  ASSERT_TRUE(bridge::AppendEvents(Device(), {}));
  EXPECT_FALSE(fs::exists(counterTemp));
}

// The base of an incremental rescan is damaged in one of its files: the
// run is a full scan whose reason names the file, and the sizes are a full
// scan's, never the damaged copy's.
TEST_F(StoreDamage, DamagedIncrementalBaseMeansAFullScan) {
  // A hard link between two folders gives the base a shared object.
  fs::create_hard_link(fs::path(tree_) / "d4" / "f0",
                       fs::path(tree_) / "d5" / "link");
  struct damage {
    std::string_view what;
    std::string_view ext;     // the damaged file
    std::string_view reason;  // what the fallback says before the path
    std::function<void(std::string&)> apply;
  };
  const damage cases[] = {
      // Opening the store checks the records, so the damaged generation is
      // passed over as if it were not there.
      {"a flipped record byte", ".bvx", "no previous index of the root",
       [](std::string& b) {
         const std::size_t at = LE(b, 64 + 24 * 3, 8);
         b[at + LE(b, 64 + 24 * 3 + 8, 8) / 2] ^= 0x40;
       }},
      {"a flipped .bvs byte", ".bvs",
       "the previous index's .bvs can't be read: ",
       [](std::string& b) { b[b.size() / 2] ^= 0x40; }},
      {"a flipped sidecar byte", ".bvi", "the previous index's sidecar: ",
       [](std::string& b) { b[b.size() / 2] ^= 0x40; }},
      {"a sidecar row of kind 0 with a sound checksum", ".bvi",
       "the previous index's sidecar: ",
       [](std::string& b) {
         b[96 + 24] = 0;  // row 0's kind
         const std::uint32_t crc = crc32c::Value(b.data(), b.size() - 4);
         for (int i = 0; i < 4; ++i) {
           b[b.size() - 4 + static_cast<std::size_t>(i)] =
               static_cast<char>(crc >> (8 * i));
         }
       }},
  };
  for (const damage& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(store_);
    fs::remove_all(events_);
    ASSERT_TRUE(bridge::StartJournal(Device()));
    const std::string base = Saved();
    const std::string file = store::SiblingPath(base, c.ext);
    std::string bytes = Read(file);
    ASSERT_GT(bytes.size(), 100u) << file;
    c.apply(bytes);
    WriteBytes(file, bytes);

    Outcome inc = Scan({"--incremental", "--json", tree_});
    ASSERT_EQ(inc.status, 0) << inc.err;
    const std::string reason(c.reason);
    EXPECT_THAT(inc.err,
                HasSubstr("full scan instead: " + reason +
                          (reason.ends_with(": ") ? file + ": " : "")));
    Outcome full = Scan({"--json", "--no-save", tree_});
    ASSERT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(Totals(inc), Totals(full));
  }
}

// --index-out writes outside the store: it makes no folder and replaces
// only an index of ours (and its .bvs), never anything else.
TEST_F(StoreDamage, IndexOutReplacesOnlyOurOwnIndex) {
  const std::string out = tmp_.path() + "/out";
  fs::create_directories(out);
  struct target {
    std::string_view what;
    std::string path;  // --index-out
    std::function<void()> make;
    std::string refused;  // the file named in the refusal
  };
  const std::string notes = out + "/notes.bvx";
  const std::string linked = out + "/linked.bvx";
  const std::string sided = out + "/sided.bvx";
  const target cases[] = {
      {"a text file", notes, [&] { WriteBytes(notes, "my notes\n"); }, notes},
      {"a symbolic link", linked,
       [&] { fs::create_symlink(tree_ + "/d0/f0", linked); }, linked},
      {"a stranger's .bvs beside it", sided,
       [&] { WriteBytes(out + "/sided.bvs", "not shared objects\n"); },
       out + "/sided.bvs"},
      {"a stranger's file at the pending name", out + "/pend.bvx",
       [&] { WriteBytes(out + "/.pend.bvx", "mine\n"); }, out + "/.pend.bvx"},
  };
  for (const target& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const std::string before = Read(c.refused);
    Outcome r = Scan({"--index-out", c.path, tree_});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(c.refused + " is not a "));
    EXPECT_EQ(Read(c.refused), before);
  }
  EXPECT_EQ(fs::read_symlink(linked), tree_ + "/d0/f0");

  const std::string missing = tmp_.path() + "/no/such/folder/x.bvx";
  Outcome r = Scan({"--index-out", missing, tree_});
  EXPECT_NE(r.status, 0);
  EXPECT_THAT(r.err, HasSubstr(tmp_.path() + "/no/such/folder"));
  EXPECT_FALSE(fs::exists(tmp_.path() + "/no"));

  // An index of ours is replaced, with its .bvs.
  const std::string ours = out + "/ours.bvx";
  r = Scan({"--index-out", ours, tree_});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string first = Read(ours);
  r = Scan({"--index-out", ours, tree_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(Read(ours), first);  // another creation time
  EXPECT_TRUE(fs::exists(out + "/ours.bvs"));
}

}  // namespace
}  // namespace brevane::e2e
