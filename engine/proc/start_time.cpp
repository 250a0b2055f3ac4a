/*
 * Works out a process's start time from two kernel texts. StartTime reads the process's own stat
 * line, has StartTicks pick the tick count out of it, then reads /proc/stat for BootTime and adds
 * the two after converting ticks with the system's clock tick rate. The parsers take text and open
 * no file, so they can be run on made-up input. Each step returns its failure at once, so a time
 * comes back only when every step succeeded.
 */
#include "proc/start_time.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace brevane::proc {
namespace {

// /proc files report a size of 0, so they are read until end of file.
Result<std::string> ReadProcFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailErrno(errno, "open " + path);
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the read error is kept before the descriptor is released.
      int err = errno;
      ::close(fd);
      return FailErrno(err, "read " + path);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

template <class T>
bool ParseNumber(std::string_view text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be the number: from_chars stops at the first character it cannot use, so
  // "12x" would otherwise pass as 12.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

Result<std::uint64_t> StartTicks(std::string_view pid_stat) {
  // "pid (comm) state ppid ...": the command name may hold spaces and
  // parentheses, so the fields are counted after its last ')'.
  auto close = pid_stat.rfind(')');
  if (close == std::string_view::npos) {
    return Fail("proc: stat line without a command name");
  }
  std::string_view rest = pid_stat.substr(close + 1);
  constexpr int kStartField = 22;
  // Counting starts at the name, so the first token after it, the state, becomes field 3 and the
  // start time is the 20th token.
  int field = 2;  // the command name
  while (!rest.empty()) {
    auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    auto end = rest.find_first_of(" \n");
    std::string_view token = rest.substr(0, end);
    if (++field == kStartField) {
      std::uint64_t ticks = 0;
      if (!ParseNumber(token, ticks)) {
        return Fail("proc: bad start time in stat line");
      }
      return ticks;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
    // The line's end stops the count, so a token from a following line is never taken for a field.
    if (!rest.empty() && rest.front() == '\n') break;
  }
  return Fail("proc: stat line too short");
}

Result<std::int64_t> BootTime(std::string_view proc_stat) {
  std::string_view rest = proc_stat;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.starts_with("btime ")) {
      std::int64_t seconds = 0;
      std::string_view value = line.substr(6);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
      if (!ParseNumber(value, seconds) || seconds <= 0) {
        return Fail("proc: bad btime line");
      }
      return seconds;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return Fail("proc: no btime in /proc/stat");
}

Result<Micros> StartTime(int pid) {
  if (pid <= 0) return Fail("proc: bad process id " + std::to_string(pid));
  auto pid_stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  if (!pid_stat) return std::unexpected(pid_stat.error());
  auto ticks = StartTicks(*pid_stat);
  if (!ticks) return std::unexpected(ticks.error());
  auto proc_stat = ReadProcFile("/proc/stat");
  if (!proc_stat) return std::unexpected(proc_stat.error());
  auto boot = BootTime(*proc_stat);
  if (!boot) return std::unexpected(boot.error());
  long per_second = ::sysconf(_SC_CLK_TCK);
  if (per_second <= 0) return Fail("proc: no clock tick rate");
  // Whole seconds and the remainder apart, so large tick counts cannot
  // overflow when scaled to microseconds.
  auto tps = static_cast<std::uint64_t>(per_second);
  // With a boot time of 1700000000, 987654 ticks and 100 ticks a second, 9876 whole seconds and 54
  // ticks give 1700009876 seconds and 540000 microseconds.
  std::int64_t micros =
      *boot * 1'000'000 + static_cast<std::int64_t>(*ticks / tps) * 1'000'000 +
      static_cast<std::int64_t>((*ticks % tps) * 1'000'000 / tps);
  return Micros(std::chrono::microseconds(micros));
}

}  // namespace brevane::proc
