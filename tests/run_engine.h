// Runs the built engine as a child process, the way scripts and the app do:
// an argument vector (never a shell string), optional environment changes,
// standard input from /dev/null, both output streams captured.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brevane::e2e {

struct Outcome {
  int status = -1;  // exit status; 128 + signal number when killed
  std::string out;
  std::string err;
};

// Environment changes: a value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Runs BREVANE_BINARY with args (the program name is added).
Outcome RunEngine(const std::vector<std::string>& args,
                  const EnvChanges& env = {});

// Runs the program at argv[0] (an absolute path) the same way.
Outcome RunProgram(std::vector<std::string> argv, const EnvChanges& env = {});

}  // namespace brevane::e2e
