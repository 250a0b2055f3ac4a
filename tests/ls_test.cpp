// The ls command on real folders: a scan, then changes the index does not
// know yet (a new folder, a removed one, a grown file, a name that is not
// text), listed live beside what the index says; a folder the user may
// not read; argument errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "run_engine.h"
#include "scan_fixture.h"

namespace brevane::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Replaces what the file held, which is how a test grows "top" after the scan. The stream is a
// temporary, so the data is flushed and the file closed before the next statement runs the engine.
void Write(const fs::path& p, std::size_t n) {
  std::ofstream(p) << std::string(n, 'x');
}

// The tree has one file at the top and two folders: "kept" holds its file one level further down,
// so its size can only come from an index, and "gone" is there to be removed after the scan.
class LsTest : public ::testing::Test {
 protected:
  LsTest() {
    store_ = tmp_.path() + "/store";
    tree_ = tmp_.path() + "/tree";
    fs::create_directories(tree_ + "/kept/deep");
    fs::create_directories(tree_ + "/gone");
    Write(tree_ + "/kept/deep/a", 300'000);
    Write(tree_ + "/gone/b", 100'000);
    Write(tree_ + "/top", 50'000);
  }
  EnvChanges Env() const {
    return {{"BREVANE_HOME", store_}, {"HOME", tmp_.path()}, {"TZ", "UTC"}};
  }
  Outcome Run(const std::vector<std::string>& args) const {
    return RunEngine(args, Env());
  }
  TempDir tmp_;
  std::string store_, tree_;
};

TEST_F(LsTest, LiveBesideTheIndex) {
  Outcome scan = Run({"scan", tree_});
  ASSERT_EQ(scan.status, 0) << scan.err;
  // From here the index is out of date on purpose: each change makes one row differ from what the
  // scan saved.
  fs::remove_all(tree_ + "/gone");
  fs::create_directory(tree_ + "/new");
  Write(tree_ + "/top", 900'000);
  Write(tree_ + "/\xff\xfe", 600'000);

  Outcome r = Run({"ls", "--json", tree_});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json d = nlohmann::json::parse(r.out, nullptr, false);
  EXPECT_EQ(d["path"], tree_);
  EXPECT_THAT(d["index"].get<std::string>(), HasSubstr(store_ + "/index/"));
  EXPECT_THAT(d["indexed_at"].get<std::string>(), ::testing::EndsWith("Z"));
  ASSERT_TRUE(d["subtree_attributed"].is_number());
  EXPECT_FALSE(d.contains("errors"));
  // Key order is the record's field order.
  EXPECT_THAT(r.out, StartsWith("{\n  \"path\": "));

  std::map<std::string, nlohmann::json> rows;
  // Keyed by the name's JSON text, since a name is either a string or an object with a b64 field.
  // That is why the keys below carry their own quotes.
  for (const auto& row : d["rows"]) rows[row["name"].dump()] = row;
  // The folder's own blocks, when its file system gives folders any.
  if (rows.count("\"(this directory)\"") != 0) {
    EXPECT_EQ(rows["\"(this directory)\""]["kind"], "self");
    rows.erase("\"(this directory)\"");
  }
  // The four are top, the name that is not text, kept and new. The folder's own row was taken out
  // first, so the count holds on any file system.
  ASSERT_EQ(rows.size(), 4u) << d.dump();
  // Sizes measured now for files; the index's for folders it knows.
  const auto& top = rows.at("\"top\"");
  EXPECT_EQ(top["kind"], "file");
  // The index still holds the 50,000 bytes of the scan, so only a live measurement can reach this.
  // The lower bound leaves room for rounding up to whole blocks.
  EXPECT_GE(top["naive"].get<std::uint64_t>(), 900'000u);
  // "//4=" is base64 for the two bytes ff fe.
  EXPECT_EQ(rows.at("{\"b64\":\"//4=\"}")["kind"], "file");
  const auto& kept = rows.at("\"kept\"");
  EXPECT_EQ(kept["kind"], "dir");
  EXPECT_GE(kept["attributed"].get<std::uint64_t>(), 300'000u);
  // Counts the whole subtree: the one file is deep/a, not a direct child of kept.
  EXPECT_EQ(kept["files"], 1);
  const auto& fresh = rows.at("\"new\"");
  // A folder made after the scan has an unknown size, which is null and not 0, and it is listed
  // after the rows whose size is known.
  EXPECT_TRUE(fresh["naive"].is_null());
  EXPECT_FALSE(fresh.contains("attributed"));
  EXPECT_EQ(d["rows"].back()["name"], "new");
  EXPECT_EQ(rows.count("\"gone\""), 0u);

  Outcome text = Run({"ls", tree_});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_THAT(text.out, StartsWith(tree_ + "  live listing (index "));
  EXPECT_THAT(text.out, HasSubstr(" attributed)\n"));
  // The text form shows the unknown size as a question mark.
  EXPECT_THAT(text.out, HasSubstr("         ?  new/\n"));
  EXPECT_THAT(text.out, HasSubstr("  \"\\xff\\xfe\"\n"));
}

TEST_F(LsTest, BelowTheRootAndWithoutIndex) {
  // Nothing has been scanned yet, so the listing must work without an index, with a null size for
  // the folder. The flag comes after the path here and before it in the test above.
  Outcome r = Run({"ls", tree_ + "/kept", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json d = nlohmann::json::parse(r.out, nullptr, false);
  EXPECT_TRUE(d["index"].is_null());
  EXPECT_EQ(d["rows"][0]["name"], "deep");
  EXPECT_TRUE(d["rows"][0]["naive"].is_null());
  // Covers only files directly in the folder; the 300,000 bytes sit one level down, in deep.
  EXPECT_EQ(d["direct_naive"], 0);

  ASSERT_EQ(Run({"scan", tree_}).status, 0);
  // The scan was of the tree, not of kept, so the index of a folder above has to be found and used
  // for the one listed.
  d = nlohmann::json::parse(Run({"ls", tree_ + "/kept", "--json"}).out, nullptr,
                            false);
  EXPECT_FALSE(d["index"].is_null());
  EXPECT_GE(d["rows"][0]["naive"].get<std::uint64_t>(), 300'000u);
}

TEST_F(LsTest, ArgumentsAndFailures) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Wrong arguments and paths that cannot be listed both exit with 1 here, where the index command
  // gives 2 for wrong usage.
  const Case cases[] = {
      {{"ls"}, 1, "ls: exactly one PATH required"},
      {{"ls", tree_, tree_}, 1, "ls: exactly one PATH required"},
      {{"ls", tree_ + "/top"}, 1, "not a directory"},
      {{"ls", tree_ + "/missing"}, 1, "no such file or directory"},
  };
  for (const Case& c : cases) {
    Outcome r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.size();
    EXPECT_THAT(r.err, HasSubstr(c.err)) << c.args.size();
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(LsTest, UnreadableFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  // The user 65534 may use the store but not read the folder.
  fs::permissions(tmp_.path(), fs::perms::all);
  fs::create_directories(store_);
  ASSERT_EQ(::chown(store_.c_str(), 65534, 65534), 0);
  // The tree itself is opened to everyone, so the refusal can only come from kept, which root owns
  // and keeps to itself.
  fs::permissions(tree_, fs::perms::all);
  fs::permissions(tree_ + "/kept", fs::perms::owner_all);
  // Goes around Run because setpriv has to drop root, groups included, before the engine starts:
  // root would read the folder in spite of its mode.
  Outcome r =
      RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  BREVANE_BINARY, "ls", tree_ + "/kept"},
                 Env());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_THAT(r.err, HasSubstr("permission denied"));
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace brevane::e2e
