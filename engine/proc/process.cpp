/*
 * Reads process facts from the text files under /proc. Get needs the command name and start time
 * and fails without them, while arguments and user id are optional and keep their defaults. Named
 * filters the numeric entries by owner and then by name, and calls Get just for the matches. A
 * process may end between any two reads, so a vanished file is treated as a normal outcome.
 */
#include "proc/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace brevane::proc {
namespace {

// A whole /proc file; -errno when it cannot be read.
int ReadAll(const std::string& path, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  out->clear();
  char buf[4096];
  for (;;) {
    // Files in /proc generally report a size of zero, so the text is read in chunks until end of
    // file.
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved first, because close may overwrite it.
      int err = errno;
      close(fd);
      return -err;
    }
    if (n == 0) break;
    out->append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return 0;
}

// A vanished process shows as ENOENT when its directory is gone, or as ESRCH when it ends after
// the file was opened.
bool Gone(int err) { return err == ENOENT || err == ESRCH; }

}  // namespace

long long RealUID(std::string_view status) {
  constexpr std::string_view kUid = "\nUid:";
  // Matching the line feed as well keeps the key at the start of a line. In
  // "Name:\tsh\nUid:\t1000\t1001" the parse starts after the colon and tabs and stops at the next
  // tab, giving 1000, the real id.
  std::size_t at = status.starts_with(kUid.substr(1)) ? 0 : status.find(kUid);
  if (at == std::string_view::npos) return -1;
  at = status.find(':', at) + 1;
  while (at < status.size() && (status[at] == ' ' || status[at] == '\t')) ++at;
  long long uid = -1;
  auto [end, ec] =
      std::from_chars(status.data() + at, status.data() + status.size(), uid);
  if (ec != std::errc() || uid < 0) return -1;
  return uid;
}

const Error& ErrNoSuchProcess() {
  static const Error error = Error::Sentinel("no such process");
  return error;
}

std::vector<std::string> ParseArgs(std::string_view cmdline) {
  std::vector<std::string> args;
  std::size_t pos = 0;
  while (pos < cmdline.size()) {
    std::size_t end = cmdline.find('\0', pos);
    if (end == std::string_view::npos) end = cmdline.size();
    args.emplace_back(cmdline.substr(pos, end - pos));
    // Steps over the zero byte, so "ls\0\0-l\0" gives "ls", an empty argument and "-l", with no
    // extra entry at the end.
    pos = end + 1;
  }
  return args;
}

Result<Info> Get(int pid) {
  if (pid <= 0) return Fail(ErrNoSuchProcess());
  std::string dir = "/proc/" + std::to_string(pid);
  Info info;
  info.PID = pid;
  int err = ReadAll(dir + "/comm", &info.Name);
  if (err != 0) {
    if (Gone(-err)) return Fail(ErrNoSuchProcess());
    return FailErrno(-err, "read " + dir + "/comm");
  }
  if (!info.Name.empty() && info.Name.back() == '\n') info.Name.pop_back();
  auto start = StartTime(pid);
  if (!start) {
    if (Gone(start.error().sys_errno())) return Fail(ErrNoSuchProcess());
    return std::unexpected(start.error());
  }
  info.Start = *start;
  std::string cmdline;
  if (ReadAll(dir + "/cmdline", &cmdline) == 0) info.Args = ParseArgs(cmdline);
  std::string status;
  if (ReadAll(dir + "/status", &status) == 0) info.UID = RealUID(status);
  return info;
}

std::vector<Info> Named(std::string_view name) {
  std::vector<Info> out;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return out;
  uid_t uid = getuid();
  std::vector<int> pids;
  while (dirent* d = readdir(proc)) {
    int pid = 0;
    const char* end = d->d_name + std::strlen(d->d_name);
    auto [p, ec] = std::from_chars(d->d_name, end, pid);
    // Requires the whole name to be a positive number, which drops entries such as "self" or
    // "12x".
    if (ec != std::errc() || p != end || pid <= 0) continue;
    struct stat st;
    // /proc/<pid> belongs to the process's effective user.
    if (fstatat(dirfd(proc), d->d_name, &st, 0) != 0 || st.st_uid != uid) {
      continue;
    }
    pids.push_back(pid);
  }
  closedir(proc);
  std::string comm;
  for (int pid : pids) {
    if (ReadAll("/proc/" + std::to_string(pid) + "/comm", &comm) != 0) continue;
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm != name) continue;
    auto info = Get(pid);
    // A process that ended since its name was read makes Get fail and is left out.
    if (info) out.push_back(std::move(*info));
  }
  return out;
}

}  // namespace brevane::proc
