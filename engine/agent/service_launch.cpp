/*
 * Collects facts about the running process from /proc and judges from the parent and the control
 * group whether the service manager started it. A lookup that fails leaves its field false or
 * empty instead of raising an error, so a failure on either of those two makes RunAsAgentService
 * answer false. The executable path is gathered alongside but plays no part in that answer.
 */
#include "agent/service_launch.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "proc/spawn.h"

namespace brevane::agent {
namespace {

std::string ReadSmall(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char buf[4096];
  // Sixteen full buffers reach the 64 KiB cap; a shorter file ends the loop earlier, because a
  // short read puts the stream in a failed state.
  while (in && text.size() < (1u << 16)) {
    in.read(buf, sizeof buf);
    text.append(buf, static_cast<std::size_t>(in.gcount()));
  }
  return text;
}

}  // namespace

std::string UnitOfCgroup(std::string_view text) {
  std::string_view chosen;
  bool have = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view()
                                         : text.substr(end + 1);
    if (line.empty()) continue;
    // The first non-empty line is only provisional: with "1:cpu:/a" followed by "0::/b/x.service",
    // the second line replaces it.
    if (line.starts_with("0::") || !have) {
      chosen = line;
      have = true;
      if (line.starts_with("0::")) break;
    }
  }
  // "hierarchy:controllers:path"
  std::size_t colon = chosen.find(':');
  if (colon == std::string_view::npos) return "";
  colon = chosen.find(':', colon + 1);
  if (colon == std::string_view::npos) return "";
  std::string_view path = chosen.substr(colon + 1);
  // Without a slash, npos + 1 wraps to 0 and the whole path is kept.
  return std::string(path.substr(path.find_last_of('/') + 1));
}

LaunchFacts CurrentLaunch() {
  LaunchFacts facts;
  const pid_t parent = ::getppid();
  if (parent == 1) {
    facts.parent_is_manager = true;
  } else {
    std::string comm = ReadSmall("/proc/" + std::to_string(parent) + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    facts.parent_is_manager = comm == "systemd";
  }
  facts.unit = UnitOfCgroup(ReadSmall("/proc/self/cgroup"));
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // readlink cuts a long path silently, so a completely filled buffer is not used.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) {
    facts.exe = proc::WithoutDeleted(
        std::string_view(buf, static_cast<std::size_t>(n)));
  }
  return facts;
}

bool RunAsAgentService(const LaunchFacts& facts) {
  return facts.parent_is_manager &&
         facts.unit == std::string(kAgentLabel) + ".service";
}

}  // namespace brevane::agent
