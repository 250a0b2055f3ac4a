// A short child process run to its end: the engine's commands the app runs
// beside its `serve` child (install-cli, agent refresh and status, config
// get and set). Standard output and error are read together as the child
// writes, so a chatty child never fills the pipe, and wholly before its
// exit status is taken. Blocks: callers run it off the main thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brevane::kit {

struct ChildRun {
  bool started = false;  // false: error says why
  bool ok = false;       // exited by itself with status 0
  std::string output;    // the merged output's bytes, or the start error
};

// Runs program with args in the app's environment, with the variables in
// changed replaced or added.
ChildRun RunChild(const std::string& program,
                  const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& changed = {});

// Bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string Utf8WithReplacement(const std::string& bytes);

}  // namespace brevane::kit
