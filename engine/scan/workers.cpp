/*
 * Picks the default number of workers from the machine's CPUs. The kernel's list of performance
 * cores is read, counted and capped at the logical CPUs; a count of 0 stands for an unreadable
 * file as well as unusable text, and makes the choice fall back to the logical CPUs. Clamping
 * comes last, so both sources end within the same bounds.
 */
#include "scan/workers.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "bridge/usage.h"
#include "files/temp_file.h"

namespace brevane::scan {
namespace {

// The whole text must be one number: "7x" leaves a rest, "" holds no digits, and "-1" parses but
// is refused as negative.
bool ParseInt(std::string_view s, int* out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && p == s.data() + s.size() && *out >= 0;
}

// The performance cores of a hybrid CPU; 0 elsewhere.
int PerformanceCPUs() {
  Result<std::string> list =
      files::ReadFile("/sys/bus/event_source/devices/cpu_core/cpus");
  if (!list) return 0;
  int n = CountCPUList(*list);
  // The process may be confined to fewer CPUs than the machine has.
  return std::min(n, bridge::LogicalCPUs());
}

}  // namespace

int CountCPUList(std::string_view list) {
  while (!list.empty() && (list.back() == '\n' || list.back() == ' ')) {
    list.remove_suffix(1);
  }
  if (list.empty()) return 0;
  int count = 0;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view part = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view()
                                           : list.substr(comma + 1);
    std::size_t dash = part.find('-');
    int lo = 0;
    int hi = 0;
    if (dash == std::string_view::npos) {
      if (!ParseInt(part, &lo)) return 0;
      hi = lo;
    } else if (!ParseInt(part.substr(0, dash), &lo) ||
               !ParseInt(part.substr(dash + 1), &hi) || hi < lo) {
      return 0;
    }
    // Both ends count: "0-7,16-23" adds 8 and then 8, giving 16.
    count += hi - lo + 1;
  }
  return count;
}

int DefaultWorkersFrom(int perfCPUs, int logicalCPUs) {
  int n = perfCPUs > 0 ? perfCPUs : logicalCPUs;
  return std::clamp(n, 2, 16);
}

int DefaultWorkers() {
  return DefaultWorkersFrom(PerformanceCPUs(), bridge::LogicalCPUs());
}

}  // namespace brevane::scan
