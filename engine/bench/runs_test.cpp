/*
 * Runs small shell scripts as tools through runOne and RunAll, then feeds hand-made runs and
 * summaries to Summarise and Verdict. The child processes are real, so their time and memory are
 * checked against bounds, while codes, messages and summaries are compared exactly. The waiter's
 * path is set while the globals are initialised, before a test body runs, because the memory and
 * time checks rely on its report.
 */
#include "bench/runs.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "gtest/gtest.h"

namespace brevane::bench {
namespace {

using namespace std::chrono_literals;

// Every run here goes through the waiter, as the shipped command's do.
const bool kWaiterSet = (SetPeakWaiter(BREVANE_PEAK_WAITER), true);

// The root comes after the text of -c, so the shell takes it as $0 and the script runs the same
// whatever the target is.
Tool Script(std::string name, std::string script, Duration timeout = 20s) {
  return Tool{.Name = std::move(name),
              .Argv = {"/bin/sh", "-c", std::move(script), kRootArg},
              .Timeout = timeout};
}

TEST(RunOne, Outcomes) {
  // At 2000 bytes the line is over the limit of 1024. Its first 256 bytes are all a and its last
  // 747 all b, so the result shows which ends were kept; with the 21 bytes of the marker it is
  // exactly 1024 long.
  const std::string longLine = std::string(1000, 'a') + std::string(1000, 'b');
  struct Case {
    const char* name;
    Tool tool;
    int code;
    std::string err;
  };
  Case cases[] = {
      {"success", Script("peer", "printf ok"), 0, ""},
      {"exit with the last line of standard error",
       Script("peer", "printf 'first\\nthe reason  \\n\\n' >&2; exit 3"), 3,
       "the reason"},
      {"a carriage return ends a line too",
       Script("peer", "printf '10%%\\r20%%\\rfailed' >&2; exit 1"), 1,
       "failed"},
      {"exit without a word", Script("peer", "exit 4"), 4, "exit status 4"},
      {"a signal", Script("peer", "kill -TERM $$"), -1, "signal 15 (SIGTERM)"},
      {"a time-out with a grandchild holding the output",
       Script("peer", "sleep 30 & sleep 30", 300ms), -1,
       "timed out after 300ms"},
      {"output the validator rejects", Script("peer", "printf bad"), -2,
       "rejected: bad"},
      {"a long last line",
       Script("peer", "printf '%s' " + longLine + " >&2; exit 1"), 1,
       std::string(256, 'a') + " ... [truncated] ... " + std::string(747, 'b')},
      {"a program that is not there",
       Tool{.Name = "peer", .Argv = {"no-such-peer-here", kRootArg}}, -1,
       "no-such-peer-here: executable file not found in PATH"},
  };
  // Index 6 is the script that prints bad; a case inserted before it would move the validator to
  // another script.
  cases[6].tool.Validate = [](std::string_view out) -> Status {
    return Fail("rejected: " + std::string(out));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto t0 = std::chrono::steady_clock::now();
    const bench::Run run = runOne(c.tool, "/tmp", 2);
    // The time-out case starts two sleeps of 30 s. Ending within 10 s shows that the grandchild,
    // which still holds the output open, does not delay the return.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
    EXPECT_EQ(run.Tool, "peer");
    EXPECT_EQ(run.Repeat, 2);
    EXPECT_EQ(run.ExitCode, c.code);
    EXPECT_EQ(run.Err, c.err);
    EXPECT_EQ(run.Err.size() <= 1024, true);
    EXPECT_FALSE(run.Files);
  }
}

// The script gets the root as $0, the text x{root} as $1 and the scratch path as $2. An element
// that merely contains the placeholder must arrive unchanged, and the script fails if the scratch
// path exists already or cannot be created.
TEST(RunOne, PlaceholdersAreWholeElementsAndScratchIsFresh) {
  std::string seen;
  Tool tool{.Name = "peer",
            .Argv = {"/bin/sh", "-c",
                     "test ! -e \"$2\" && touch \"$2\" && printf '%s|%s|%s' "
                     "\"$0\" \"$1\" \"$2\"",
                     kRootArg, "x{root}", kScratchArg},
            .Validate = [&seen](std::string_view out) -> Status {
              seen = out;
              return {};
            }};
  const bench::Run run = runOne(tool, "/the/target", 0);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Timeout, kDefaultTimeout);
  ASSERT_TRUE(seen.starts_with("/the/target|x{root}|/")) << seen;
  // The scratch path follows the last bar; its parent folder must be gone once runOne has
  // returned.
  const std::string scratch = seen.substr(seen.rfind('|') + 1);
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::path(scratch).parent_path()));
}

// The peak is the tool's own: a tool started from a process holding much
// memory is not charged with it, and what a tool does hold is seen.
TEST(RunOne, PeakMemoryIsTheToolsOwn) {
  constexpr std::size_t kMiB = 1 << 20;
  // Filling with ones makes the 256 MiB resident before the first run, so a peak that included
  // this process would be far over the 64 MiB allowed below.
  std::vector<char> ballast(256 * kMiB, 1);
  const bench::Run small = runOne(Script("peer", "exit 0"), "/tmp", 0);
  ASSERT_EQ(small.ExitCode, 0) << small.Err;
  EXPECT_GT(small.MaxRSS, 0);
  EXPECT_LT(small.MaxRSS, static_cast<std::int64_t>(64 * kMiB));
  // The shell holds 100,000,000 bytes, about 95.4 MiB, in a variable; tr makes letters of the zero
  // bytes, which a shell variable cannot hold. The bound of 96 MiB is 100,663,296 bytes, so the
  // shell's own memory has to supply the rest.
  const bench::Run big =
      runOne(Script("peer",
                    "x=$(head -c 100000000 /dev/zero | tr '\\0' a); "
                    "test ${#x} -eq 100000000",
                    // the shell is slow to build the text on a busy machine
                    120s),
             "/tmp", 0);
  ASSERT_EQ(big.ExitCode, 0) << big.Err;
  EXPECT_GE(big.MaxRSS, static_cast<std::int64_t>(96 * kMiB));
  EXPECT_EQ(ballast[12345], 1);
}

// The waiter times the tool itself; its report must come back in the
// right unit (a sleep of 300 ms reads as at least that, not as 300 ns).
TEST(RunOne, WallTimeIsTheTools) {
  const auto t0 = std::chrono::steady_clock::now();
  const bench::Run run = runOne(Script("peer", "sleep 0.3"), "/tmp", 0);
  const auto outside = std::chrono::steady_clock::now() - t0;
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_GE(run.Wall, 300ms);
  EXPECT_LE(run.Wall, outside);
}

// Files is read from the output of a tool named brevane even without a validator: an object
// without a tree counts 0, text that is not JSON gives no count.
TEST(RunOne, TheEngineEntriesReportTheirCount) {
  struct Case {
    const char* out;
    std::optional<std::uint64_t> files;
  };
  const Case cases[] = {{R"({"tree":{"files":7}})", 7},
                        {R"({"root":"/x"})", 0},
                        {"not json", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    Tool tool = Script("brevane", std::string("printf '%s' '") + c.out + "'");
    EXPECT_EQ(runOne(tool, "/tmp", 0).Files, c.files);
  }
}

TEST(RunAll, EveryToolOnceARepeatInShuffledOrders) {
  std::vector<Tool> tools;
  for (const char* name : {"a", "b", "c", "d"}) {
    tools.push_back(Script(name, "exit 0"));
  }
  std::mt19937_64 rng(7);
  const std::vector<bench::Run> runs = RunAll(tools, "/tmp", 3, rng);
  ASSERT_EQ(runs.size(), 12u);
  std::set<std::string> orders;
  for (int r = 0; r < 3; ++r) {
    std::string order, sorted;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(runs[r * 4 + i].Repeat, r);
      order += runs[r * 4 + i].Tool;
    }
    // A tool run twice in a repeat would show here, for example as aabd.
    sorted = order;
    std::ranges::sort(sorted);
    EXPECT_EQ(sorted, "abcd");
    orders.insert(order);
  }
  EXPECT_GT(orders.size(), 1u);
}

Run Timed(std::string tool, Duration wall, std::int64_t rss, int code = 0) {
  return Run{
      .Tool = std::move(tool), .Wall = wall, .MaxRSS = rss, .ExitCode = code};
}

TEST(Summarise, MediansPercentilesAndFailures) {
  std::vector<bench::Run> runs;
  // Five good runs of b: P95 is the slowest.
  for (int ms : {5, 1, 4, 2, 3}) runs.push_back(Timed("b", ms * 1ms, ms * 10));
  // Twenty of a: P95 is the 19th fastest; the median of an even count is
  // the mean of the middle two, rounded toward zero.
  for (int i = 20; i >= 1; --i) runs.push_back(Timed("a", i * 1ns, i));
  // c: a failure beside one good run; d: failures only.
  runs.push_back(Timed("c", 9s, 1, 1));
  // If the failed run of 9 s were counted, the median of c would be 5.5 s instead of 2 s.
  runs.push_back(Timed("c", 2s, 4));
  runs.push_back(Timed("d", 1s, 1, -2));
  const std::vector<Summary> got = Summarise(runs);
  ASSERT_EQ(got.size(), 4u);
  const Summary want[] = {
      {"a", 20, 10ns, 19ns, 10, 0},
      {"b", 5, 3ms, 5ms, 30, 0},
      {"c", 1, 2s, 2s, 4, 1},
      {"d", 0, 0s, 0s, 0, 1},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(want[i].Tool);
    EXPECT_EQ(got[i].Tool, want[i].Tool);
    EXPECT_EQ(got[i].N, want[i].N);
    EXPECT_EQ(got[i].Median, want[i].Median);
    EXPECT_EQ(got[i].P95, want[i].P95);
    EXPECT_EQ(got[i].MedianRSS, want[i].MedianRSS);
    EXPECT_EQ(got[i].Failures, want[i].Failures);
  }
  EXPECT_TRUE(Summarise({}).empty());
}

TEST(Verdict, Cases) {
  const std::vector<Tool> tools = {
      {.Name = "brevane"}, {.Name = "du", .Required = true}, {.Name = "bfs"}};
  struct Case {
    const char* name;
    std::vector<Summary> summary;
    std::string want;  // empty: conclusive
  };
  // One good run of du is enough and bfs may be missing altogether, but a single failure of the
  // engine spoils the verdict even beside four good runs.
  const Case cases[] = {
      {"all good", {{"brevane", 5}, {"du", 5}, {"bfs", 5}}, ""},
      {"an optional tool without good runs", {{"brevane", 5}, {"du", 1}}, ""},
      {"no engine runs",
       {{"du", 5}},
       "inconclusive: brevane had 0 failures / 0 good runs"},
      {"one engine failure of five",
       {{.Tool = "brevane", .N = 4, .Failures = 1}, {"du", 5}},
       "inconclusive: brevane had 1 failures / 4 good runs"},
      {"a required tool without good runs",
       {{"brevane", 5}, {.Tool = "du", .Failures = 5}},
       "inconclusive: required competitor du has no successful runs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status v = Verdict(tools, c.summary);
    EXPECT_EQ(v ? "" : v.error().message(), c.want);
  }
}

}  // namespace
}  // namespace brevane::bench
