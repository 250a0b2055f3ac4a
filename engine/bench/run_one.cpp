#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <mutex>

#include "bench/runs.h"
#include "bench/tools.h"
#include "cli/duration.h"
#include "files/temp_file.h"
#include "fixture/image.h"
#include "proc/runner.h"
#include "proc/spawn.h"

namespace brevane::bench {
namespace {

using Clock = std::chrono::steady_clock;

// A folder for one run's scratch files, removed with them when it goes.
class RunScratch {
 public:
  RunScratch() = default;
  RunScratch(const RunScratch&) = delete;
  RunScratch& operator=(const RunScratch&) = delete;
  ~RunScratch() {
    if (!dir_.empty()) (void)fixture::RemoveScratch(dir_);
  }
  // A path in the folder, made on first use.
  Result<std::string> File(std::string_view name = "scratch") {
    if (dir_.empty()) {
      auto dir = fixture::MakeScratch("brevane-run-");
      if (!dir) return std::unexpected(dir.error());
      dir_ = std::move(*dir);
    }
    return dir_ + "/" + std::string(name);
  }

 private:
  std::string dir_;
};

std::mutex waiter_mutex;
std::optional<std::string> waiter_path;

std::string PeakWaiter() {
  std::lock_guard lock(waiter_mutex);
  if (!waiter_path) {
    waiter_path.emplace();
    if (auto self = proc::SelfExe(); self) {
      std::string beside = files::DirName(*self) + "/brevane-peak-waiter";
      if (::access(beside.c_str(), X_OK) == 0) *waiter_path = std::move(beside);
    }
  }
  return *waiter_path;
}

// The waiter's report: the peak in KiB and the tool's wall time in
// nanoseconds, as decimal digits with a space between and a line feed.
struct WaiterReport {
  std::int64_t peak = 0;  // bytes
  std::optional<Duration> wall;
};

std::optional<WaiterReport> ReadWaiter(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const char* p = text.data();
  const char* const end = p + text.size();
  std::int64_t kib = 0;
  auto [after_kib, ec] = std::from_chars(p, end, kib);
  if (ec != std::errc() || after_kib == p || kib < 0 ||
      kib > INT64_MAX / 1024) {
    return std::nullopt;
  }
  WaiterReport report{.peak = kib * 1024};
  if (after_kib != end && *after_kib == ' ') {
    std::int64_t ns = 0;
    auto [after_ns, ec_ns] = std::from_chars(after_kib + 1, end, ns);
    if (ec_ns == std::errc() && after_ns != after_kib + 1 && ns >= 0) {
      report.wall = std::chrono::nanoseconds(ns);
    }
  }
  return report;
}

}  // namespace

void SetPeakWaiter(std::string path) {
  std::lock_guard lock(waiter_mutex);
  waiter_path = std::move(path);
}

std::string LastLine(std::string_view err) {
  const auto first = err.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return "";
  err = err.substr(first, err.find_last_not_of(" \t\r\n\v\f") - first + 1);
  if (const auto cut = err.find_last_of("\r\n"); cut != err.npos) {
    err.remove_prefix(cut + 1);
  }
  if (err.size() <= 1024) return std::string(err);
  return std::string(err.substr(0, 256)) + " ... [truncated] ... " +
         std::string(err.substr(err.size() - 747));
}

Run runOne(const Tool& tool, const std::string& target, int repeat,
           StopFlag stop) {
  const Duration limit =
      tool.Timeout > Duration::zero() ? tool.Timeout : kDefaultTimeout;
  Run run{.Tool = tool.Name, .Repeat = repeat, .Timeout = limit};
  auto failed = [&run](int code, std::string err) {
    run.ExitCode = code;
    run.Err = std::move(err);
    return run;
  };
  proc::RunSpec spec{
      .argv = tool.Argv,
      .limit = std::chrono::ceil<std::chrono::milliseconds>(limit),
      .max_output = 64 << 20,
      .stop = stop};
  RunScratch scratch;
  // Placeholders are whole elements: a path is never spliced into a text.
  for (std::string& arg : spec.argv) {
    if (arg == kRootArg) {
      arg = target;
    } else if (arg == kScratchArg) {
      auto file = scratch.File();
      if (!file) return failed(-1, file.error().message());
      arg = *file;
    }
  }
  // The waiter runs the tool and reports the tool's peak into a scratch
  // file of its own; the program is looked up here so that a missing one
  // reads as before.
  const std::string waiter = PeakWaiter();
  std::string peak_file;
  if (!waiter.empty()) {
    auto program = proc::LookPath(spec.argv.empty() ? "" : spec.argv[0]);
    if (!program) return failed(-1, program.error().message());
    auto file = scratch.File("peak");
    if (!file) return failed(-1, file.error().message());
    peak_file = std::move(*file);
    if (std::ofstream(peak_file).fail()) {
      return failed(-1, "can't create " + peak_file);
    }
    spec.argv[0] = std::move(*program);
    spec.argv.insert(spec.argv.begin(), {waiter, peak_file});
  }
  const Clock::time_point start = Clock::now();
  auto r = proc::Run(spec);
  run.Wall = Clock::now() - start;
  if (!r) return failed(-1, r.error().message());
  if (waiter.empty()) {
    run.MaxRSS = r->max_rss;
  } else if (auto report = ReadWaiter(peak_file)) {
    run.MaxRSS = report->peak;
    if (report->wall) run.Wall = *report->wall;
  }
  if (tool.Name == "brevane" || tool.Name == "brevane-readdir") {
    run.Files = ScanFiles(r->out);
  }
  if (r->stopped) return failed(-1, "interrupted");
  if (r->timed_out) {
    return failed(-1, "timed out after " + cli::FormatDuration(limit));
  }
  if (!r->exited || r->code != 0) {
    std::string why = LastLine(r->err);
    if (why.empty()) {
      // A wait status: the code in the second byte, or the signal.
      why =
          proc::DescribeStatus(r->exited ? W_EXITCODE(r->code, 0) : r->signal);
    }
    return failed(r->exited ? r->code : -1, std::move(why));
  }
  if (tool.Validate) {
    if (Status ok = tool.Validate(r->out); !ok) {
      return failed(-2, ok.error().message());
    }
  }
  return run;
}

}  // namespace brevane::bench
