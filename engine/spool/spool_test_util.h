// Helpers of the spool tests: a fresh scratch folder, records in files.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/temp_file.h"
#include "spool/file.h"

namespace brevane::spool::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under TMPDIR (or /tmp), removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = SpillDir() + "/spool-test-XXXXXX";
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : "";
  }
  ~TempDir() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::string& path() const { return path_; }

  // Names in the folder.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      out.push_back(e.path().filename().string());
    }
    return out;
  }

 private:
  std::string path_;
};

// Writes bytes to a new named file in dir and opens it with the flags.
inline File WriteInput(const std::string& dir, const Bytes& bytes,
                       int flags = O_RDONLY) {
  std::string path = dir + "/input";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  if (!files::WriteFd(fd, bytes.data(), bytes.size())) std::abort();
  ::close(fd);
  return File(::open(path.c_str(), flags));
}

// Everything from offset 0 to the end, without moving the position.
inline Bytes ReadAll(int fd) {
  Bytes out;
  std::uint8_t buf[8192];
  for (off_t off = 0;;) {
    ssize_t r = ::pread(fd, buf, sizeof buf, off);
    if (r <= 0) break;
    out.insert(out.end(), buf, buf + r);
    off += r;
  }
  return out;
}

inline int OpenDescriptors() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

}  // namespace brevane::spool::testing
