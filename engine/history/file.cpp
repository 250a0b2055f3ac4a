#include "history/file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "files/fd.h"
#include "files/own_file.h"
#include "files/temp_file.h"
#include "store/dirs.h"

namespace brevane::history {
namespace {

constexpr std::size_t kReadChunk = 64 << 10;
// Appenders start over when the file they locked was replaced meanwhile;
// each retry means another append finished, so this bound is never met in
// practice.
constexpr int kMaxReopens = 10000;

using Fd = files::Fd;

// What a pass over the file found: the newest lines, undecoded, since
// an append needs only their count and a reader only the newest runs.
struct Scanned {
  std::deque<std::string> newest;  // at most kMaxLines, oldest first
  std::size_t lines = 0;           // lines seen in all
  bool ends_in_newline = true;     // false: the last line was cut short
  Status status;
};

void TakeLine(std::string_view line, Scanned& out) {
  ++out.lines;
  if (out.newest.size() == kMaxLines) out.newest.pop_front();
  out.newest.emplace_back(line);
}

Scanned ScanFd(int fd, const std::string& file) {
  Scanned out;
  std::string buf;
  std::size_t searched = 0;  // bytes of buf known to hold no newline
  for (;;) {
    const std::size_t old = buf.size();
    buf.resize(old + kReadChunk);
    const ssize_t n = ::read(fd, buf.data() + old, kReadChunk);
    if (n < 0) {
      buf.resize(old);
      if (errno == EINTR) continue;
      out.status = FailErrno(errno, "history: read " + file);
      return out;
    }
    buf.resize(old + static_cast<std::size_t>(n));
    std::size_t begin = 0;
    for (;;) {
      const std::size_t nl = buf.find('\n', std::max(begin, searched));
      if (nl == std::string::npos) break;
      if (nl - begin + 1 > kMaxLineBytes) break;  // reported below
      TakeLine(std::string_view(buf).substr(begin, nl - begin), out);
      begin = nl + 1;
    }
    buf.erase(0, begin);
    searched = buf.size();
    const bool eof = n == 0;
    // A line that cannot fit with its newline (left in buf by the loop
    // above, or already longer than the buffer): stop here. At the end of
    // the file a last line without newline may fill the whole buffer.
    if (buf.size() > kMaxLineBytes || buf.find('\n') != std::string::npos) {
      out.status = Fail("history: read " + file + ": line longer than 1 MiB");
      return out;
    }
    if (eof) {
      if (!buf.empty()) {
        TakeLine(buf, out);
        out.ends_in_newline = false;
      }
      return out;
    }
  }
}

// The newest kMaxRuns runs among the lines, oldest first; lines that do
// not decode are skipped. Decoding starts from the newest line, so a long
// file costs no more than a tidy one.
std::vector<Run> NewestRuns(const std::deque<std::string>& lines) {
  std::vector<Run> runs;
  for (auto it = lines.rbegin(); it != lines.rend() && runs.size() < kMaxRuns;
       ++it) {
    if (auto run = DecodeRun(*it)) runs.push_back(std::move(*run));
  }
  std::reverse(runs.begin(), runs.end());
  return runs;
}

// One write(2) of the whole line, so concurrent readers and appenders see
// all of it or none. A short write (a full disk) is undone.
Status AppendLine(int fd, const std::string& file, std::string_view line,
                  off_t size_before) {
  ssize_t n;
  do {
    n = ::write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(line.size())) return {};
  const int err = n < 0 ? errno : ENOSPC;
  if (n > 0 && ::ftruncate(fd, size_before) != 0) {
    // Keep the first error; the cut line is skipped by readers and the
    // next append tidies the file.
  }
  return FailErrno(err, "history: append " + file);
}

// Rewrites of this root's history that were killed before their rename
// leave their temporary files; every rewrite holds the lock we hold now,
// so any such file is a leftover.
void SweepTemps(const std::string& dir, std::string_view root_key) {
  auto names = store::ReadDirNames(dir);
  if (!names) return;
  const std::string prefix = fmt::format(".{}-", root_key);
  for (const std::string& name : *names) {
    if (name.starts_with(prefix)) (void)store::RemovePath(dir + "/" + name);
  }
}

Status Rewrite(const std::string& dir, std::string_view root_key,
               const std::string& file, const std::vector<Run>& runs) {
  std::string text;
  for (const Run& run : runs) {
    text += EncodeRun(run);
    text += '\n';
  }
  auto temp = files::TempFile::Create(dir, fmt::format(".{}-", root_key), 0600);
  if (!temp) return std::unexpected(temp.error().Wrap("history"));
  if (auto s = temp->WriteAll(text); !s) return s;
  if (auto s = temp->Sync(); !s) return s;
  if (auto s = temp->Publish(file, 0600); !s) {
    return std::unexpected(s.error().Wrap("history"));
  }
  return {};
}

}  // namespace

std::string path(std::string_view store_dir, std::string_view root_key) {
  std::string p(store_dir);
  p += "/history/";
  p += root_key;
  p += ".jsonl";
  return p;
}

Runs Read(std::string_view store_dir, std::string_view root_key) {
  const std::string file = path(store_dir, root_key);
  auto opened = files::OpenOwnFile(file);
  if (!opened) {
    if (opened.error().sys_errno() == ENOENT) return {};
    return Runs{{}, std::unexpected(opened.error().Wrap("history"))};
  }
  Fd fd(*opened);
  Scanned scanned = ScanFd(fd.get(), file);
  return Runs{NewestRuns(scanned.newest), std::move(scanned.status)};
}

Status Append(std::string_view store_dir, std::string_view root_key,
              const Run& run) {
  const std::string dir = std::string(store_dir) + "/history";
  if (auto made = store::MakeDirs(dir); !made) {
    return std::unexpected(made.error().Wrap("history"));
  }
  const std::string file = path(store_dir, root_key);
  const std::string line = EncodeRun(run) + "\n";
  for (int attempt = 0; attempt < kMaxReopens; ++attempt) {
    auto opened = files::OpenOwnFile(file, O_RDWR | O_APPEND | O_CREAT, 0600);
    if (!opened) return std::unexpected(opened.error().Wrap("history"));
    Fd fd(*opened);
    int locked;
    do {
      locked = ::flock(fd.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return FailErrno(errno, "history: lock " + file);
    // Another appender may have renamed a tidied file over the one we
    // opened while we waited: then ours is no longer the history.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd.get(), &held) != 0) {
      return FailErrno(errno, "history: stat " + file);
    }
    if (::stat(file.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      continue;
    }
    SweepTemps(dir, root_key);
    Scanned scanned = ScanFd(fd.get(), file);
    if (!scanned.status) return scanned.status;
    const bool tidy = !scanned.ends_in_newline || scanned.lines >= kMaxLines;
    if (!tidy) return AppendLine(fd.get(), file, line, held.st_size);
    scanned.newest.push_back(line.substr(0, line.size() - 1));
    return Rewrite(dir, root_key, file, NewestRuns(scanned.newest));
  }
  return Fail("history: " + file + " keeps being replaced");
}

}  // namespace brevane::history
