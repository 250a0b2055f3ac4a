/*
 * Tests the entry point's exit statuses and messages, the command table and the agents guide.
 * EngineRun calls runEngine with in-memory streams and keeps the status and both texts. Some tests
 * supply small handlers of their own to steer the outcome; others run the real table. Handlers
 * write to the process's own streams, so the captured text holds just what the entry point prints.
 */
#include "cmd/entry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "cmd/help_agents.h"

namespace brevane::cmd {
namespace {

using Strings = std::vector<std::string>;

// Runs the entry point with captured output and error streams.
struct EngineRun {
  // The buffer pointers and lengths are valid only after a flush or close, so they are read after
  // fclose. The buffers then belong to the caller, who copies and frees them.
  EngineRun(const Strings& args, std::span<const Command> table) {
    char* out_buf = nullptr;
    char* err_buf = nullptr;
    std::size_t out_len = 0;
    std::size_t err_len = 0;
    std::FILE* out_file = open_memstream(&out_buf, &out_len);
    std::FILE* err_file = open_memstream(&err_buf, &err_len);
    status = runEngine(args, table, out_file, err_file);
    std::fclose(out_file);
    std::fclose(err_file);
    out.assign(out_buf, out_len);
    err.assign(err_buf, err_len);
    std::free(out_buf);
    std::free(err_buf);
  }
  int status;
  std::string out;
  std::string err;
};

const std::string kUsageLine = std::string(kUsage) + "\n";

// An error of several lines (one per folder, one per process) reads as
// several of the engine's lines: each starts with the prefix, once.
TEST(Entry, EveryLineOfAnErrorCarriesThePrefix) {
  const std::vector<Command> table = {
      {"multi",
       [](Args) -> Status {
         // Wrap puts its word in front of the whole message once, so bench appears on the first
         // line alone, while the program's prefix is added to each line later.
         return Fail(
             Error("/a: inconclusive: x\n/b: inconclusive: y").Wrap("bench"));
       }},
  };
  EngineRun run({"multi"}, table);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "brevane: bench: /a: inconclusive: x\n"
            "brevane: /b: inconclusive: y\n");
}

// Status 4 has to outlast two Wrap calls, each of which adds its word in front: first lookup /,
// then report. An error without a status of its own gives 1, and success gives 0 with nothing on
// the error stream.
TEST(Entry, ExitStatusSurvivesWrapping) {
  Strings seen;
  const std::vector<Command> table = {
      {"report",
       [&](Args args) -> Status {
         // Copies the strings because args is a view of the caller's list, a temporary that is
         // gone by the time seen is compared. The comparison shows that the command word is
         // removed and the rest arrives unchanged.
         seen.assign(args.begin(), args.end());
         Error stale = Error::Exit(4, Error("index is 3h0m0s old"));
         return Fail(stale.Wrap("lookup /").Wrap("report"));
       }},
      {"plain", [](Args) -> Status { return Fail("disk on fire"); }},
      {"ok", [](Args) -> Status { return {}; }},
  };
  EngineRun stale({"report", "--max-age", "1h", "/"}, table);
  EXPECT_EQ(stale.status, 4);
  EXPECT_EQ(stale.err, "brevane: report: lookup /: index is 3h0m0s old\n");
  EXPECT_EQ(stale.out, "");
  EXPECT_EQ(seen, (Strings{"--max-age", "1h", "/"}));

  EngineRun plain({"plain"}, table);
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err, "brevane: disk on fire\n");

  EngineRun ok({"ok"}, table);
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.err, "");
}

// HELP and Scan show that the lookup is case-sensitive. The empty list is turned away before the
// lookup, while the empty word goes through it and finds nothing; both end in the same usage line.
TEST(Entry, UnknownWordsPrintUsage) {
  const std::vector<Command> table = commandTable();
  for (const Strings& args :
       {Strings{}, Strings{"-h"}, Strings{"--help"}, Strings{"HELP"},
        Strings{""}, Strings{"Scan"}, Strings{"frobnicate", "x"}}) {
    EngineRun r(args, table);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_EQ(r.err, kUsageLine);
    EXPECT_EQ(r.out, "");
  }
}

// The empty table proves that no handler is involved, and the extra word shows that later
// arguments are not checked.
TEST(Entry, VersionIsAnsweredInline) {
  for (const char* word : {"version", "--version"}) {
    EngineRun r({word, "ignored"}, std::span<const Command>{});
    EXPECT_EQ(r.status, 0);
    // Has to change together with cli::kVersion and cli::kBuild.
    EXPECT_EQ(r.out, "brevane 0.1.13 (113)\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(CommandTable, EveryUsageWordDispatches) {
  const std::vector<Command> table = commandTable();
  std::set<std::string> names;
  for (const Command& c : table) names.insert(c.name);
  // The set drops duplicates, so equal sizes mean that no word occurs twice. The list below is
  // written out by hand, so a new command has to be added to it for its usage entry to be tested.
  EXPECT_EQ(names.size(), table.size()) << "a word is listed twice";
  for (const char* word :
       {"brief", "status", "top", "du", "explain", "growth", "scan", "ls",
        "index", "query", "serve", "ledger", "bench", "agent", "forecast",
        "config", "install-cli", "help"}) {
    EXPECT_TRUE(names.contains(word)) << word;
    EXPECT_TRUE(word == std::string("help") ||
                kUsage.find(word) != std::string_view::npos)
        << word;
  }
}

// Covers a missing topic, a word too many and a wrong topic. This usage text comes back as the
// handler's error, so it carries the program's prefix, unlike the entry point's own usage line.
TEST(Help, OnlyAgentsIsAccepted) {
  const std::vector<Command> table = commandTable();
  for (const Strings& args : {Strings{"help"}, Strings{"help", "agents", "x"},
                              Strings{"help", "scan"}}) {
    EngineRun r(args, table);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "brevane: usage: brevane help agents\n");
  }
}

TEST(Help, GuideHasTheSectionsCallersLookFor) {
  for (const char* heading :
       {"## Which command answers which question", "## brief",
        "## Scan progress", "## install-cli", "## The three sizes", "## Ledger",
        "## Forecast", "### The forecast graph", "## top", "## Freshness",
        "## Incremental scans", "## Scan history", "## config",
        "## Output contract", "## explain", "## growth"}) {
    // The newlines on both sides demand a whole line: ## top is not satisfied by ### top or by a
    // longer heading that starts the same way.
    EXPECT_NE(kAgentsGuide.find(std::string("\n") + heading + "\n"),
              std::string_view::npos)
        << heading;
  }
}

TEST(Help, GuideMatchesWhatIsBuilt) {
  // Every command the table leaves unbuilt must be described as such, the
  // guide must not promise it works, and a built one is not "not
  // available".
  const std::vector<Command> table = commandTable();
  for (const Command& c : table) {
    // install-cli needs no arguments and would do its work here, and bench
    // would time the peers on a fixture image.
    if (c.name == "help" || c.name == "install-cli" || c.name == "bench") {
      continue;
    }
    // Runs the real handler inside the test process, so a command that does real work without
    // arguments belongs in the skip list above. Any failure other than the exact unavailable
    // message, such as a usage error, still counts as built.
    Status st = c.run(Args{});
    const bool built =
        st || st.error().message() != c.name + ": not available in this build";
    // Its row in the first table: a line that names it in backquotes.
    bool found = false;
    std::size_t pos = 0;
    while (pos < kAgentsGuide.size()) {
      std::size_t end = kAgentsGuide.find('\n', pos);
      // A last line without a newline ends at the guide's end; pos then lands one past it and the
      // loop stops.
      if (end == std::string_view::npos) end = kAgentsGuide.size();
      std::string_view line = kAgentsGuide.substr(pos, end - pos);
      pos = end + 1;
      if (!line.starts_with("| ")) continue;
      // The name has to follow a backquote and be closed by another or by a space, so du matches
      // alone or with arguments after it, but not as the start of a longer word.
      if (line.find("`" + c.name + "`") == std::string_view::npos &&
          line.find("`" + c.name + " ") == std::string_view::npos) {
        continue;
      }
      found = true;
      // Checks each table row that names the command, in both directions: the row must end in not
      // available exactly when the command is not built.
      EXPECT_EQ(line.ends_with("| not available |"), !built) << line;
    }
    EXPECT_TRUE(found) << c.name;
  }
}

}  // namespace
}  // namespace brevane::cmd
