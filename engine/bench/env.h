// The environment of one target: where and on what it runs, what else
// runs that would disturb the timing, and what a reference scan with the
// engine's own scanner counts there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/records.h"
#include "errors/error.h"
#include "scan/context.h"

namespace brevane::bench {

// The lines "<pid> <command line>" of every process (replaceable for
// tests: the machine's own list changes under them).
extern std::function<std::vector<std::string>()> processLines;

// The lines of processes that would disturb a timing: other disk scanners
// (the peers among them), file indexers and build tools; our own
// processes ("brevane" in the line) are not counted. Trimmed.
std::vector<std::string> Competing(const std::vector<std::string>& lines);

// The refusal to time while such processes run: a line per process,
// "pid 404: cmake --build build", the command line quoted when it is not
// plain text (a newline in an argument starts no line of its own).
std::string ContentionText(const std::vector<std::string>& competing);

// "linux/amd64", "linux/arm64" or "linux/<machine>".
std::string Platform();

// Fills an Env for the target: time, host, platform, processors, the
// target's volume (its statfs error ends it), the competing processes and
// a reference scan of the target without saving ("reference scan: %w").
// Tools and Skipped are left to the caller.
Result<Env> CaptureEnv(const std::string& target,
                       const std::shared_ptr<scan::Context>& ctx = nullptr);

}  // namespace brevane::bench
