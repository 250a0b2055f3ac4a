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

#include "bench/env.h"
#include "bench/interrupt.h"
#include "bench/runs.h"
#include "bench/tools.h"
#include "cli/duration.h"
#include "cli/flags.h"
#include "cli/output.h"
#include "files/temp_file.h"
#include "fixture/image.h"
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

// The last element of a path, as the result files and lines name it:
// trailing slashes dropped, "/" for the root, "." for nothing.
std::string BaseName(std::string path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") return path;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The duration rounded to the millisecond, halves away from zero.
std::string Millis(bench::Duration d) {
  const auto ms = (d + 500us) / 1ms;
  return cli::FormatDuration(std::chrono::milliseconds(ms));
}

// The fixture's scratch folder and image, undone in this order when the
// command ends however it ends: the image is detached, then the folder
// removed (never entering a file system still mounted in it).
class FixtureScratch {
 public:
  FixtureScratch() = default;
  FixtureScratch(const FixtureScratch&) = delete;
  FixtureScratch& operator=(const FixtureScratch&) = delete;
  ~FixtureScratch() {
    if (image_) {
      if (Status s = image_->Detach(); !s) Warn(s.error());
    }
    if (!dir_.empty()) {
      if (Status s = fixture::RemoveScratch(dir_); !s) Warn(s.error());
    }
  }

  Result<std::string> Make() {
    auto dir = fixture::MakeScratch("brevane-bench-");
    if (!dir) return std::unexpected(dir.error().Wrap("bench"));
    dir_ = *dir;
    return dir_;
  }
  void Hold(const fixture::Image& image) { image_ = image; }

 private:
  static void Warn(const Error& e) {
    std::fprintf(stderr, "brevane: bench: cleanup: %s\n", e.message().c_str());
  }
  std::string dir_;
  std::optional<fixture::Image> image_;
};

Status Interrupted(const bench::Interrupt& interrupt) {
  const char* name = sigabbrev_np(interrupt.signal());
  return std::unexpected(Error::Exit(
      128 + interrupt.signal(), Error(std::string("bench: interrupted by SIG") +
                                      (name != nullptr ? name : "?"))));
}

// A list as messages print one: "[a b c]".
std::string ListText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += items[i];
  }
  return out + "]";
}

// The lines as one text, a line feed between each two.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  return joined;
}

}  // namespace

std::string resultPath(const std::string& out, int index,
                       const std::string& path) {
  std::string base = BaseName(path);
  if (base == "/") base = "root";
  return (std::filesystem::path(out) /
          fmt::format("{:03}-{}.json", index, base))
      .string();
}

Status benchmarkVerdict(const std::vector<bench::Tool>& tools,
                        const std::vector<bench::Skipped>& skipped,
                        const std::vector<bench::Summary>& summary) {
  std::vector<std::string> lines;
  if (Status v = bench::Verdict(tools, summary); !v) {
    lines.push_back(v.error().message());
  }
  for (const bench::Skipped& s : skipped) {
    if (bench::IsRequiredPeer(s.Name)) {
      lines.push_back(
          fmt::format("inconclusive: required competitor {} skipped: {}",
                      s.Name, s.Reason));
    }
  }
  if (lines.empty()) return {};
  return Fail(JoinLines(lines));
}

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
  if (fixtures && ::geteuid() != 0) {
    return Fail(
        "bench: the fixture image is loop-mounted, which needs root: run it "
        "with sudo, or pass --fixtures=false to time only the folders given");
  }

  // From here on an interrupt stops the work and the cleanup still runs.
  bench::Interrupt interrupt;
  FixtureScratch scratch;
  std::vector<target> targets;
  if (fixtures) {
    auto dir = scratch.Make();
    if (!dir) return std::unexpected(dir.error());
    const auto start = std::chrono::steady_clock::now();
    auto built = buildFixture(*dir, interrupt.flag());
    if (interrupt.requested()) return Interrupted(interrupt);
    if (!built) return std::unexpected(built.error());
    scratch.Hold(built->Image);
    std::fprintf(stderr, "brevane: bench: fixture of %llu files built in %s\n",
                 static_cast<unsigned long long>(built->Expect),
                 Millis(std::chrono::steady_clock::now() - start).c_str());
    targets.push_back({built->Data, built->Expect});
  }
  for (const std::string& arg : flags.Args()) targets.push_back({arg, 0});

  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) return Fail("mkdir " + out + ": " + ec.message());
  std::mt19937_64 rng(static_cast<std::uint64_t>(
      std::chrono::system_clock::now().time_since_epoch().count()));

  std::vector<std::string> inconclusive;
  for (std::size_t k = 0; k < targets.size(); ++k) {
    const target& t = targets[k];
    auto env = bench::CaptureEnv(t.path, interrupt.context());
    if (interrupt.requested()) return Interrupted(interrupt);
    if (!env) return std::unexpected(env.error());
    bench::ToolList list = bench::DefaultTools(*self, t.expect);
    for (bench::Tool& tool : list.Tools) tool.Timeout = timeout;
    env->Tools = std::move(list.Tools);
    env->Skipped = std::move(list.Skipped);
    if (!env->Competing.empty() && !allowContention) {
      return Fail(
          "competing processes running (use --allow-contention to record "
          "anyway):\n" +
          ListText(env->Competing));
    }
    const std::vector<bench::Run> runs =
        bench::RunAll(env->Tools, t.path, repeats, rng, interrupt.flag());
    if (interrupt.requested()) return Interrupted(interrupt);
    const std::vector<bench::Summary> summary = bench::Summarise(runs);
    const Status verdict = benchmarkVerdict(env->Tools, env->Skipped, summary);
    if (Status w = files::WriteAtomic(
            resultPath(out, static_cast<int>(k), t.path),
            bench::ResultDocument(*env, runs, summary, verdict), 0644);
        !w) {
      return w;
    }
    const std::string base = BaseName(t.path);
    std::string text;
    for (const bench::Summary& s : summary) {
      text += fmt::format(
          "{:<14} {:<16} median {:>8}  p95 {:>8}  rss {:>6} MB  "
          "fail {}\n",
          base, s.Tool, Millis(s.Median), Millis(s.P95), s.MedianRSS / 1048576,
          s.Failures);
    }
    for (const bench::Skipped& s : env->Skipped) {
      text +=
          fmt::format("{:<14} {:<16} skipped: {}\n", base, s.Name, s.Reason);
    }
    if (Status w = cli::WriteText(stdout, text); !w) return w;
    if (!verdict) {
      inconclusive.push_back(t.path + ": " + verdict.error().message());
    }
  }
  if (inconclusive.empty()) return {};
  return Fail(JoinLines(inconclusive));
}

}  // namespace brevane::cmd
