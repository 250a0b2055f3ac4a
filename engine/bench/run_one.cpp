#include <sys/wait.h>

#include "bench/runs.h"
#include "bench/tools.h"
#include "cli/duration.h"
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
  Result<std::string> File() {
    if (dir_.empty()) {
      auto dir = fixture::MakeScratch("brevane-run-");
      if (!dir) return std::unexpected(dir.error());
      dir_ = std::move(*dir);
    }
    return dir_ + "/scratch";
  }

 private:
  std::string dir_;
};

}  // namespace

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
  const Clock::time_point start = Clock::now();
  auto r = proc::Run(spec);
  run.Wall = Clock::now() - start;
  if (!r) return failed(-1, r.error().message());
  run.MaxRSS = r->max_rss;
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
