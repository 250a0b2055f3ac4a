/*
 * Names I/O policies and writes two diagnostics of the running process: its threads as /proc lists
 * them, followed by the caller's stack, and the allocator's heap figures. Both are best effort: a
 * directory or file that can't be opened costs its part of the output and no error reaches the
 * caller.
 */
#include "scanrun/diag.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bridge/usage.h"

namespace brevane::scanrun {
namespace {

// Gives an empty string when the file can't be opened, as when a thread ends between the listing
// and the read.
std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

std::string ioPolicyName(int policy) {
  switch (policy) {
    case 0:
      return "default";
    case 1:
      return "important";
    case 3:
      return "throttle";
    case 4:
      return "utility";
    case 5:
      return "standard";
    default:
      return "";
  }
}

void dumpThreads(std::FILE* out) {
  if (DIR* d = opendir("/proc/self/task"); d != nullptr) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const std::string base = std::string("/proc/self/task/") + e->d_name;
      std::string stat = firstLine(base + "/stat");
      // The state letter follows the command name in parentheses.
      std::string state;
      // The search runs from the end because a command name may itself hold a parenthesis: in "7
      // (a) b) S 1" the last one is right, and the state S stands two places after it.
      if (auto close = stat.rfind(')');
          close != std::string::npos && close + 2 < stat.size()) {
        state = stat.substr(close + 2, 1);
      }
      std::fprintf(out, "thread %s (%s): state %s, waiting in %s\n", e->d_name,
                   firstLine(base + "/comm").c_str(), state.c_str(),
                   firstLine(base + "/wchan").c_str());
    }
    closedir(d);
  }
  void* frames[64];
  const int n = backtrace(frames, 64);
  std::fprintf(out, "stack of the exiting thread:\n");
  // backtrace_symbols_fd writes to the descriptor, past the stream's buffer, so without the flush
  // the frames could land before the text above.
  std::fflush(out);
  backtrace_symbols_fd(frames, n, fileno(out));
}

void writeMemProfile() {
  const char* path = std::getenv("BREVANE_MEMPROFILE");
  if (path == nullptr || *path == '\0') return;
  const struct mallinfo2 mi = mallinfo2();
  std::ostringstream text;
  text << "heap in use: " << mi.uordblks << " bytes\n"
       << "heap free: " << mi.fordblks << " bytes\n"
       << "heap arena: " << mi.arena << " bytes\n"
       << "mapped regions: " << mi.hblkhd << " bytes\n"
       << "max resident: " << bridge::MaxResidentBytes() << " bytes\n";
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const std::string s = text.str();
  [[maybe_unused]] ssize_t n = write(fd, s.data(), s.size());
  close(fd);
}

}  // namespace brevane::scanrun
