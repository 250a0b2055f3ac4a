// Starting a child process. Every child of the engine starts here, from
// an argument vector (no shell ever reads it), with what it may inherit
// spelled out: the engine ignores SIGPIPE and may block signals in its
// threads, and a child must not carry either over, so its signal
// dispositions and mask are reset to the defaults.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace brevane::proc {

struct SpawnSpec {
  // argv[0] is the program: a path, or with Search a name looked up in
  // PATH.
  std::vector<std::string> Argv;
  bool Search = false;
  // The file to run in argv[0]'s place when not empty (argv[0] is then
  // only the name the child is given), such as kRunningImage.
  std::string Program;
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
// argv[0] or the working directory, which others control). When the file
// was replaced or removed while the engine runs, the link's " (deleted)"
// is not part of the path: the path names what is there now.
Result<std::string> SelfExe();

// The link text without the " (deleted)" the kernel adds to a file that is
// gone from its path.
std::string_view WithoutDeleted(std::string_view link);

// The image this process runs, as a program to start: the same build as
// the parent even after its file was replaced or removed (an update in
// place), since the kernel resolves it in the starting process.
inline constexpr char kRunningImage[] = "/proc/self/exe";

// A child's wait status in words: "exit status N" or "signal N (name)".
std::string DescribeStatus(int status);

}  // namespace brevane::proc
