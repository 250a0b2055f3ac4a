/*
 * Writes stamped lines to standard error and manages the file those lines may land in. LogToFile
 * points descriptors 1 and 2 at the log through Redirect; CapLog swaps an oversized log for its
 * tail and then calls Redirect again for whichever of the two still refer to the replaced file.
 */
#include "tick/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "files/fd.h"
#include "files/own_file.h"
#include "files/temp_file.h"

namespace brevane::tick {
namespace {

// Whether descriptor fd is the file described by st.
bool Same(int fd, const struct stat& st) {
  struct stat f {};
  return ::fstat(fd, &f) == 0 && f.st_dev == st.st_dev && f.st_ino == st.st_ino;
}

Status Redirect(const std::string& path, bool out, bool err) {
  auto opened = files::OpenOwnFile(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (!opened) return std::unexpected(opened.error());
  files::Fd fd(*opened);
  // Text still buffered belongs to the old target, so it is flushed before dup2 changes where the
  // descriptors lead.
  std::fflush(stdout);
  std::fflush(stderr);
  if (out && ::dup2(fd.get(), 1) < 0) return FailErrno(errno, "dup2 " + path);
  if (err && ::dup2(fd.get(), 2) < 0) return FailErrno(errno, "dup2 " + path);
  return {};
}

}  // namespace

std::string LogStamp(cli::Time t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::seconds>(t));
  std::tm tm{};
  ::localtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
  return buf;
}

Logger StderrLogger() {
  return [](const std::string& text) {
    const std::string line = LogStamp(cli::RealNow()) + " " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  };
}

Status CapLog(const std::string& store_dir) {
  const std::string path = store_dir + "/" + kLogName;
  struct stat st {};
  auto opened = files::OpenOwnFile(path, &st);
  if (!opened) {
    if (opened.error().sys_errno() == ENOENT) return {};
    return std::unexpected(opened.error());
  }
  files::Fd fd(*opened);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size <= kLogLimit) return {};
  // Size is above 4 MiB here, so the subtraction cannot wrap: a 5 MiB log is read from offset 4
  // MiB.
  std::string tail(kLogKeep, '\0');
  if (Status s =
          files::ReadAt(fd.get(), tail.data(), tail.size(), size - kLogKeep);
      !s) {
    return s;
  }
  auto tmp = files::TempFile::Create(store_dir, ".agent-log-", 0600);
  if (!tmp) return std::unexpected(tmp.error());
  if (Status s = tmp->WriteAll(tail); !s) return s;
  if (Status s = tmp->Sync(); !s) return s;
  if (Status s = tmp->Publish(path, 0600); !s) return s;
  // st was filled before the rename, so it describes the old file; fd still holds that file open,
  // so the new one cannot have its inode number.
  const bool out = Same(1, st), err = Same(2, st);
  if (out || err) return Redirect(path, out, err);
  return {};
}

Status LogToFile(const std::string& store_dir) {
  if (::mkdir(store_dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return FailErrno(errno, "mkdir " + store_dir);
  }
  return Redirect(store_dir + "/" + kLogName, true, true);
}

}  // namespace brevane::tick
