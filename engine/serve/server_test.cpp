// The server's dispatch, node handles, the open-index cache and the small
// node ops, answered in process (tests/serve_test.cpp drives the binary).
#include "serve/server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "cli/names.h"
#include "serve/serve_test_util.h"
#include "store/store.h"

namespace brevane::serve {
namespace {

using nlohmann::json;
using testing::kT0;
using testing::ServeTest;

// The replies are compared as whole objects, so an extra key would fail as surely as a wrong one.
// A request without an op is answered as if its name were empty, and the id comes back with the
// type it was sent in: the number 7, then the string "a". The third request shows that op names
// are matched with their case.
TEST_F(ServeTest, DispatchAndErrorReplies) {
  json r = Ask({{"id", 7}});
  EXPECT_EQ(r, (json{{"error", "unknown op \"\""}, {"id", 7}, {"ok", false}}));
  r = Ask({{"op", "frobnicate"}, {"id", "a"}});
  EXPECT_EQ(r, (json{{"error", "unknown op \"frobnicate\""},
                     {"id", "a"},
                     {"ok", false}}));
  r = Ask({{"op", "Tree"}});
  EXPECT_EQ(r["error"], "unknown op \"Tree\"");
  // On a non-const json, operator[] adds a null for a missing key, so this holds whether the reply
  // has a null id or none.
  EXPECT_TRUE(r["id"].is_null());
}

// A handle is an index id and a node number joined by a colon. Three ops are put through the same
// cases, because each of them has to tell a malformed handle ("bad") from a well-formed one whose
// index isn't open ("stale").
TEST_F(ServeTest, HandlesThatNameNoNode) {
  const std::string path = Save(kT0, {{"a"}, {"a/b"}});
  json tree = Ask({{"op", "tree"}, {"root", root_}, {"rings", 0}});
  ASSERT_EQ(tree["ok"], true) << tree.dump();
  // The part before the colon is the id the server gave the index; the cases below build their
  // handles from it instead of assuming a value.
  const std::string id = tree["node"]["h"].get<std::string>().substr(
      0, tree["node"]["h"].get<std::string>().find(':'));
  // Only one index has been opened here, so the next number is a valid id that belongs to no open
  // index.
  const std::uint32_t other = static_cast<std::uint32_t>(std::stoul(id)) + 1;
  for (const std::string op : {"reveal", "ancestors", "tree"}) {
    // In turn: an id that is no number, no colon, no node number, a negative id, and 2^32, which
    // is one more than a 32-bit id can hold.
    for (const std::string& h : std::vector<std::string>{
             "x:1", "1", id + ":", "-1:0", "4294967296:0"}) {
      EXPECT_EQ(ErrorOf({{"op", op}, {"h", h}}), "bad handle \"" + h + "\"")
          << op;
    }
    // The index has three nodes, the root 0, a 1 and a/b 2, so 3 is the first number past the end.
    EXPECT_EQ(ErrorOf({{"op", op}, {"h", id + ":3"}}),
              "bad handle \"" + id + ":3\"")
        << "node beyond the index";
    EXPECT_EQ(ErrorOf({{"op", op}, {"h", std::to_string(other) + ":0"}}),
              "stale handle \"" + std::to_string(other) +
                  ":0\": index not open (request the tree again)");
  }
  // Leading zeros don't change the number: "000" before the id still finds the same index, and
  // node 2 is a/b.
  EXPECT_EQ(Ask({{"op", "reveal"}, {"h", "000" + id + ":2"}})["path"],
            root_ + "/a/b");
  // The handle is quoted with escapes, so a quote or a line break in it can't break up the
  // message.
  EXPECT_EQ(ErrorOf({{"op", "reveal"}, {"h", "a\"\n"}}),
            "bad handle \"a\\\"\\n\"");
}

// The limit counts per root, and what goes is the index used longest ago. The test opens four
// indexes of one root and one of another, then checks by their handles which of them still answer.
TEST_F(ServeTest, AtMostThreeIndexesOfARootStayOpen) {
  std::vector<std::string> handles;
  for (int i = 0; i < 4; ++i) {
    // Each round saves under a later creation time and opens that very file by path, so handles[i]
    // belongs to the i-th index and handles[0] is the oldest.
    const std::string path = Save(kT0 + i, {{"a", 4096u * (i + 1)}});
    json r = Ask({{"op", "tree"}, {"index", path}, {"rings", 0}});
    ASSERT_EQ(r["ok"], true) << r.dump();
    EXPECT_EQ(r["index"], path);
    handles.push_back(r["node"]["h"]);
  }
  // An index of another root neither evicts nor is evicted.
  const std::string other_root = dir_.path() + "/other";
  std::filesystem::create_directories(other_root);
  Save(kT0, {{"x"}}, other_root);
  json other = Ask({{"op", "tree"}, {"root", other_root}, {"rings", 0}});
  ASSERT_EQ(other["ok"], true);
  // Three indexes of the first root and the one of the other root: the fourth opening has closed
  // handles[0].
  EXPECT_EQ(server_.openIDs().size(), 4u);

  EXPECT_EQ(ErrorOf({{"op", "reveal"}, {"h", handles[0]}}),
            "stale handle \"" + handles[0].substr(0, handles[0].size()) +
                "\": index not open (request the tree again)");
  // These requests run from 1 to 3, so handles[1] is the one used longest ago afterwards, by
  // opening as well as by use.
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(Ask({{"op", "reveal"}, {"h", handles[i]}})["path"], root_);
  }
  EXPECT_EQ(Ask({{"op", "reveal"}, {"h", other["node"]["h"]}})["path"],
            other_root);

  // Using the oldest survivor makes it the newest: a fifth opening evicts
  // the one used longest ago instead.
  Ask({{"op", "ancestors"}, {"h", handles[1]}});
  // After the ancestors request the order of use is 2, 3, 1, so this opening has to close 2. If
  // only the order of opening counted, 1 would go.
  const std::string fifth = Save(kT0 + 9, {{"b"}});
  ASSERT_EQ(Ask({{"op", "tree"}, {"index", fifth}})["ok"], true);
  EXPECT_EQ(Ask({{"op", "reveal"}, {"h", handles[1]}})["ok"], true);
  EXPECT_EQ(Ask({{"op", "reveal"}, {"h", handles[2]}})["ok"], false);
}

// An index is recognised by the file behind the path, not by the text of the path: the link gives
// the same handle, and no second entry appears among the open ones.
TEST_F(ServeTest, OneFileUnderTwoPathsIsOpenedOnce) {
  const std::string path = Save(kT0, {{"a"}});
  const std::string link = dir_.path() + "/link.bvx";
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  json a = Ask({{"op", "tree"}, {"index", path}, {"rings", 0}});
  json b = Ask({{"op", "tree"}, {"index", link}, {"rings", 0}});
  ASSERT_EQ(b["ok"], true) << b.dump();
  EXPECT_EQ(a["node"]["h"], b["node"]["h"]);
  EXPECT_EQ(b["index"], path) << "the entry keeps the path it was opened by";
  EXPECT_EQ(server_.openIDs().size(), 1u);
}

// Each check has its own message, and the cases go from the form of the path through the type of
// the file to its content. None of the failures may leave an entry open.
TEST_F(ServeTest, IndexFilesAreCheckedBeforeUse) {
  const std::string good = Save(kT0, {{"a"}});
  const std::string garbage = dir_.path() + "/garbage.bvx";
  // The stream is a temporary and closes at the end of the statement, so the bytes are in the file
  // before a request reads it.
  std::ofstream(garbage) << "not an index";
  const std::string folder = dir_.path() + "/folder.bvx";
  std::filesystem::create_directories(folder);
  // Opening a FIFO for reading normally waits for a writer. A server that opened the file before
  // looking at its type could hang here instead of answering.
  const std::string fifo = dir_.path() + "/fifo.bvx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A shared-objects file that belongs to no index of ours.
  const std::string lone = dir_.path() + "/lone.bvx";
  // The copy is a readable index by itself, so the refusal can only come from the .bvs file of the
  // same name beside it.
  std::filesystem::copy_file(good, lone);
  std::ofstream(dir_.path() + "/lone.bvs") << "not a shared-objects file";

  struct Case {
    std::string index;
    std::string error;
  };
  const std::string clean = " is not an absolute, clean path to a .bvx file";
  // The first six are refused for their form alone: relative, with "..", with a double slash, with
  // a longer extension, with a trailing slash, and a name "bvx" without the dot. The last three
  // are well formed and fail on what the file system says.
  const Case cases[] = {
      {"relative.bvx", "index: \"relative.bvx\"" + clean},
      {dir_.path() + "/../x.bvx",
       "index: \"" + dir_.path() + "/../x.bvx\"" + clean},
      {dir_.path() + "//x.bvx",
       "index: \"" + dir_.path() + "//x.bvx\"" + clean},
      {dir_.path() + "/x.bvxx",
       "index: \"" + dir_.path() + "/x.bvxx\"" + clean},
      {dir_.path() + "/x.bvx/",
       "index: \"" + dir_.path() + "/x.bvx/\"" + clean},
      {dir_.path() + "/bvx", "index: \"" + dir_.path() + "/bvx\"" + clean},
      {dir_.path() + "/missing.bvx",
       "index: stat " + dir_.path() +
           "/missing.bvx: no such file or directory"},
      {folder, "index: " + folder + " is not a regular file"},
      {fifo, "index: " + fifo + " is not a regular file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf({{"op", "tree"}, {"index", c.index}}), c.error);
  }
  // Only the start is compared here and below, since the rest of the text is the detail of what
  // went wrong.
  EXPECT_TRUE(ErrorOf({{"op", "tree"}, {"index", garbage}})
                  .starts_with("index: " + garbage +
                               " is not a readable BVX index: bvx: "));
  EXPECT_TRUE(ErrorOf({{"op", "tree"}, {"index", lone}})
                  .starts_with("index: " + lone +
                               ": sidecar lone.bvs doesn't match: "));
  EXPECT_TRUE(server_.openIDs().empty())
      << "a failed opening leaves nothing open";
}

// The two indexes hold different sizes for the same folder, so the alloc of a reply tells which
// index and which node answered: 100 is the older one, 200 is a or a/b in the newer one, and 210
// is the newer root with c's 10 added.
TEST_F(ServeTest, PickingTheIndexAndNode) {
  const std::string older = Save(kT0, {{"a/b", 100}});
  const std::string newer = Save(kT0 + 1, {{"a/b", 200}, {"c", 10}});
  // EXPECT is used because an ASSERT returns without a value and so can't stand in a lambda that
  // returns one. After a failed reply the result is null, which fails the caller's comparison too.
  auto alloc = [&](const json& req) {
    json r = Ask(req);
    EXPECT_EQ(r["ok"], true) << r.dump();
    return r["node"]["alloc"];
  };
  EXPECT_EQ(alloc({{"op", "tree"}, {"root", root_}}), 210);
  // The root is cleaned before it is looked up, and generation 0 is the same as giving none: the
  // newest index.
  EXPECT_EQ(alloc({{"op", "tree"}, {"root", root_ + "/./"}, {"generation", 0}}),
            210);
  EXPECT_EQ(alloc({{"op", "tree"}, {"root", root_}, {"generation", 1}}), 100);
  // The path is taken from the root down even with a leading slash, and extra slashes are dropped.
  EXPECT_EQ(alloc({{"op", "tree"}, {"root", root_}, {"path", "/a//b/"}}), 200);
  EXPECT_EQ(alloc({{"op", "tree"}, {"index", older}, {"path", "a"}}), 100);
  json r = Ask({{"op", "tree"}, {"root", root_}, {"path", "a"}, {"rings", 0}});
  // A handle already settles both index and node, so root and path beside it are passed over
  // without an error; 200 is folder a of the newest index.
  EXPECT_EQ(alloc({{"op", "tree"},
                   {"h", r["node"]["h"]},
                   {"root", "/ignored"},
                   {"path", "ignored"}}),
            200);

  struct Case {
    json req;
    std::string error;
  };
  const std::string missing_root = dir_.path() + "/never";
  // Besides missing and conflicting fields, these fix which error wins: a root without any index
  // is reported as such even when generation 1 is asked for.
  const Case cases[] = {
      {{{"op", "tree"}}, "tree: h, root or index required"},
      {{{"op", "tree"}, {"path", "a"}}, "tree: h, root or index required"},
      {{{"op", "tree"}, {"h", r["node"]["h"]}, {"generation", 0}},
       "tree: h already names its index (no index or generation with it)"},
      {{{"op", "tree"}, {"h", r["node"]["h"]}, {"index", older}},
       "tree: h already names its index (no index or generation with it)"},
      {{{"op", "tree"}, {"index", older}, {"generation", 0}},
       "tree: index and generation are exclusive"},
      {{{"op", "tree"}, {"root", root_}, {"generation", 2}},
       "generation must be 0 or 1 (the store keeps 2)"},
      {{{"op", "tree"}, {"root", root_}, {"generation", -1}},
       "generation must be 0 or 1 (the store keeps 2)"},
      {{{"op", "tree"}, {"root", root_}, {"path", "a/x"}},
       "path \"a/x\" not in index of " + root_},
      {{{"op", "tree"}, {"root", missing_root}},
       "no index for " + missing_root + " (rescan it)"},
      {{{"op", "tree"}, {"root", missing_root}, {"generation", 1}},
       "no index for " + missing_root + " (rescan it)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf(c.req), c.error) << c.req.dump();

  // With one index left, generation 1 is a valid number with nothing behind it, which has a
  // message of its own.
  std::filesystem::remove(older);
  EXPECT_EQ(ErrorOf({{"op", "tree"}, {"root", root_}, {"generation", 1}}),
            "no generation 1 of " + root_ +
                ": only one saved index (needs a second saved scan)");
  // Ask shows only the text of an error. Calling handle directly gives the Error itself, whose
  // kind and exit code 3 are checked here.
  auto direct = server_.handle(
      *DecodeRequest(json{{"op", "tree"}, {"root", missing_root}}.dump()));
  ASSERT_FALSE(direct);
  EXPECT_TRUE(direct.error().Is(covering::ErrNoIndex()));
  EXPECT_EQ(direct.error().exit_code(), 3);
}

TEST_F(ServeTest, RevealResolveAndAncestors) {
  Save(kT0, {{"a/b/c", 10}, {"a/d", 5}});
  json tree =
      Ask({{"op", "tree"}, {"root", root_}, {"path", "a/b/c"}, {"rings", 0}});
  const std::string h = tree["node"]["h"];
  EXPECT_EQ(Ask({{"op", "reveal"}, {"h", h}})["path"], root_ + "/a/b/c");

  // Resolve cleans the path first and gives the very handle that tree gave for the same folder.
  json r = Ask({{"op", "resolve"}, {"path", root_ + "/a/./b//c/"}, {"id", 1}});
  EXPECT_EQ(r, (json{{"h", h}, {"id", 1}, {"ok", true}}));
  json root_h = Ask({{"op", "resolve"}, {"path", root_}});
  EXPECT_EQ(Ask({{"op", "reveal"}, {"h", root_h["h"]}})["path"], root_);

  // The chain runs from the root down and includes the node itself: root, a, b, c. The root goes
  // by its full path, the others by their last part.
  json chain = Ask({{"op", "ancestors"}, {"h", h}})["ancestors"];
  ASSERT_EQ(chain.size(), 4u) << chain.dump();
  EXPECT_EQ(chain[0]["name"], root_);
  EXPECT_EQ(chain[0]["h"], root_h["h"]);
  EXPECT_EQ(chain[1]["name"], "a");
  EXPECT_EQ(chain[2]["name"], "b");
  EXPECT_EQ(chain[3], (json{{"h", h}, {"name", "c"}}));

  EXPECT_EQ(ErrorOf({{"op", "resolve"}}), "resolve: path required");
  const std::string outside = dir_.path() + "/elsewhere";
  EXPECT_EQ(ErrorOf({{"op", "resolve"}, {"path", outside}}),
            "no index for " + outside);
  // The path begins with the root's characters but not with the root and a slash, so a plain
  // prefix comparison would wrongly accept it.
  EXPECT_EQ(ErrorOf({{"op", "resolve"}, {"path", root_ + "x"}}),
            "no index for " + root_ + "x")
      << "a root covers only paths below it";
  // The file really exists below a covered root but is no folder of the index, so the error names
  // the index that was searched.
  std::filesystem::create_directories(root_ + "/a");
  std::ofstream(root_ + "/a/file") << "x";
  auto st = store::Store{home_ + "/index"}.Latest(root_);
  ASSERT_TRUE(st);
  EXPECT_EQ(ErrorOf({{"op", "resolve"}, {"path", root_ + "/a/file"}}),
            "not in index " + *st + ": " + root_ + "/a/file");
}

// The same path is resolved after each change to the store: again with nothing changed, after a
// save one second newer, and after the older file is removed. Only the newer save may change the
// handle.
TEST_F(ServeTest, ResolveFollowsTheNewestIndexAsScansSaveAndPrune) {
  const std::string first = Save(kT0, {{"a", 10}});
  const std::string h1 = Ask({{"op", "resolve"}, {"path", root_ + "/a"}})["h"];
  EXPECT_EQ(Ask({{"op", "resolve"}, {"path", root_ + "/a"}})["h"], h1);
  Save(kT0 + 1'000'000'000, {{"a", 20}});
  const std::string h2 = Ask({{"op", "resolve"}, {"path", root_ + "/a"}})["h"];
  EXPECT_NE(h2, h1) << "a newer index answers";
  std::filesystem::remove(first);
  EXPECT_EQ(Ask({{"op", "resolve"}, {"path", root_ + "/a"}})["h"], h2);
}

// The root already ends in a slash, so joining it with a folder must give "/usr/lib" and not
// "//usr/lib".
TEST_F(ServeTest, TheRootSlash) {
  Save(kT0, {{"usr/lib", 10}}, "/");
  json root = Ask({{"op", "tree"}, {"root", "/"}, {"rings", 1}});
  ASSERT_EQ(root["ok"], true) << root.dump();
  EXPECT_EQ(root["node"]["name"], "/");
  EXPECT_EQ(Ask({{"op", "reveal"}, {"h", root["node"]["h"]}})["path"], "/");
  const std::string lib = Ask({{"op", "resolve"}, {"path", "/usr/lib"}})["h"];
  EXPECT_EQ(Ask({{"op", "reveal"}, {"h", lib}})["path"], "/usr/lib");
}

TEST_F(ServeTest, NamesThatAreNotTextComeBackByteForByte) {
  // The byte 0xE9 followed by 0x01 is not valid UTF-8, and nlohmann's dump throws on such a string
  // by default, so the name can't travel as a plain JSON string.
  const std::string odd =
      std::string("caf\xe9") + "\x01" + "x";  // Latin-1, control
  // The larger size puts the odd folder first among the root's children, which children[0] below
  // counts on.
  Save(kT0, {{odd + "/inner", 10}, {"plain", 1}});
  json tree =
      Ask({{"op", "tree"}, {"root", root_}, {"rings", 2}, {"min_fraction", 0}});
  ASSERT_EQ(tree["ok"], true) << tree.dump();
  const json& child = tree["node"]["children"][0];
  EXPECT_EQ(child["name"], cli::encodeName(odd));
  ASSERT_TRUE(child["name"].is_object());

  json revealed =
      Ask({{"op", "reveal"}, {"h", child["children"][0]["h"]}})["path"];
  // The whole path is encoded as one value, not just the part that isn't text.
  EXPECT_EQ(revealed, cli::encodeName(root_ + "/" + odd + "/inner"));
  // The path goes back as the same name value and names the same node.
  json again = Ask({{"op", "resolve"}, {"path", revealed}});
  EXPECT_EQ(again["h"], child["children"][0]["h"]) << again.dump();
  json chain = Ask({{"op", "ancestors"}, {"h", again["h"]}})["ancestors"];
  EXPECT_EQ(chain[1]["name"], cli::encodeName(odd));
  json by_path = Ask({{"op", "tree"},
                      {"root", root_},
                      {"path", cli::encodeName(odd + "/inner")},
                      {"rings", 0}});
  EXPECT_EQ(by_path["node"]["h"], again["h"]) << by_path.dump();
}

// What the store holds, file by file: nothing a request does may change it.
std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> Snapshot(
    const std::string& dir) {
  std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> out;
  // Keyed by path, so an added or removed file shows up as well as a changed one. Contents aren't
  // read: a rewrite shows by its size or its modification time in nanoseconds.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat st;
    ::lstat(e.path().c_str(), &st);
    out[e.path().string()] = {
        static_cast<std::uintmax_t>(st.st_size),
        st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec};
  }
  return out;
}

TEST_F(ServeTest, AnIndexDamagedWhileOpenFailsOnlyItsRequests) {
  // Enough folders for the records to span many pages.
  std::vector<testing::Folder> folders;
  // The sizes run from 4096 to 7095, all different, so no two folders tie.
  for (int i = 0; i < 3000; ++i)
    folders.push_back({"d" + std::to_string(i), 4096u + i});
  const std::string path = Save(kT0, folders);
  const std::string other_root = dir_.path() + "/other";
  std::filesystem::create_directories(other_root);
  Save(kT0, {{"x", 1}}, other_root);

  json tree =
      Ask({{"op", "tree"}, {"root", root_}, {"rings", 1}, {"min_fraction", 0}});
  ASSERT_EQ(tree["ok"], true);
  const std::string h = tree["node"]["children"][2000]["h"];
  json other = Ask({{"op", "tree"}, {"root", other_root}});
  ASSERT_EQ(other["ok"], true);
  // The server runs in this process, so a crash on the vanished data would end the whole test
  // program, not just one request.
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  for (const std::string op : {"reveal", "ancestors", "tree"}) {
    // Only ok is compared, so each op may word its failure as it likes.
    json r = Ask({{"op", op}, {"h", h}});
    EXPECT_EQ(r["ok"], false) << op << " " << r.dump();
  }
  // The damaged index was let go; the other one still answers.
  EXPECT_EQ(Ask({{"op", "tree"}, {"h", other["node"]["h"]}})["ok"], true);
  EXPECT_EQ(server_.openIDs().size(), 1u);
  // A rewritten file is opened afresh.
  std::filesystem::remove(path);
  Save(kT0, {{"new", 1}});
  json again = Ask({{"op", "tree"}, {"root", root_}});
  EXPECT_EQ(again["ok"], true) << again.dump();
}

TEST_F(ServeTest, RequestsWriteNothingToTheStore) {
  const std::string path = Save(kT0, {{"a/b", 10}});
  Save(kT0 + 1, {{"a/b", 20}});
  // Taken after both saves and over the whole home folder, not just the saved indexes.
  const auto before = Snapshot(home_);
  // Requests that succeed and requests that name an unknown root or handle are mixed, as a failing
  // one mustn't write either.
  const json requests[] = {
      {{"op", "tree"}, {"root", root_}},
      {{"op", "tree"},
       {"root", root_},
       {"generation", 1},
       {"base", "previous"}},
      {{"op", "tree"}, {"index", path}, {"base_index", path}},
      {{"op", "resolve"}, {"path", root_ + "/a/b"}},
      {{"op", "tree"}, {"root", dir_.path() + "/nothing"}},
      {{"op", "reveal"}, {"h", "1:1"}},
      {{"op", "rescan"}, {"root", root_}},
  };
  for (const json& r : requests) Ask(r);
  // Closing comes before the second snapshot, so anything written on the way out would be seen
  // too.
  server_.close();
  EXPECT_EQ(Snapshot(home_), before);
}

}  // namespace
}  // namespace brevane::serve
