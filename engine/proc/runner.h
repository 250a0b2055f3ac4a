// Running other programs. Arguments always go to the program as a vector
// (no shell reads them), every run that is waited for has a time limit,
// and the child leads a process group of its own so that the limit ends
// the whole group: a login shell or a tool that forks helpers must not
// leave them behind holding our pipes. Output capture is bounded.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"

namespace brevane::proc {

struct RunSpec {
  // argv[0] is the program: a path, or a bare name looked up in PATH.
  std::vector<std::string> argv;
  // Working directory; empty keeps this process's.
  std::string dir;
  // The whole environment; nothing keeps this process's.
  std::optional<std::vector<std::string>> env;
  // The group is killed when this passes; 0 means no limit.
  std::chrono::milliseconds limit{0};
  // Bytes kept of each output stream; the rest is read and dropped.
  std::size_t max_output = 1 << 20;
  // Standard error goes into `out` with standard output.
  bool combined = false;
  // After the child exits, how long its output may stay open (a helper it
  // left behind); then the group is killed and reading stops.
  std::chrono::milliseconds drain{1000};
  // When set and it turns true (an interrupt of ours), the group is killed
  // as at the limit and the result says stopped.
  const std::atomic<bool>* stop = nullptr;
};

struct RunResult {
  std::string out;
  std::string err;      // empty when combined
  bool exited = false;  // ended by exit (code) rather than by a signal
  int code = 0;
  int signal = 0;
  bool timed_out = false;  // the limit passed and the group was killed
  bool truncated = false;  // output beyond max_output was dropped
  bool stopped = false;    // RunSpec::stop turned true; the group was killed
  // The peak resident set size of the child, or of the largest of the
  // descendants it waited for, in bytes (wait4's ru_maxrss).
  std::int64_t max_rss = 0;
};

// Runs the program to its end (or its limit). The error is only for a
// program that could not be started; how it ended is in the result.
Result<RunResult> Run(const RunSpec& spec);

// The result as an error: nothing after an exit with code 0; else
// "<program>: timed out after <limit>", "<program>: exit status N" or
// "<program>: signal N".
Status RunError(const RunSpec& spec, const RunResult& result);

// Run, then RunError; the standard output (or the combined output).
Result<std::string> Output(const RunSpec& spec);

// The absolute path of a program name: a name with a "/" is returned as
// it is; otherwise the first executable regular file of that name in the
// PATH entries (given, or this process's). A miss is the error
// "<name>: executable file not found in PATH".
Result<std::string> LookPath(const std::string& name,
                             const std::string* path_env = nullptr);

// How a detached child is started.
struct DetachSpec {
  std::vector<std::string> argv;  // argv[0] as for Run
  std::optional<std::vector<std::string>> env;
  // Descriptors for the child's standard output and error (-1: /dev/null).
  // Standard input is always /dev/null.
  int out_fd = -1;
  int err_fd = -1;
};

// Starts the program in a new session, not as our child: it outlives this
// process, is never waited for and leaves no zombie behind. Returns its
// process id once the program is running (an exec failure is the error).
Result<pid_t> StartDetached(const DetachSpec& spec);

// The replaceable runner of code that starts programs; tests inject one.
using Runner = std::function<Result<RunResult>(const RunSpec&)>;

}  // namespace brevane::proc
