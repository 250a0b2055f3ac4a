// The `index` command as a caller sees it: listing, locating and verifying
// saved indexes of a store given by BREVANE_HOME.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "bvx/reader.h"
#include "bvx/shared_writer.h"
#include "carry/test_tree.h"
#include "files/temp_file.h"
#include "run_engine.h"
#include "store/store.h"
#include "store/test_index.h"

namespace brevane::e2e {
namespace {

// Nanoseconds since the Unix epoch: 1,700,000,000 seconds is 2023-11-14T22:13:20Z, so an index
// saved one second later must print as 22:13:21Z.
constexpr std::int64_t kT0 = 1'700'000'000'000'000'000;

// Indexes are written in this process with the store's own classes, then read back by the real
// binary, so the times and folder counts it prints are known in advance.
class IndexCommand : public ::testing::Test {
 protected:
  store::testing::TempDir dir_;
  const std::string home_ = dir_.path() + "/store";
  const std::string root_ = dir_.path() + "/data";  // canonical: links resolved

  // Creates the scanned root but not home_, so EmptyStore runs against a store folder that does
  // not exist yet.
  void SetUp() override { std::filesystem::create_directories(root_); }

  Outcome Run(const std::vector<std::string>& args) {
    return RunEngine(args, {{"BREVANE_HOME", home_}, {"TZ", "UTC"}});
  }

  // Saves an index of root with its shared-objects file, as a scan would.
  std::string Save(std::int64_t created,
                   const std::vector<carry::testing::Folder>& folders) {
    // The engine looks for indexes in the "index" folder below BREVANE_HOME, so the store opened
    // here must be given that same folder.
    store::Store st{home_ + "/index"};
    auto path =
        st.NewPath(root_, store::Time(std::chrono::nanoseconds(created)), {});
    EXPECT_TRUE(path) << path.error().message();
    EXPECT_TRUE(carry::testing::WriteTree(*path, root_, created, folders));
    // The order matters: the shared-objects file is tied to its index by ID, so the tree has to be
    // written and opened again before the second writer can be made.
    auto index = bvx::Index::Open(*path);
    EXPECT_TRUE(index);
    auto shared = bvx::NewSharedWriter(*path, index->ID());
    EXPECT_TRUE(shared);
    EXPECT_TRUE((*shared)->Close());
    return *path;
  }
};

TEST_F(IndexCommand, EmptyStore) {
  Outcome r = Run({"index", "list", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[]\n");
  r = Run({"index", "list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The "/./" at the end must be gone from the message, which names the root in its plain form. A
  // root without an index exits with 3, while listing an empty store above succeeds.
  r = Run({"index", "path", root_ + "/./"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "brevane: no index for " + root_ + " (run: brevane scan " +
                       root_ + ")\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(IndexCommand, ListsLocatesAndVerifies) {
  const std::string older = Save(kT0, {{"a", 4096}});
  // One second newer and one folder larger, so both the date and the count tell which index a
  // command picked: the root, a and b make 3, against 2 in the older one.
  const std::string newer =
      Save(kT0 + 1'000'000'000, {{"a", 4096}, {"b", 8192}});

  Outcome r = Run({"index", "list", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string row_prefix = "{\"root\":\"" + root_ + "\",\"path\":\"";
  // The first newline found is also the last character, so the whole array stands on one line.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "a single line";
  const auto first = r.out.find(row_prefix + newer + "\"");
  const auto second = r.out.find(row_prefix + older + "\"");
  EXPECT_NE(first, std::string::npos) << r.out;
  EXPECT_LT(first, second) << "newest first";
  EXPECT_NE(r.out.find("\"created\":\"2023-11-14T22:13:21Z\",\"nodes\":3,"),
            std::string::npos)
      << r.out;

  r = Run({"index", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(
      r.out.starts_with("2023-11-14T22:13:21Z  " + root_ + "  3 dirs  "))
      << r.out;
  EXPECT_NE(r.out.find("  " + newer + "\n"), std::string::npos) << r.out;

  r = Run({"index", "path", root_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, newer + "\n");

  r = Run({"index", "verify", root_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, newer + ": ok (3 dirs)\n");

  // A damaged shared-objects file is named in the error.
  const std::string bvs = store::SiblingPath(newer, ".bvs");
  std::string bytes = *files::ReadFile(bvs);
  // XOR with a value other than zero changes the byte whatever it was, and the length stays the
  // same, so verify has to notice the damage from the content and not from the size.
  bytes[bytes.size() / 2] ^= 0x5A;
  store::testing::WriteText(bvs, bytes);
  r = Run({"index", "verify", root_});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("brevane: " + bvs + ": ")) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(IndexCommand, UsageErrorsExitTwo) {
  const std::string usage =
      "brevane: usage: brevane index list [--json] | path ROOT | verify ROOT\n";
  using Args = std::vector<std::string>;
  // A missing subcommand, an unknown one, a missing root and a root too many must all end in the
  // same usage line.
  for (const Args& args :
       {Args{"index"}, Args{"index", "bogus"}, Args{"index", "path"},
        Args{"index", "verify", "a", "b"}}) {
    Outcome r = Run(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_EQ(r.err, usage) << args.back();
  }
  Outcome r = Run({"index", "list", "extra"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "brevane: index list: no arguments expected\n");
  // The flag is typed with two dashes, but the error names it with one.
  r = Run({"index", "list", "--max-age", "1h"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("flag provided but not defined: -max-age"),
            std::string::npos);
}

// Names are bytes: a root or store path that is not UTF-8 never breaks the
// JSON output.
TEST_F(IndexCommand, NamesThatAreNotUtf8) {
  const std::string home = dir_.path() +
                           "/st\xff"
                           "ore";
  // The byte e9 would begin a three-byte UTF-8 sequence, but nothing follows it. The test never
  // creates this folder: listing needs the saved index, not the root itself.
  const std::string root = "/gone/caf\xe9";
  store::Store st{home + "/index"};
  auto path = st.NewPath(root, store::Time(std::chrono::nanoseconds(kT0)), {});
  ASSERT_TRUE(path);
  ASSERT_TRUE(carry::testing::WriteTree(*path, root, kT0, {{"a", 1}}));
  Outcome r = RunEngine({"index", "list", "--json"},
                        {{"BREVANE_HOME", home}, {"TZ", "UTC"}});
  ASSERT_EQ(r.status, 0) << r.err;
  // The root is given as base64 of its ten raw bytes, so a caller can recover the exact name: nine
  // bytes fill twelve characters, and the last one, e9, becomes "6Q==".
  EXPECT_TRUE(r.out.starts_with("[{\"root\":{\"b64\":\"L2dvbmUvY2Fm6Q==\"},"))
      << r.out;
  // The store path stays a plain string, with the bad byte replaced by U+FFFD, so unlike the root
  // it cannot be turned back into the original bytes.
  EXPECT_NE(r.out.find("st\\ufffdore"), std::string::npos) << r.out;
  r = RunEngine({"index", "list"}, {{"BREVANE_HOME", home}, {"TZ", "UTC"}});
  ASSERT_EQ(r.status, 0) << r.err;
  // The text form quotes the name and writes the byte as a visible \xe9 escape. The 2 dirs are the
  // root and a.
  EXPECT_NE(r.out.find("  \"/gone/caf\\xe9\"  2 dirs  "), std::string::npos)
      << r.out;
}

TEST_F(IndexCommand, RelativeStoreIsAnError) {
  // A bad setting exits with 1, not with the 2 of a wrong command line.
  Outcome r = RunEngine({"index", "list"}, {{"BREVANE_HOME", "rel/dir"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "brevane: BREVANE_HOME must be an absolute path\n");
}

}  // namespace
}  // namespace brevane::e2e
