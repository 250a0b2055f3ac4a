// `brevane serve --stdio` driven the way the app drives it: the real binary
// as a child process over pipes, fed by a client that knows only the wire
// protocol, over indexes made by real scans.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "run_engine.h"
#include "scan_fixture.h"
#include "serve_client.h"

namespace brevane::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives each test its own temporary store, home and tree. Scan and the server are both run with
// Env(), so the server looks for indexes in the store the scan wrote to. The tests rely on
// MakeTree's 3 and 2 meaning three folders, d1 and d2 among them, with two files each.
class ServeE2E : public ::testing::Test {
 protected:
  ServeE2E() {
    store_ = tmp_.path() + "/store";
    home_ = tmp_.path() + "/home";
    fs::create_directories(home_);
    tree_ = MakeTree(tmp_.path(), 3, 2);
  }
  EnvChanges Env() const { return {{"BREVANE_HOME", store_}, {"HOME", home_}}; }
  // Scans root into the store and returns the index path.
  std::string Scan(const std::string& root) {
    Outcome r = RunEngine({"scan", "--json", root}, Env());
    EXPECT_EQ(r.status, 0) << r.err;
    auto doc = json::parse(r.out, nullptr, false);
    // A failed scan or output that is not JSON gives an empty string and does not stop the test.
    // Callers that need the path must check it; the others go on with the failure already
    // recorded.
    return doc.is_object() && doc["index"].is_string()
               ? doc["index"].get<std::string>()
               : "";
  }
  // Every file-descriptor target of the process.
  static std::vector<std::string> OpenFiles(pid_t pid) {
    std::vector<std::string> out;
    const fs::path dir = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& e : fs::directory_iterator(dir)) {
      std::error_code ec;
      // A descriptor may close between the listing and this call; the error code then leaves an
      // empty target instead of throwing.
      out.push_back(fs::read_symlink(e.path(), ec).string());
    }
    return out;
  }

  TempDir tmp_;
  std::string store_, home_, tree_;
};

TEST_F(ServeE2E, ASessionOfTheApp) {
  const std::string index = Scan(tree_);
  ASSERT_FALSE(index.empty());
  ServeClient c(BREVANE_BINARY, Env());

  json tree = c.Ask({{"id", 1},
                     {"op", "tree"},
                     {"root", tree_},
                     {"rings", 2},
                     {"min_fraction", 0}});
  ASSERT_EQ(tree["ok"], true) << tree.dump();
  EXPECT_EQ(tree["id"], 1);
  EXPECT_EQ(tree["index"], index);
  EXPECT_EQ(tree["node"]["name"], tree_);
  std::string d1_h;
  int dirs = 0;
  for (const json& k : tree["node"]["children"]) {
    if (k["kind"] != "dir") continue;
    ++dirs;
    // The handle is picked by name, so the test does not depend on the order of the children.
    // Later requests reuse it, which ties their replies to this one.
    if (k["name"] == "d1") d1_h = k["h"];
    EXPECT_EQ(k["files"], 2);
    EXPECT_TRUE(k.contains("children")) << "two rings";
  }
  EXPECT_EQ(dirs, 3);
  ASSERT_FALSE(d1_h.empty());

  // Whole replies are compared here, so an extra or missing key fails as well as a wrong value.
  // The next request shows that an id may be a string and that a trailing slash leads to the same
  // handle.
  EXPECT_EQ(c.Ask({{"id", 2}, {"op", "reveal"}, {"h", d1_h}}),
            (json{{"id", 2}, {"ok", true}, {"path", tree_ + "/d1"}}));
  EXPECT_EQ(c.Ask({{"id", "r"}, {"op", "resolve"}, {"path", tree_ + "/d1/"}}),
            (json{{"h", d1_h}, {"id", "r"}, {"ok", true}}));
  json chain = c.Ask({{"op", "ancestors"}, {"h", d1_h}});
  // The chain starts at the root and ends with the node asked about, so d1, directly below the
  // root, gives two entries.
  ASSERT_EQ(chain["ancestors"].size(), 2u) << chain.dump();
  EXPECT_EQ(chain["ancestors"][0]["h"], tree["node"]["h"]);
  EXPECT_EQ(chain["ancestors"][1]["name"], "d1");
  json deeper =
      c.Ask({{"op", "tree"}, {"h", d1_h}, {"rings", 1}, {"min_fraction", 0}});
  EXPECT_EQ(deeper["node"]["h"], d1_h);
  // Files are not listed by name but counted together in a child of kind "other"; for d1 that
  // child must report its two files.
  bool other_files = false;
  for (const json& k : deeper["node"]["children"]) {
    if (k["kind"] == "other") other_files = k["files"] == 2;
  }
  EXPECT_TRUE(other_files) << deeper.dump();

  // The explain panel of d1: a plain folder, nobody working inside.
  json explain = c.Ask({{"id", 9}, {"op", "explain"}, {"h", d1_h}});
  ASSERT_EQ(explain["ok"], true) << explain.dump();
  EXPECT_EQ(explain["path"], tree_ + "/d1");
  EXPECT_TRUE(explain["verdict"].is_string());
  EXPECT_GT(explain["attributed"].get<std::uint64_t>(), 0u);
  // The distinct bytes must split fully into those only d1 holds and those shared with places
  // outside it.
  EXPECT_EQ(explain["distinct"],
            explain["exclusive"].get<std::uint64_t>() +
                explain["shared_elsewhere"].get<std::uint64_t>());
  EXPECT_EQ(explain["processes"], 0);
  EXPECT_TRUE(explain["git"].is_null());
  EXPECT_TRUE(explain["shared_with"].is_array());
  EXPECT_EQ(explain["shared_with_count"], explain["shared_with"].size());
  EXPECT_TRUE(explain["probes"].is_object());
  // This handle was made up here, not taken from a reply, and must be refused.
  json forged = c.Ask({{"op", "explain"}, {"h", "1:1"}});
  EXPECT_EQ(forged["ok"], false) << forged.dump();

  // It speaks only on its pipes.
  for (const std::string& f : OpenFiles(c.pid())) {
    EXPECT_FALSE(f.starts_with("socket:")) << f;
  }
  c.CloseInput();
  // ReadLine returns nothing both at the end of output and on a timeout, so the exit status
  // checked next is what proves that the server ended by itself.
  EXPECT_FALSE(c.ReadLine(5000)) << "nothing after the last reply";
  EXPECT_EQ(c.Wait(), 0);
}

// All the bad lines go to one server, so each case also shows that the error before it left the
// session in order.
TEST_F(ServeE2E, BadLinesGetErrorRepliesAndTheServerGoesOn) {
  Scan(tree_);
  ServeClient c(BREVANE_BINARY, Env());
  const std::string limit = std::to_string(1048576);
  struct Case {
    std::string line;
    std::string error_prefix;
    // Stays null for lines that cannot be parsed or carry no id; the reply must then have a null
    // id. Otherwise the request's id comes back.
    json id = nullptr;
  };
  // The explicit length carries the embedded NUL along, where a plain C string would stop. Of the
  // two index paths, the first is refused for its form, while the second has an acceptable form
  // and fails only at stat. The last line is 1048577 spaces plus two characters, past the limit
  // even though its JSON is valid.
  const Case cases[] = {
      {"{", "bad request: "},
      {"[]", "bad request: a request must be a JSON object, not array"},
      {"\"tree\"", "bad request: a request must be a JSON object, not string"},
      {std::string("{\"op\":\"tree\",\"root\":\"\xff\xfe\"}"), "bad request: "},
      {std::string("{\"op\":\"tr\0ee\"}", 15), "bad request: "},
      {"{\"op\":\"tree\",\"rings\":2.5}",
       "bad request: key \"rings\" must be an integer"},
      {"{\"op\":\"tree\",\"h\":[]}", "bad request: key \"h\" must be a string"},
      {"{\"id\":" + std::string(100000, '[') + "}",
       "bad request: JSON nests deeper than"},
      {"{\"op\":\"burn\",\"id\":5}", "unknown op \"burn\"", 5},
      {"{\"op\":\"reveal\",\"h\":\"99999999999:0\",\"id\":6}", "bad handle", 6},
      {"{\"op\":\"reveal\",\"h\":\"123:0\",\"id\":7}", "stale handle \"123:0\"",
       7},
      {"{\"op\":\"tree\",\"index\":\"/etc/passwd\",\"id\":8}",
       "index: \"/etc/passwd\" is not an absolute, clean path to a .bvx file",
       8},
      {"{\"op\":\"tree\",\"index\":\"/dev/zero.bvx\",\"id\":8}",
       "index: stat /dev/zero.bvx", 8},
      {std::string(1048577, ' ') + "{}",
       "request line too long (limit " + limit + " bytes)"},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(c.Send(k.line));
    auto line = c.ReadLine();
    ASSERT_TRUE(line) << k.line.substr(0, 80);
    json r = json::parse(*line, nullptr, false);
    ASSERT_TRUE(r.is_object()) << *line;
    // Exactly id, ok and error. The size must be checked before the lookups below, since indexing
    // a missing key would add it as null and hide its absence.
    EXPECT_EQ(r.size(), 3u) << *line;
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["id"], k.id) << *line;
    EXPECT_TRUE(r["error"].get<std::string>().starts_with(k.error_prefix))
        << *line;
  }
  // A line of exactly the limit is answered.
  std::string exact = "{\"op\":\"resolve\",\"path\":\"" + tree_ + "\"}";
  // Leading spaces are valid JSON whitespace, so padding changes the length but not the request.
  // The newline Send adds comes on top of the 1048576 bytes and does not count towards the limit.
  exact = std::string(1048576 - exact.size(), ' ') + exact;
  ASSERT_TRUE(c.Send(exact));
  json r = json::parse(c.ReadLine().value_or(""), nullptr, false);
  EXPECT_EQ(r["ok"], true) << r.dump();
  // Several lines in one write are answered in order, and a last line
  // without its newline is answered before the server ends.
  std::string batch;
  // Nothing is read until the whole batch is written, so it must stay small: with full pipes both
  // ways, the server would block on its replies and the client in Write. The ids 0 to 49 show the
  // order.
  for (int i = 0; i < 50; ++i) {
    batch += "{\"op\":\"resolve\",\"path\":\"" + tree_ +
             "/d2\",\"id\":" + std::to_string(i) + "}\n";
  }
  ASSERT_TRUE(
      c.Write(batch + "{\"op\":\"ancestors\",\"h\":\"x\",\"id\":\"end\"}"));
  for (int i = 0; i < 50; ++i) {
    json reply = json::parse(c.ReadLine().value_or(""), nullptr, false);
    ASSERT_EQ(reply["id"], i);
    EXPECT_EQ(reply["ok"], true);
  }
  // Without a newline only the end of input tells the server that the last line is complete, so
  // the input is closed before its reply is read.
  c.CloseInput();
  json last = json::parse(c.ReadLine().value_or(""), nullptr, false);
  EXPECT_EQ(last["id"], "end");
  EXPECT_EQ(last["error"], "bad handle \"x\"");
  EXPECT_EQ(c.Wait(), 0);
}

TEST_F(ServeE2E, NamesThatAreNotTextRoundTrip) {
  // The bytes are r, 0xE9, s, u, m, 0xE9, tab and x. A 0xE9 followed by s is not valid UTF-8, so
  // JSON cannot hold the name as a plain string. Its eight bytes make twelve base64 characters,
  // the last one padding.
  const std::string odd = std::string("r\xe9sum\xe9") + "\t" + "x";
  fs::create_directories(tree_ + "/" + odd + "/inner");
  WriteFile(tree_ + "/" + odd + "/inner/f", 5000);
  Scan(tree_);
  ServeClient c(BREVANE_BINARY, Env());
  json tree = c.Ask(
      {{"op", "tree"}, {"root", tree_}, {"rings", 1}, {"min_fraction", 0}});
  json node;
  for (const json& k : tree["node"]["children"]) {
    if (k["name"].is_object()) node = k;
  }
  ASSERT_TRUE(node.is_object()) << tree.dump();
  // {"b64": the name's bytes}
  EXPECT_EQ(node["name"], (json{{"b64", "culzdW3pCXg="}}));
  // A path that contains such a name comes back as an object too, and is sent on unchanged to show
  // that the client need not decode it.
  json path = c.Ask({{"op", "reveal"}, {"h", node["h"]}})["path"];
  ASSERT_TRUE(path.is_object()) << path.dump();
  json again = c.Ask({{"op", "resolve"}, {"path", path}});
  EXPECT_EQ(again["h"], node["h"]) << again.dump();
  // Here the path is relative to root, so the encoded name alone is enough.
  json inner = c.Ask({{"op", "tree"},
                      {"root", tree_},
                      {"path", {{"b64", "culzdW3pCXg="}}},
                      {"rings", 1},
                      {"min_fraction", 0}});
  EXPECT_EQ(inner["node"]["children"][0]["name"], "inner") << inner.dump();
}

TEST_F(ServeE2E, AnIndexTruncatedWhileOpenFailsOnlyItsRequests) {
  for (int i = 0; i < 300; ++i) {
    fs::create_directories(tree_ + "/many/m" + std::to_string(i));
  }
  const std::string index = Scan(tree_);
  ServeClient c(BREVANE_BINARY, Env());
  json tree = c.Ask({{"op", "tree"},
                     {"root", tree_},
                     {"path", "many"},
                     {"rings", 1},
                     {"min_fraction", 0}});
  ASSERT_EQ(tree["ok"], true) << tree.dump().substr(0, 200);
  // The 300 empty folders fill places 0 to 299, so this is the handle of the last one.
  const std::string far = tree["node"]["children"][299]["h"];

  // Truncating shrinks the very file the server may hold open; deleting or replacing it would
  // leave an open descriptor with the old contents.
  ASSERT_EQ(::truncate(index.c_str(), 0), 0);
  for (const char* op : {"reveal", "ancestors", "tree"}) {
    json r = c.Ask({{"op", op}, {"h", far}});
    // A dead server would fail this check too: Ask would return null, whose "ok" is null and not
    // false.
    EXPECT_EQ(r["ok"], false) << op << " " << r.dump();
  }
  // The server lives on; a fresh scan is answered.
  const std::string newer = Scan(tree_);
  json again = c.Ask({{"op", "tree"}, {"root", tree_}, {"rings", 0}});
  EXPECT_EQ(again["ok"], true) << again.dump();
  // Asking by root instead of by an old handle makes the server find the index again, and the
  // reply must name the one just written.
  EXPECT_EQ(again["index"], newer);
  c.CloseInput();
  EXPECT_EQ(c.Wait(), 0);
}

TEST_F(ServeE2E, UsageErrors) {
  // A missing flag, an extra argument and a flag with a value all end in the same message, with
  // nothing on standard output, where a client expects only replies.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"serve"},
        {"serve", "--stdio", "extra"},
        {"serve", "--stdio=false"}}) {
    Outcome r = RunEngine(args, Env());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "brevane: usage: brevane serve --stdio\n");
    EXPECT_EQ(r.out, "");
  }
  Outcome r = RunEngine({"serve", "--socket"}, Env());
  EXPECT_EQ(r.status, 2);
  // An empty input: no reply, exit 0.
  r = RunEngine({"serve", "--stdio"}, Env());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace brevane::e2e
