// The records of a benchmark run: the tools it times, the runs, their
// summaries and the environment of one target. Each is written to the
// result file as a JSON object with its field names as keys, in field
// order; durations as integer nanoseconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/time.h"
#include "errors/error.h"
#include "ledger/volume.h"

namespace brevane::bench {

using Duration = std::chrono::nanoseconds;

// Checks a tool's standard output; never written.
using Validator = std::function<Status(std::string_view out)>;

// In a tool's Argv, the element that stands for the target path, and the
// one that stands for a file path that does not exist yet in a scratch
// folder made fresh for each run (removed after it).
inline constexpr char kRootArg[] = "{root}";
inline constexpr char kScratchArg[] = "{scratch}";

struct Tool {
  std::string Name;     // also the key of its runs and summary
  std::string Version;  // first line of its --version; "dev" for our own
  std::vector<std::string> Argv;  // program path first
  bool Required = false;          // the verdict needs good runs of it
  Duration Timeout{0};            // the limit of one run
  Validator Validate;             // may be empty
};

struct Skipped {
  std::string Name;
  std::string Reason;
};

struct Run {
  std::string Tool;
  int Repeat = 0;  // from 0
  Duration Wall{0};
  std::int64_t MaxRSS = 0;  // peak resident bytes; 0 when unknown
  // 0 success, the tool's exit status, -1 for a time-out, a signal or a
  // failure to run, -2 for output the validator rejected.
  int ExitCode = 0;
  std::string Err;
  Duration Timeout{0};
  std::optional<std::uint64_t> Files;  // our scan's count; left out if none
};

struct Summary {
  std::string Tool;
  int N = 0;  // good runs
  Duration Median{0};
  Duration P95{0};
  std::int64_t MedianRSS = 0;
  int Failures = 0;
};

struct Env {
  cli::Time Time{};
  std::string Host;
  std::string OS;  // "linux/amd64", "linux/arm64"
  int CPUs = 0;
  ledger::Volume Statfs;
  std::vector<std::string> Competing;  // "pid command line" of disturbers
  std::string Target;
  std::uint64_t TargetFiles = 0;
  std::uint64_t TargetAlloc = 0;
  std::vector<bench::Tool> Tools;
  std::vector<bench::Skipped> Skipped;
};

void to_json(nlohmann::ordered_json& out, const Tool& t);
void to_json(nlohmann::ordered_json& out, const Skipped& s);
void to_json(nlohmann::ordered_json& out, const Run& r);
void to_json(nlohmann::ordered_json& out, const Summary& s);
void to_json(nlohmann::ordered_json& out, const Env& e);

// The result file of one target: {"env", "runs", "summary", "verdict"},
// two-space indentation, no final line feed. Empty lists are null; the
// verdict is "<nil>" when conclusive, else the verdict's text.
std::string ResultDocument(const Env& env, const std::vector<Run>& runs,
                           const std::vector<Summary>& summary,
                           const Status& verdict);

}  // namespace brevane::bench
