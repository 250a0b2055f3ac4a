/*
 * Runs Read and Append on real files under a fresh temporary folder, and looks at both the decoded
 * runs and the raw lines on disk. The runs carry a number in Workers, which shows order, loss and
 * duplicates after a round trip. Damaged files are made by writing to the history path directly,
 * without Append and its lock. The last two tests fork processes that append to one history, so
 * they depend on the flock and the reopen loop in Append.
 */
#include "history/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "files/temp_file.h"
#include "history/history_test_util.h"

namespace brevane::history {
namespace {

using testing::MakeRun;
using testing::TempDir;

constexpr std::string_view kKey = "0123456789abcdef";

// getline drops the newline and also returns a last line that lacks one, so a torn line counts
// here. A missing file gives an empty list.
std::vector<std::string> Lines(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Start keeps its default, so the same number encodes to the same bytes and tests can compare a
// raw line with EncodeRun(Numbered(n)). Workers replaces the fixed 4 that MakeRun sets.
history::Run Numbered(int n) {
  history::Run r = MakeRun("full", "none", n, n);
  r.Workers = n;
  return r;
}

TEST(HistoryFileTest, MissingFileIsEmpty) {
  TempDir dir;
  // Append has not run, so even the history folder is missing; Read must treat that as success and
  // not create anything.
  Runs got = Read(dir.path(), kKey);
  EXPECT_TRUE(got.status);
  EXPECT_TRUE(got.runs.empty());
  EXPECT_EQ(path("/s", kKey), "/s/history/0123456789abcdef.jsonl");
}

TEST(HistoryFileTest, AppendCreatesPrivateFileAndFolder) {
  TempDir dir;
  ASSERT_TRUE(Append(dir.path(), kKey, Numbered(1)));
  ASSERT_TRUE(Append(dir.path(), kKey, Numbered(2)));
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/history").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path(dir.path(), kKey).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Runs got = Read(dir.path(), kKey);
  ASSERT_TRUE(got.status);
  ASSERT_EQ(got.runs.size(), 2u);
  EXPECT_EQ(got.runs[0].Workers, 1);
  EXPECT_EQ(got.runs[1].Workers, 2);
  const auto lines = Lines(path(dir.path(), kKey));
  ASSERT_EQ(lines.size(), 2u);
  // Comparing bytes, not decoded runs, pins that the second append left exactly the encoded line.
  EXPECT_EQ(lines[1], EncodeRun(Numbered(2)));
}

// The iterator leaves out "." and ".." but returns other dot names, so a leftover temporary file,
// whose name starts with a dot, is counted.
int EntriesIn(const std::string& folder) {
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    (void)e;
    ++entries;
  }
  return entries;
}

TEST(HistoryFileTest, HistoryIsTheNewestFiftyRunsAndTheFileIsTidiedInBulk) {
  TempDir dir;
  const std::string file = path(dir.path(), kKey);
  // One run more than kMaxRuns: Read must leave out run 1 and return 2 to 51, though the file
  // still holds 51 lines.
  for (int i = 1; i <= 51; ++i)
    ASSERT_TRUE(Append(dir.path(), kKey, Numbered(i)));
  Runs got = Read(dir.path(), kKey);
  ASSERT_TRUE(got.status);
  ASSERT_EQ(got.runs.size(), 50u);
  EXPECT_EQ(got.runs.front().Workers, 2);
  EXPECT_EQ(got.runs.back().Workers, 51);
  // Appended, not rewritten, until the file holds kMaxLines lines.
  EXPECT_EQ(Lines(file).size(), 51u);
  // The last append of this loop finds 99 lines, still under kMaxLines, so it is a plain append
  // that fills the file to 100.
  for (int i = 52; i <= static_cast<int>(kMaxLines); ++i)
    ASSERT_TRUE(Append(dir.path(), kKey, Numbered(i)));
  EXPECT_EQ(Lines(file).size(), kMaxLines);
  // This append finds 100 lines and rewrites the file: of runs 1 to 101 the newest 50 stay, so the
  // first line is run 100 + 2 - 50 = 52.
  ASSERT_TRUE(Append(dir.path(), kKey, Numbered(kMaxLines + 1)));
  const auto lines = Lines(file);
  ASSERT_EQ(lines.size(), kMaxRuns);
  EXPECT_EQ(lines.front(), EncodeRun(Numbered(kMaxLines + 2 - kMaxRuns)));
  EXPECT_EQ(lines.back(), EncodeRun(Numbered(kMaxLines + 1)));
  got = Read(dir.path(), kKey);
  ASSERT_EQ(got.runs.size(), 50u);
  EXPECT_EQ(got.runs.back().Workers, static_cast<int>(kMaxLines) + 1);
  // No temporary file is left beside it.
  EXPECT_EQ(EntriesIn(dir.path() + "/history"), 1);
}

TEST(HistoryFileTest, GarbageAndTornLinesAreSkippedThenTidied) {
  const struct {
    const char* name;
    std::string junk;  // placed between two good lines
    bool at_end;       // the junk ends the file without a newline
  } cases[] = {
      {"not json", "this is not json\n", false},
      {"blank line", "\n", false},
      {"wrong type",
       R"({"workers":"x"})"
       "\n",
       false},
      {"invalid utf-8", "{\"root\":\"\xff\"}\n", false},
      {"torn last line", R"({"root":"/data","mo)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(Append(dir.path(), kKey, Numbered(1)));
    const std::string file = path(dir.path(), kKey);
    {
      // The inner block closes the stream, which flushes the junk to the file before Read opens
      // it.
      std::ofstream out(file, std::ios::app | std::ios::binary);
      out << c.junk;
      if (!c.at_end) out << EncodeRun(Numbered(2)) << '\n';
    }
    Runs got = Read(dir.path(), kKey);
    ASSERT_TRUE(got.status);
    // Junk does not make the status fail. Run 2 follows the junk only when the junk has its own
    // newline, hence one run for the torn case and two otherwise.
    ASSERT_EQ(got.runs.size(), c.at_end ? 1u : 2u);
    // For the torn case this append rewrites the file to runs 1 and 3. In the other cases it just
    // adds a fourth line after run 1, the junk and run 2.
    ASSERT_TRUE(Append(dir.path(), kKey, Numbered(3)));
    got = Read(dir.path(), kKey);
    ASSERT_EQ(got.runs.size(), c.at_end ? 2u : 3u);
    EXPECT_EQ(got.runs.back().Workers, 3);
    // A torn line is tidied away at once, since nothing may be appended
    // to it; other junk goes with the next tidy.
    if (!c.at_end) {
      // The junk line counts towards kMaxLines like a good one, so the loop goes by the lines in
      // the file and not by the runs added.
      for (int i = 4; Lines(file).size() < kMaxLines; ++i)
        ASSERT_TRUE(Append(dir.path(), kKey, Numbered(i)));
      // The file is full now, so this append rewrites it. The junk is the second oldest line, far
      // behind the newest 50.
      ASSERT_TRUE(Append(dir.path(), kKey, Numbered(999)));
    }
    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), c.at_end ? 2u : kMaxRuns);
    for (const auto& line : lines) EXPECT_TRUE(DecodeRun(line)) << line;
    EXPECT_EQ(lines.back(), EncodeRun(Numbered(c.at_end ? 3 : 999)));
  }
}

TEST(HistoryFileTest, OverlongLineStopsReadingAndAppending) {
  TempDir dir;
  ASSERT_TRUE(Append(dir.path(), kKey, Numbered(1)));
  const std::string file = path(dir.path(), kKey);
  {
    std::ofstream out(file, std::ios::app | std::ios::binary);
    // With its newline this line takes kMaxLineBytes + 1 bytes, one too many.
    out << std::string(kMaxLineBytes, 'x') << '\n';
    out << EncodeRun(Numbered(2)) << '\n';
  }
  Runs got = Read(dir.path(), kKey);
  EXPECT_FALSE(got.status);
  // Run 1 comes before the long line and is returned with the error; run 2 comes after it and is
  // not reached.
  ASSERT_EQ(got.runs.size(), 1u);
  const auto before = files::ReadFile(file);
  ASSERT_TRUE(before);
  // Append scans the file before it writes, so the scan's error returns with the file untouched.
  EXPECT_FALSE(Append(dir.path(), kKey, Numbered(3)));
  EXPECT_EQ(*files::ReadFile(file), *before);
}

TEST(HistoryFileTest, LineJustFittingIsRead) {
  // A line of kMaxLineBytes - 1 bytes plus its newline fits exactly; an
  // unknown key pads a valid run to that length.
  TempDir dir;
  ASSERT_TRUE(Append(dir.path(), kKey, Numbered(1)));
  std::string line = EncodeRun(Numbered(2));
  line.pop_back();  // the closing brace
  line += R"(,"pad":")";
  // The 2 leaves room for the closing quote and brace added next.
  line += std::string(kMaxLineBytes - 1 - line.size() - 2, 'p');
  line += "\"}";
  ASSERT_EQ(line.size(), kMaxLineBytes - 1);
  {
    std::ofstream out(path(dir.path(), kKey), std::ios::app | std::ios::binary);
    out << line << '\n';
  }
  Runs got = Read(dir.path(), kKey);
  EXPECT_TRUE(got.status);
  EXPECT_EQ(got.runs.size(), 2u);
}

TEST(HistoryFileTest, UnreadableHistoryFailsAppend) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir.path() + "/history").c_str(), 0700), 0);
  // The history path is a folder: open fails, nothing is written.
  ASSERT_EQ(::mkdir(path(dir.path(), kKey).c_str(), 0700), 0);
  EXPECT_FALSE(Read(dir.path(), kKey).status);
  EXPECT_FALSE(Append(dir.path(), kKey, Numbered(1)));
}

// Appends `count` runs numbered from `first` in a child process; exits 0
// when every append succeeded.
pid_t AppendInChild(const std::string& store, int first, int count) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Only the child gets here. It counts failures because a gtest failure recorded in the child
  // would not reach the parent, while the exit status does. It must leave through _exit: returning
  // would carry on with the parent's test in a second process.
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    if (!Append(store, kKey, Numbered(first + i))) ++failures;
  }
  ::_exit(failures == 0 ? 0 : 1);
}

// Returns void because ASSERT macros need that; a failed one leaves this function, not the test
// that called it.
void WaitAll(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit code has a meaning only after a normal exit, so a child killed by a signal counts
    // as failed too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

TEST(HistoryFileTest, ConcurrentProcessesLoseNoLine) {
  TempDir dir;
  constexpr int kProcs = 6;
  constexpr int kEach = 8;  // 48 runs: below the cap, so all must stay
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcs; ++p) {
    // The children get ranges that do not overlap: 1 to 8, 9 to 16, up to 41 to 48.
    pids.push_back(AppendInChild(dir.path(), 1 + p * kEach, kEach));
  }
  WaitAll(pids);
  const auto lines = Lines(path(dir.path(), kKey));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kProcs * kEach));
  std::set<int> seen;
  for (const auto& line : lines) {
    auto run = DecodeRun(line);
    ASSERT_TRUE(run) << line;
    seen.insert(run->Workers);
  }
  // 48 different numbers with 1 as the smallest and 48 as the largest mean that each run is there
  // exactly once.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProcs * kEach));
  EXPECT_EQ(*seen.begin(), 1);
  EXPECT_EQ(*seen.rbegin(), kProcs * kEach);
}

TEST(HistoryFileTest, ConcurrentProcessesPastTheCapKeepTheNewest) {
  TempDir dir;
  constexpr int kProcs = 5;
  constexpr int kEach = 24;  // 120 runs: the file is tidied once on the way
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcs; ++p) {
    pids.push_back(AppendInChild(dir.path(), 1 + p * kEach, kEach));
  }
  WaitAll(pids);
  // Of the 120 appends, 100 fill the file, the next cuts it to 50 lines and the other 19 follow:
  // 69 lines.
  const auto lines = Lines(path(dir.path(), kKey));
  // The append past kMaxLines lines left the newest kMaxRuns; the rest
  // came after it.
  ASSERT_EQ(lines.size(), kMaxRuns + kProcs * kEach - (kMaxLines + 1));
  // Which runs survive depends on how the processes interleave, so the test checks that the lines
  // decode and do not repeat, not which numbers they hold.
  std::set<int> seen;
  for (const auto& line : lines) {
    auto run = DecodeRun(line);
    ASSERT_TRUE(run) << line;
    EXPECT_TRUE(seen.insert(run->Workers).second);
  }
  EXPECT_EQ(Read(dir.path(), kKey).runs.size(), kMaxRuns);
}

}  // namespace
}  // namespace brevane::history
