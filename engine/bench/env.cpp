/*
 * Gathers the facts recorded beside a target's timings. CaptureEnv drives the rest: it fills an
 * Env step by step, sends what processLines returns through Competing, and ends with a scan whose
 * totals go into the record. Competing and ContentionText work on plain strings, so they need no
 * running process behind a line. A volume or scan error ends the capture, while a failed host name
 * only leaves Host empty.
 */
#include "bench/env.h"

#include <dirent.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <regex>

#include "cli/names.h"
#include "cli/time.h"
#include "fmt/format.h"
#include "ledger/volume.h"
#include "proc/process.h"
#include "scan/scan.h"

namespace brevane::bench {
namespace {

std::vector<std::string> ReadProcessLines() {
  std::vector<int> pids;
  if (DIR* dir = ::opendir("/proc"); dir != nullptr) {
    while (const dirent* d = ::readdir(dir)) {
      int pid = 0;
      const char* end = d->d_name + std::strlen(d->d_name);
      auto [p, ec] = std::from_chars(d->d_name, end, pid);
      // The whole name must parse: "404" is a process, while "self" or "12x" is not.
      if (ec == std::errc() && p == end && pid > 0) pids.push_back(pid);
    }
    ::closedir(dir);
  }
  // readdir promises no order; sorting makes the lines come out by ascending pid.
  std::ranges::sort(pids);
  std::vector<std::string> lines;
  for (int pid : pids) {
    auto info = proc::Get(pid);
    if (!info || info->Args.empty()) continue;  // gone, or a kernel thread
    std::string line = std::to_string(pid);
    for (const std::string& arg : info->Args) line += " " + arg;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::function<std::vector<std::string>()> processLines = ReadProcessLines;

// The pattern may match anywhere in a line. Alternatives ending in a space need the full program
// name: "/usr/bin/du -s" matches, "/usr/bin/dus -s" does not.
std::vector<std::string> Competing(const std::vector<std::string>& lines) {
  // Disk scanners (the peers among them), the desktop's file indexers,
  // and a build or a language server chewing through the disk.
  static const std::regex kDisturbs(
      "DaisyDisk|/mo |analyze-go|/usr/bin/du |tracker-miner-fs|localsearch|"
      "baloo_file|cmake --build|clangd|ncdu|gdu|dust|duc index|/bfs ");
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.find("brevane") != std::string::npos) continue;
    if (std::regex_search(line, kDisturbs)) out.push_back(Trim(line));
  }
  return out;
}

std::string ContentionText(const std::vector<std::string>& competing) {
  std::string out =
      "competing processes running (use --allow-contention to record "
      "anyway):";
  for (const std::string& line : competing) {
    // Only the first space splits. Without one, the whole line is taken as the pid and the command
    // is empty.
    const std::size_t space = line.find(' ');
    const std::string_view pid = std::string_view(line).substr(0, space);
    const std::string_view command =
        space == std::string::npos ? ""
                                   : std::string_view(line).substr(space + 1);
    out += fmt::format("\npid {}: {}", pid, cli::displayName(command));
  }
  return out;
}

std::string Platform() {
  utsname u{};
  std::string machine = ::uname(&u) == 0 ? u.machine : "unknown";
  if (machine == "x86_64") machine = "amd64";
  if (machine == "aarch64") machine = "arm64";
  return "linux/" + machine;
}

Result<Env> CaptureEnv(const std::string& target,
                       const std::shared_ptr<scan::Context>& ctx) {
  // Filled field by field: g++ 12 at -O3 took the volume's strings, moved
  // into a designated-initialised record, for uninitialised.
  Env env;
  env.Time = cli::RealNow();
  env.OS = Platform();
  env.Target = target;
  cpu_set_t cpus;
  // The affinity mask counts the processors this process may use: pinned to 2 of 8, it gives 2.
  // The online count stands in when the call fails.
  env.CPUs = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0
                 ? CPU_COUNT(&cpus)
                 : static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
  char host[256] = {};
  // The byte held back stays zero, so a cut-off name is still terminated.
  if (::gethostname(host, sizeof host - 1) == 0) env.Host = host;
  auto volume = ledger::Statfs(target);
  if (!volume) return std::unexpected(volume.error());
  env.Statfs = std::move(*volume);
  env.Competing = Competing(processLines());

  scan::Options opt;
  opt.Root = target;
  auto result = scan::Scan(ctx, opt);
  if (!result) return std::unexpected(result.error().Wrap("reference scan"));
  // Copied out before Close, whose own failure also fails the capture.
  const tree::Totals totals = result->Tree->Subtree(result->Root);
  env.TargetFiles = totals.Files;
  env.TargetAlloc = totals.Alloc;
  if (Status closed = result->Close(); !closed) {
    return std::unexpected(closed.error().Wrap("reference scan"));
  }
  return env;
}

}  // namespace brevane::bench
