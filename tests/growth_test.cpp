// growth and top on real scans: a tree is scanned, changed (a folder grows,
// another is deleted, a large one is moved, a hard link is added) and
// scanned again; the growth report must tell these apart. Files are
// allocated with fallocate, so large sizes cost no writing.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "run_engine.h"
#include "scan_fixture.h"

namespace brevane::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::int64_t MiB = 1 << 20;

void Allocate(const fs::path& p, std::int64_t bytes) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << p;
  ASSERT_EQ(::posix_fallocate(fd, 0, bytes), 0) << p;
  ::close(fd);
}

class GrowthTest : public ::testing::Test {
 protected:
  GrowthTest() {
    store_ = tmp_.path() + "/store";
    home_ = tmp_.path() + "/home";
    tree_ = tmp_.path() + "/tree";
    fs::create_directories(home_);
    for (const char* d :
         {"keep", "grow", "old/moving", "gone", "new", "links"}) {
      fs::create_directories(tree_ + "/" + d);
    }
  }

  EnvChanges Env() const {
    return {{"BREVANE_HOME", store_},
            {"HOME", home_},
            {"TZ", "UTC"},
            {"BREVANE_FAKE_NOW", std::nullopt}};
  }
  Outcome Run(const std::vector<std::string>& args) const {
    return RunEngine(args, Env());
  }
  void Scan() const {
    Outcome r = Run({"scan", tree_});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  static nlohmann::json Json(const Outcome& r) {
    return nlohmann::json::parse(r.out, nullptr, false);
  }

  TempDir tmp_;
  std::string store_, home_, tree_;
};

TEST_F(GrowthTest, GrowthDeletionMoveAndHardLinkBetweenTwoScans) {
  Allocate(tree_ + "/keep/f", 20 * MiB);
  Allocate(tree_ + "/grow/f", 20 * MiB);
  Allocate(tree_ + "/old/moving/f", 300 * MiB);
  Allocate(tree_ + "/gone/f", 50 * MiB);
  Scan();

  // One summary: no comparison yet, exit 3 after the output.
  Outcome once = Run({"growth"});
  EXPECT_EQ(once.status, 3) << once.err;
  EXPECT_EQ(once.out, "Growth over 24h: no history yet: " + tree_ +
                          " (only one summary: needs a second saved scan)\n");
  EXPECT_THAT(once.err, HasSubstr("no growth history yet"));

  Allocate(tree_ + "/grow/more", 1024 * MiB);
  fs::create_hard_link(tree_ + "/grow/more", tree_ + "/links/more");
  fs::rename(tree_ + "/old/moving", tree_ + "/new/moving");
  fs::remove_all(tree_ + "/gone");
  Scan();

  // Both summaries are younger than the base: the older is the base.
  Outcome r = Run({"growth", "--json", "--base", "1h"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json g = Json(r);
  ASSERT_TRUE(g.is_object()) << r.out;
  EXPECT_EQ(g["schema"], "brevane.growth/1");
  EXPECT_TRUE(g["path"].is_null());
  ASSERT_EQ(g["roots"].size(), 1u);
  EXPECT_EQ(g["roots"][0]["root"], tree_);
  EXPECT_EQ(g["roots"][0]["base_fallback"], true);
  // +1 GiB grown (its second name not counted again), -50 MiB deleted.
  const std::int64_t delta = g["roots"][0]["delta"];
  EXPECT_NEAR(static_cast<double>(delta), 974.0 * MiB, 2.0 * MiB);

  // One culprit of 1 GiB, wherever its one owner is (a folder that was
  // there before, unrecorded, reads 16 MiB less); the move is no growth of
  // the folder it went to.
  ASSERT_EQ(g["culprits"].size(), 1u) << g["culprits"].dump();
  const nlohmann::json& c = g["culprits"][0];
  EXPECT_EQ(c["kind"], "dir");
  EXPECT_THAT(c["path"].get<std::string>(),
              ::testing::AnyOf(tree_ + "/grow", tree_ + "/links"));
  EXPECT_NEAR(c["delta"].get<double>(), 1016.0 * MiB, 10.0 * MiB);

  ASSERT_EQ(g["moves"].size(), 1u);
  EXPECT_EQ(g["moves"][0]["kind"], "moved");
  EXPECT_EQ(g["moves"][0]["from"], tree_ + "/old/moving");
  EXPECT_EQ(g["moves"][0]["path"], tree_ + "/new/moving");

  // gone is deleted; old fell below 16 MiB because its folder moved out.
  ASSERT_EQ(g["deleted"].size(), 2u) << g["deleted"].dump();
  EXPECT_EQ(g["deleted"][0]["kind"], "deleted");
  EXPECT_EQ(g["deleted"][0]["path"], tree_ + "/gone");
  EXPECT_THAT(g["deleted"][0]["delta_h"].get<std::string>(),
              StartsWith("\u2248 \u2212"));
  EXPECT_EQ(g["deleted"][1]["kind"], "moved_out");
  EXPECT_EQ(g["deleted"][1]["path"], tree_ + "/old");
  EXPECT_EQ(g["deleted"][1]["moved_to"], tree_ + "/new/moving");

  Outcome text = Run({"growth", tree_, "--base", "1h"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_THAT(text.out, StartsWith("Growth over 1h: +"));
  EXPECT_THAT(text.out, HasSubstr("(no summary that old: base is "));
  EXPECT_THAT(text.out, HasSubstr("moved " + tree_ + "/old/moving \u2192 " +
                                  tree_ + "/new/moving"));
  EXPECT_THAT(text.out,
              HasSubstr(tree_ + "/gone (deleted, or now below 16 MiB)"));

  // top --by growth lists the same culprits.
  Outcome top = Run({"top", "--by", "growth", "--base", "1h", "--json"});
  ASSERT_EQ(top.status, 0) << top.err;
  nlohmann::json t = Json(top);
  EXPECT_EQ(t["schema"], "brevane.top/1");
  EXPECT_EQ(t["by"], "growth");
  EXPECT_EQ(t["entries"], g["culprits"]);

  // An index or summary older than --max-age: exit 4 after the output.
  Outcome old = Run({"growth", "--base", "1h", "--max-age", "1ns"});
  EXPECT_EQ(old.status, 4);
  EXPECT_THAT(old.out, StartsWith("Growth over 1h"));
}

TEST_F(GrowthTest, TopAndUsageErrors) {
  Outcome none = Run({"top", "--json"});
  EXPECT_EQ(none.status, 3);
  nlohmann::json d = Json(none);
  EXPECT_EQ(d["path"], "~");
  EXPECT_TRUE(d["index"].is_null());
  EXPECT_EQ(d["hint"], "run: brevane scan ~");

  Outcome g = Run({"growth", "--json"});
  EXPECT_EQ(g.status, 3);
  nlohmann::json e = Json(g);
  EXPECT_TRUE(e["roots"].empty());
  EXPECT_TRUE(e["volume"].is_null());
  EXPECT_EQ(e["total_growth"], 0);

  Allocate(tree_ + "/grow/f", 20 * MiB);
  Scan();
  Outcome top = Run({"top", "--min", "0", "--json"});
  ASSERT_EQ(top.status, 0) << top.err;
  nlohmann::json t = Json(top);
  EXPECT_EQ(t["by"], "exclusive");
  ASSERT_EQ(t["indexes"].size(), 1u);
  ASSERT_FALSE(t["entries"].empty());
  EXPECT_EQ(t["entries"][0]["index_root"], tree_);

  Outcome text = Run({"top", "--root", tree_, "--min", "1MiB"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_THAT(text.out, StartsWith("Largest non-overlapping directories by "
                                   "exclusive (\u2265 1.0 MiB):\n"));
  EXPECT_THAT(text.out, HasSubstr(tree_ + "/grow"));

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"growth", "a", "b"},
        {"growth", "--base", "2w"},
        {"top", "--n", "0", "--by", "growth"},
        {"top", "/", "extra"},
        {"top", "--by", "Exclusive"},
        {"top", "--min", "lots"}}) {
    EXPECT_EQ(Run(args).status, 2) << args[1];
  }
}

}  // namespace
}  // namespace brevane::e2e
