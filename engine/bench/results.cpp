/*
 * Builds the file name, verdict and printed lines for one target from records that are already
 * complete; nothing is run or written here. File names and printed lines both take the target's
 * last path element from BaseName, and the verdict text is put together by JoinLines.
 */
#include "bench/results.h"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>

#include "bench/runs.h"
#include "bench/tools.h"
#include "cli/duration.h"

namespace brevane::bench {
namespace {

using namespace std::chrono_literals;

// The last element of a path, as the result files and lines name it:
// trailing slashes dropped, "/" for the root, "." for nothing.
std::string BaseName(std::string path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") return path;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string Millis(Duration d) {
  // Adding half a millisecond before the truncating division rounds: 1.5 ms becomes 2, 1.499 ms
  // becomes 1.
  const auto ms = (d + 500us) / 1ms;
  return cli::FormatDuration(std::chrono::milliseconds(ms));
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  return joined;
}

std::string resultPath(const std::string& out, int index,
                       const std::string& path) {
  std::string base = BaseName(path);
  // A "/" inside the file name would be read as a folder separator.
  if (base == "/") base = "root";
  return (std::filesystem::path(out) /
          fmt::format("{:03}-{}.json", index, base))
      .string();
}

Status benchmarkVerdict(const std::vector<Tool>& tools,
                        const std::vector<Skipped>& skipped,
                        const std::vector<Summary>& summary) {
  std::vector<std::string> lines;
  if (Status v = Verdict(tools, summary); !v) {
    lines.push_back(v.error().message());
  }
  for (const Skipped& s : skipped) {
    // Other skipped tools leave the verdict alone and show up only in summaryText.
    if (IsRequiredPeer(s.Name)) {
      lines.push_back(
          fmt::format("inconclusive: required competitor {} skipped: {}",
                      s.Name, s.Reason));
    }
  }
  if (lines.empty()) return {};
  return Fail(JoinLines(lines));
}

std::string summaryText(const std::string& path,
                        const std::vector<Summary>& summary,
                        const std::vector<Skipped>& skipped) {
  const std::string base = BaseName(path);
  std::string text;
  for (const Summary& s : summary) {
    // The widths are minimums: a longer name is printed whole and pushes its line to the right.
    // Memory is divided in whole numbers, so 1.9 MiB prints as 1.
    text += fmt::format(
        "{:<14} {:<16} median {:>8}  p95 {:>8}  rss {:>6} MB  "
        "fail {}\n",
        base, s.Tool, Millis(s.Median), Millis(s.P95), s.MedianRSS / 1048576,
        s.Failures);
  }
  for (const Skipped& s : skipped) {
    text += fmt::format("{:<14} {:<16} skipped: {}\n", base, s.Name, s.Reason);
  }
  return text;
}

}  // namespace brevane::bench
