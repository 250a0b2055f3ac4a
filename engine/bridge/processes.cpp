/*
 * Lists processes with their working directories from /proc and tells which descend from this one.
 * ProcessesWithPrefix gets the ids from bv_list_pids, reads each directory and keeps those that
 * pass WorksUnder; a process that cannot be read is left out instead of failing the list.
 * OwnProcess climbs the parent ids that ParentPID takes from the stat text, and LeaveOutOwn uses
 * it as a filter that callers apply themselves.
 */
#include "bridge/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

namespace brevane::bridge {
namespace {

// Room for the longest path the kernel hands out.
constexpr std::size_t kPathBuffer = 4096;

Result<std::vector<Process>> ProcessesWithPrefix(std::string_view prefix) {
  std::vector<std::int32_t> pids(4096);
  int n = 0;
  for (;;) {
    n = bv_list_pids(pids.data(), static_cast<int>(pids.size()));
    if (n < 0) return FailErrno(-n, "list processes");
    // bv_list_pids returns the full count even when the array is too small, so only a count below
    // the size proves that nothing was cut. Otherwise the array doubles, from 4096 to 8192, and
    // the listing starts over.
    if (static_cast<std::size_t>(n) < pids.size()) break;
    pids.resize(pids.size() * 2);
  }
  std::vector<Process> out;
  std::string buf(kPathBuffer, '\0');
  for (int i = 0; i < n; ++i) {
    int pid = pids[i];
    if (pid <= 0) continue;
    // Happens when the process has ended or its directory may not be read by this user.
    if (bv_pid_cwd(pid, buf.data(), buf.size()) != 0) continue;
    std::string cwd(buf.c_str());
    if (!WorksUnder(cwd, prefix)) continue;
    std::string name;
    // The buffer is reused here, which works because cwd already holds its own copy.
    if (bv_pid_name(pid, buf.data(), buf.size()) == 0) name = buf.c_str();
    out.push_back(Process{pid, std::move(name), std::move(cwd)});
  }
  return out;
}

}  // namespace

int bv_list_pids(std::int32_t* pids, int n) {
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return -errno;
  int count = 0;
  // readdir returns null both at the end and on an error; only errno, cleared here, tells them
  // apart.
  errno = 0;
  while (dirent* d = readdir(dir)) {
    std::int32_t pid = 0;
    const char* end = d->d_name + std::strlen(d->d_name);
    auto [p, ec] = std::from_chars(d->d_name, end, pid);
    // The whole name must be a number, which drops entries such as "self".
    if (ec != std::errc() || p != end) continue;
    if (count < n) pids[count] = pid;
    ++count;
  }
  int err = errno;
  closedir(dir);
  if (err != 0) return -err;
  return count;
}

int bv_pid_cwd(int pid, char* buf, std::size_t size) {
  if (size == 0) return EINVAL;
  std::string link = "/proc/" + std::to_string(pid) + "/cwd";
  // readlink adds no zero byte, so one byte is kept free for it. A longer target is cut without an
  // error.
  ssize_t n = readlink(link.c_str(), buf, size - 1);
  if (n < 0) return errno != 0 ? errno : 1;
  buf[n] = 0;
  return 0;
}

int bv_pid_name(int pid, char* buf, std::size_t size) {
  if (size == 0) return EINVAL;
  std::string path = "/proc/" + std::to_string(pid) + "/comm";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno != 0 ? errno : 3;
  ssize_t n = read(fd, buf, size - 1);
  int err = errno;
  close(fd);
  if (n < 0) return err != 0 ? err : 3;
  // The kernel ends the name with a newline. The test for n > 0 keeps an empty read from looking
  // before the buffer.
  if (n > 0 && buf[n - 1] == '\n') --n;
  buf[n] = 0;
  return 0;
}

bool WorksUnder(std::string_view cwd, std::string_view prefix) {
  if (prefix.empty()) return true;
  if (!cwd.starts_with(prefix)) return false;
  // With the prefix "/home/a", "/home/a/x" matches but "/home/ab" does not, as its next byte is
  // "b". Comparing the sizes first keeps the index within cwd.
  return cwd.size() == prefix.size() || cwd[prefix.size()] == '/';
}

int ParentPID(std::string_view stat) {
  // "pid (comm) state ppid ...": the command name may hold spaces and
  // parentheses, so the fields start after its last ')'.
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return -1;
  std::string_view rest = stat.substr(close + 1);
  // For "7 (a) b) S 42 1" the rest is " S 42 1". Removing the space, the state letter and the
  // second space leaves "42 1", which gives 42.
  if (rest.size() < 4 || rest[0] != ' ' || rest[2] != ' ') return -1;
  rest.remove_prefix(3);
  int ppid = -1;
  auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), ppid);
  if (ec != std::errc() || (p != rest.data() + rest.size() && *p != ' ')) {
    return -1;
  }
  return ppid;
}

bool OwnProcess(int pid) {
  const int self = ::getpid();
  char buf[512];
  // Parent chains end at pid 1 (or 0) long before this bound; it only
  // guards against a table that changes under us.
  for (int step = 0; step < 4096 && pid > 0; ++step) {
    // Comes before the test for pid 1, since this process may itself be pid 1, as in a container.
    if (pid == self) return true;
    if (pid == 1) return false;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // One read is enough, because the parent id is the fourth field and stands near the start.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0) return false;
    // An unreadable parent gives -1, which ends the loop and counts as not ours.
    pid = ParentPID(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  return false;
}

void LeaveOutOwn(std::vector<Process>& list) {
  // Climbs the parent chain anew for each process, reading one stat file per step; the order of
  // those kept does not change.
  std::erase_if(list, [](const Process& p) { return OwnProcess(p.PID); });
}

Result<std::vector<Process>> Processes() { return ProcessesWithPrefix(""); }

Result<std::vector<Process>> ProcessesUnder(std::string_view folder) {
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  return ProcessesWithPrefix(folder);
}

}  // namespace brevane::bridge
