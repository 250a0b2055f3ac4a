// The engine's entry point as a caller sees it: usage, version, help,
// commands this build lacks and the CPU profile variable.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "run_engine.h"

namespace brevane::e2e {
namespace {

// Starts the engine with few or no arguments and pins what it prints and how it exits. Misuse must
// give status 2 with the message on stderr and nothing on stdout, while version and the guide
// print to stdout with stderr empty. The profile tests then repeat the version command with the
// profile variable set, to show that its output stays the same whether or not the profile can be
// written.
const std::string kUsageLine =
    "usage: brevane "
    "brief|status|top|du|explain|growth|scan|ls|index|query|serve|ledger|"
    "bench|agent|forecast|config|install-cli [flags]; brevane help agents\n";

TEST(Entry, UsageForNoOrUnknownCommand) {
  using Args = std::vector<std::string>;
  // The flag spellings of help count as unknown commands, and the match is case-sensitive. An
  // empty word is tried as well as no word at all.
  for (const Args& args : {Args{}, Args{"-h"}, Args{"--help"}, Args{"HELP"},
                           Args{"frobnicate"}, Args{""}}) {
    Outcome r = RunEngine(args);
    std::string what = args.empty() ? "(none)" : "\"" + args[0] + "\"";
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_EQ(r.err, kUsageLine) << what;
    EXPECT_EQ(r.out, "") << what;
  }
}

TEST(Entry, VersionLine) {
  for (const char* word : {"version", "--version"}) {
    Outcome r = RunEngine({word});
    EXPECT_EQ(r.status, 0) << word;
    // The two profile tests hold the same literal, so a new version or build number has to be
    // changed in all three places.
    EXPECT_EQ(r.out, "brevane 0.1.13 (113)\n") << word;
    EXPECT_EQ(r.err, "") << word;
  }
}

TEST(Entry, HelpAgents) {
  Outcome guide = RunEngine({"help", "agents"});
  EXPECT_EQ(guide.status, 0);
  EXPECT_EQ(guide.err, "");
  EXPECT_TRUE(guide.out.starts_with("# brevane for automated callers\n"));
  EXPECT_NE(guide.out.find("\n## Output contract\n"), std::string::npos);

  // `help` alone or with an extra word gets its own usage line, not kUsageLine.
  for (const auto& args : {std::vector<std::string>{"help"},
                           std::vector<std::string>{"help", "agents", "x"}}) {
    Outcome r = RunEngine(args);
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_EQ(r.err, "brevane: usage: brevane help agents\n");
    EXPECT_EQ(r.out, "");
  }
}

class EntryTempDir {
 public:
  EntryTempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so it needs the string's
    // writable buffer, and path_ is copied only afterwards.
    std::string tmpl =
        std::string(base && *base ? base : "/tmp") + "/brevane-e2e-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
  }
  ~EntryTempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(Entry, CpuProfileIsWrittenWhenPossible) {
  EntryTempDir dir;
  const std::string profile = dir.path() + "/cpu.prof";
  Outcome r = RunEngine({"version"}, {{"BREVANE_CPUPROFILE", profile}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "brevane 0.1.13 (113)\n");
  EXPECT_EQ(r.err, "");  // the profiler's own report stays off stderr
  struct stat st;
  // Must be an ASSERT: if stat fails, st is never filled in and the next check would read it.
  ASSERT_EQ(::stat(profile.c_str(), &st), 0) << "no profile written";
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(Entry, CpuProfileInMissingFolderIsIgnored) {
  EntryTempDir dir;
  // The "missing" folder is never created, so the profile file cannot be opened.
  Outcome r = RunEngine(
      {"version"}, {{"BREVANE_CPUPROFILE", dir.path() + "/missing/cpu.prof"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "brevane 0.1.13 (113)\n");
  EXPECT_EQ(r.err, "");
  // A failing command still reports its own error, and nothing of the
  // profile.
  Outcome failing =
      RunEngine({"du", "--depth", "x"},
                {{"BREVANE_CPUPROFILE", dir.path() + "/missing/cpu.prof"}});
  EXPECT_EQ(failing.status, 2);
  EXPECT_NE(failing.err.find("brevane: invalid value"), std::string::npos)
      << failing.err;
  EXPECT_EQ(failing.err.find("cpu.prof"), std::string::npos) << failing.err;
}

}  // namespace
}  // namespace brevane::e2e
