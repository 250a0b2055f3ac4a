/*
 * Reads the process's CPU time, disk counters and peak memory, along with the load average and the
 * usable CPUs, from the system. SelfUsage combines getrusage with the counters that bv_self_diskio
 * reads from /proc/self/io and ParseProcIO extracts. The functions share no state and need no call
 * order. A reading that fails becomes 0 or, for the CPU count, a fallback of at least 1;
 * bv_self_diskio instead returns an error number.
 */
#include "bridge/usage.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace brevane::bridge {
namespace {

std::chrono::nanoseconds Duration(const timeval& t) {
  return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
}

// The value of "key: number" lines; false when the key is missing or bad.
bool Field(std::string_view text, std::string_view key, std::uint64_t* out) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // The key must start the line and end at the colon: write_bytes does not match
    // cancelled_write_bytes: 0.
    if (!line.starts_with(key) || line.size() <= key.size() ||
        line[key.size()] != ':') {
      continue;
    }
    std::string_view value = line.substr(key.size() + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    auto [p, ec] =
        std::from_chars(value.data(), value.data() + value.size(), *out);
    // Trailing characters make the value bad: 12x stops at the x and gives false, though *out
    // already holds 12.
    return ec == std::errc() && p == value.data() + value.size();
  }
  return false;
}

}  // namespace

bool ParseProcIO(std::string_view text, std::uint64_t* read,
                 std::uint64_t* written, std::uint64_t* logical_written) {
  return Field(text, "read_bytes", read) &&
         Field(text, "write_bytes", written) &&
         Field(text, "wchar", logical_written);
}

int bv_self_diskio(std::uint64_t* read, std::uint64_t* written,
                   std::uint64_t* logical_written) {
  int fd = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buf[1024];
  ssize_t n = ::read(fd, buf, sizeof buf);
  // close may overwrite errno, so the read's error is saved first.
  int err = errno;
  close(fd);
  if (n < 0) return err;
  if (!ParseProcIO(std::string_view(buf, static_cast<std::size_t>(n)), read,
                   written, logical_written)) {
    return EINVAL;
  }
  return 0;
}

Usage SelfUsage() {
  Usage u;
  rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) == 0) {
    u.CPU = Duration(ru.ru_utime) + Duration(ru.ru_stime);
  }
  // Locals take the counters because a failed parse may already have filled some of them; u then
  // keeps its zeros.
  std::uint64_t r = 0, w = 0, lw = 0;
  if (bv_self_diskio(&r, &w, &lw) == 0) {
    u.DiskRead = r;
    u.DiskWritten = w;
    u.LogicalWritten = lw;
    u.DiskOK = true;
  }
  return u;
}

std::uint64_t MaxResidentBytes() {
  rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) != 0 || ru.ru_maxrss < 0) return 0;
  return static_cast<std::uint64_t>(ru.ru_maxrss) * 1024;
}

double LoadAverage() {
  double load[1];
  if (getloadavg(load, 1) != 1 || load[0] < 0) return 0;
  return load[0];
}

int LogicalCPUs() {
  // Large machines exceed the 1,024 CPUs of a cpu_set_t: grow the set.
  for (int cpus = 1024; cpus <= 1 << 16; cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    if (sched_getaffinity(0, size, set) == 0) {
      int count = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      if (count > 0) return count;
      break;
    }
    int err = errno;
    CPU_FREE(set);
    // EINVAL means the set is smaller than the kernel's CPU mask, so the loop doubles it, up to
    // 65,536; another error goes to the sysconf fallback.
    if (err != EINVAL) break;
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace brevane::bridge
