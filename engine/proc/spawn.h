// Starting a child process. Every child of the engine starts here, from
// an argument vector (no shell ever reads it), with what it may inherit
// spelled out: the engine ignores SIGPIPE and may block signals in its
// threads, and a child must not carry either over, so its signal
// dispositions and mask are reset to the defaults.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"

namespace brevane::proc {

struct SpawnSpec {
  // argv[0] is the program: a path, or with Search a name looked up in
  // PATH.
  std::vector<std::string> Argv;
  bool Search = false;
  // The whole environment of the child; the engine's own when unset.
  std::optional<std::vector<std::string>> Env;
  // The child's working directory; the engine's own when empty.
  std::string Dir;
  // Descriptors that become the child's standard input, output and
  // error; -1 puts /dev/null there.
  int Stdin = -1;
  int Stdout = -1;
  int Stderr = -1;
  // The child leads a process group of its own, so that signalling the
  // group reaches whatever it starts too.
  bool NewGroup = true;
  // The context of a start error; "start <program>" when empty.
  std::string What;
};

// Starts the child and returns its process id; "<What>: <reason>" when it
// cannot be started.
Result<pid_t> Spawn(const SpawnSpec& spec);

// The path of the engine's own executable, from /proc/self/exe (never
// argv[0] or the working directory, which others control).
Result<std::string> SelfExe();

// A child's wait status in words: "exit status N" or "signal N (name)".
std::string DescribeStatus(int status);

}  // namespace brevane::proc
