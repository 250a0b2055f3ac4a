/*
 * Checks the tool list, the choice of gdu and the validator of the engine's output without needing
 * a real peer. The fixture points PATH at a temporary folder, and its tests put scripts there that
 * print a chosen version, so what the machine has installed does not matter. The old PATH is put
 * back after each of them. The validator's test needs no PATH and stands outside the fixture.
 */
#include "bench/tools.h"

#include <stdlib.h>
#include <sys/stat.h>

#include "files/temp_dir_for_test.h"
#include "gtest/gtest.h"

namespace brevane::bench {
namespace {

using files::testing::TempDir;

// Programs that print a version, in a folder that becomes PATH.
class FakePath : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* p = std::getenv("PATH")) saved_ = p;
    ::setenv("PATH", dir_.path().c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", saved_.c_str(), 1); }
  // The script names its shell by full path and uses printf, which the usual shells have built in,
  // so it runs although PATH holds nothing else. A second call with the same name replaces the
  // program.
  std::string Program(const std::string& name, const std::string& version) {
    const std::string path = dir_.path() + "/" + name;
    files::testing::WriteText(path,
                              "#!/bin/sh\nprintf '%s\\n' '" + version + "'\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
  TempDir dir_;
  std::string saved_;
};

TEST_F(FakePath, TheToolListInOrderWithWhatIsMissing) {
  const std::string du = Program("du", "du (GNU coreutils) 9.1");
  Program("gdu", "du (GNU coreutils) 9.1");
  Program("ncdu", "ncdu 1.18");
  Program("bfs", "bfs 2.6.1");
  const ToolList list = DefaultTools("/self/brevane", 0);
  std::vector<std::string> names;
  for (const Tool& t : list.Tools) names.push_back(t.Name);
  // A gdu is in the folder but answers as GNU du, so it is absent here and appears among the
  // skipped with that reason.
  EXPECT_EQ(names, (std::vector<std::string>{"brevane", "brevane-readdir", "du",
                                             "ncdu", "bfs"}));
  EXPECT_EQ(
      list.Tools[0].Argv,
      (std::vector<std::string>{"/self/brevane", "scan", "--no-save", "--json",
                                "--top", "1", "--depth", "0", "{root}"}));
  EXPECT_EQ(list.Tools[1].Argv[3], "--readdir");
  EXPECT_EQ(list.Tools[0].Version, "dev");
  EXPECT_FALSE(list.Tools[0].Required);
  EXPECT_EQ(list.Tools[2].Argv,
            (std::vector<std::string>{du, "-s", "-x", "{root}"}));
  EXPECT_EQ(list.Tools[2].Version, "du (GNU coreutils) 9.1");
  EXPECT_TRUE(list.Tools[2].Required);
  EXPECT_FALSE(list.Tools[4].Required);

  std::vector<std::string> skipped;
  for (const Skipped& s : list.Skipped)
    skipped.push_back(s.Name + ": " + s.Reason);
  // The entry for mole leads because it is added before the peers are looked up; the others follow
  // the order of the peers.
  EXPECT_EQ(skipped,
            (std::vector<std::string>{
                "mole: analyze-go is an interactive TUI with no batch mode",
                "gdu: found GNU coreutils du at " + dir_.path() +
                    "/gdu, not dundee/gdu",
                "duc: not installed", "dust: not installed",
                "pdu: not installed", "diskus: not installed"}));
}

// The steps build on each other: nothing installed, a gdu with an unknown version, one that fits,
// then a gdu-go, which wins over the gdu still there.
TEST_F(FakePath, FindGdu) {
  EXPECT_EQ(FindGdu().Reason, "not installed");
  Program("gdu", "gdu 2.0");
  EXPECT_EQ(FindGdu().Reason,
            "unrecognized gdu version at " + dir_.path() + "/gdu: gdu 2.0");
  const std::string gdu = Program("gdu", "Version:\t 5.22.0-1+b1");
  EXPECT_EQ(FindGdu().Path, gdu);
  const std::string go = Program("gdu-go", "Version: v5.29.0");
  EXPECT_EQ(FindGdu().Path, go);
  EXPECT_EQ(FindGdu().Version, "Version: v5.29.0");
}

TEST(EngineValidator, Cases) {
  struct Case {
    std::uint64_t expect;
    const char* out;
    std::string want;  // prefix of the error; empty: accepted
  };
  const Case cases[] = {
      {3, R"({"tree":{"files":3}})", ""},
      {0, R"({"tree":{"files":9}})", ""},
      {3, R"({"tree":{"files":4}})", "brevane counted 4 files, expected 3"},
      {3, R"({"root":"/x"})", "brevane counted 0 files, expected 3"},
      {0, "oops", "brevane output: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const Status got = EngineValidator(c.expect)(c.out);
    if (c.want.empty()) {
      EXPECT_TRUE(got) << got.error().message();
    } else {
      ASSERT_FALSE(got);
      // Only the start is compared, since the JSON library's own message follows the prefix for
      // broken input.
      EXPECT_TRUE(got.error().message().starts_with(c.want))
          << got.error().message();
    }
  }
}

}  // namespace
}  // namespace brevane::bench
