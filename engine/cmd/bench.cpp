/*
 * Times disk-usage tools on a list of folders and writes one result file for each. Flags and
 * privileges are checked first, then an optional fixture image is built and put ahead of the
 * folders given as arguments. For each target the environment is captured, the tools are run in
 * random order, and the runs are summarised and judged. The interrupt object is shared by all the
 * long steps, and its state is checked after each of them. Inconclusive verdicts are collected and
 * reported at the end.
 */
#include "cmd/bench.h"

#include <fmt/format.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>

#include "bench/built_fixture.h"
#include "bench/env.h"
#include "bench/interrupt.h"
#include "bench/results.h"
#include "bench/runs.h"
#include "bench/tools.h"
#include "cli/flags.h"
#include "cli/output.h"
#include "cli/text.h"
#include "files/temp_file.h"
#include "proc/spawn.h"

namespace brevane::cmd {
namespace {

using namespace std::chrono_literals;

struct target {
  std::string path;
  std::uint64_t expect = 0;  // 0: no check
};

// bench/results/ and the local start time, e.g. 2026-10-09T094100.
std::string DefaultOut() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H%M%S", &local);
  return std::string("bench/results/") + stamp;
}

// Follows the shell's convention of 128 plus the signal number: SIGINT is 2, so the exit code is
// 130. A signal without a known abbreviation is shown as "?".
Status Interrupted(const bench::Interrupt& interrupt) {
  const char* name = sigabbrev_np(interrupt.signal());
  return std::unexpected(Error::Exit(
      128 + interrupt.signal(), Error(std::string("bench: interrupted by SIG") +
                                      (name != nullptr ? name : "?"))));
}

}  // namespace

Status runBench(Args args) {
  int repeats = 5;
  std::chrono::nanoseconds timeout{};
  bool fixtures = true;
  bool allowContention = false;
  std::string out;
  cli::FlagSet flags("bench");
  flags.Int(&repeats, "repeats", 5, "repeats per tool");
  flags.Duration(&timeout, "timeout", 30min, "timeout per tool run");
  flags.Bool(&fixtures, "fixtures", true,
             "build and benchmark an XFS fixture image");
  flags.Bool(&allowContention, "allow-contention", false,
             "record even if competing scanners are running");
  flags.String(&out, "out", DefaultOut(), "results dir");
  if (Status st = flags.Parse(args); !st) return st;
  if (timeout < 1ns) return Fail("bench: --timeout must be positive");
  auto self = proc::SelfExe();
  if (!self) return Fail("cannot find executable path");
  // Checked before any work starts, and only when the fixture is wanted, since timing plain
  // folders needs no mount.
  if (fixtures && ::geteuid() != 0) {
    return Fail(
        "bench: the fixture image is loop-mounted, which needs root: run it "
        "with sudo, or pass --fixtures=false to time only the folders given");
  }

  // From here on an interrupt stops the work and the cleanup still runs.
  bench::Interrupt interrupt;
  // Declared after the interrupt object and so destroyed before it: signals are still being
  // handled while the scratch data is cleaned up, on every return below.
  bench::FixtureScratch scratch;
  std::vector<target> targets;
  if (fixtures) {
    auto dir = scratch.Make();
    if (!dir) return std::unexpected(dir.error());
    const auto start = std::chrono::steady_clock::now();
    auto built = bench::buildFixture(*dir, interrupt.flag());
    // Tested before the build's own error, so that a build cut short is reported as an interrupt
    // and not as a failure.
    if (interrupt.requested()) return Interrupted(interrupt);
    if (!built) return std::unexpected(built.error());
    scratch.Hold(built->Image);
    std::fprintf(
        stderr, "brevane: bench: fixture of %llu files built in %s\n",
        static_cast<unsigned long long>(built->Expect),
        bench::Millis(std::chrono::steady_clock::now() - start).c_str());
    targets.push_back({built->Data, built->Expect});
  }
  for (const std::string& arg : flags.Args()) targets.push_back({arg, 0});

  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) return Fail("mkdir " + out + ": " + ec.message());
  // Seeded from the clock, so the order of the tools differs from one bench run to the next.
  std::mt19937_64 rng(static_cast<std::uint64_t>(
      std::chrono::system_clock::now().time_since_epoch().count()));

  std::vector<std::string> inconclusive;
  for (std::size_t k = 0; k < targets.size(); ++k) {
    const target& t = targets[k];
    auto env = bench::CaptureEnv(t.path, interrupt.context());
    if (interrupt.requested()) return Interrupted(interrupt);
    if (!env) return std::unexpected(env.error());
    // The list is made anew for each target because the expected file count differs: the fixture
    // has a real one, the folders given have 0.
    bench::ToolList list = bench::DefaultTools(*self, t.expect);
    for (bench::Tool& tool : list.Tools) tool.Timeout = timeout;
    env->Tools = std::move(list.Tools);
    env->Skipped = std::move(list.Skipped);
    // Checked before each target's runs. A competing scanner that turns up later ends the command,
    // but result files already written for earlier targets stay.
    if (!env->Competing.empty() && !allowContention) {
      return Fail(bench::ContentionText(env->Competing));
    }
    const std::vector<bench::Run> runs =
        bench::RunAll(env->Tools, t.path, repeats, rng, interrupt.flag());
    // Runs cut short by an interrupt are dropped here, before they can reach a summary or a result
    // file.
    if (interrupt.requested()) return Interrupted(interrupt);
    const std::vector<bench::Summary> summary = bench::Summarise(runs);
    // A failed verdict doesn't stop the loop: it is written into the result file with the runs,
    // the summary is still printed, and the next target follows.
    const Status verdict =
        bench::benchmarkVerdict(env->Tools, env->Skipped, summary);
    if (Status w = files::WriteAtomic(
            bench::resultPath(out, static_cast<int>(k), t.path),
            bench::ResultDocument(*env, runs, summary, verdict), 0644);
        !w) {
      return w;
    }
    const std::string text = bench::summaryText(t.path, summary, env->Skipped);
    if (Status w = cli::WriteText(stdout, text); !w) return w;
    if (!verdict) {
      // Each line of the verdict names its folder.
      inconclusive.push_back(
          cli::PrefixLines(t.path + ": ", verdict.error().message()));
    }
  }
  if (inconclusive.empty()) return {};
  // Any inconclusive target makes the whole command fail, though all the results are on disk by
  // now.
  return Fail(bench::JoinLines(inconclusive));
}

}  // namespace brevane::cmd
