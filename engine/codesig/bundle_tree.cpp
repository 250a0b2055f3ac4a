#include "codesig/bundle_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "files/fd.h"
#include "files/folder_names.h"
#include "sha256/stream.h"

namespace brevane::codesig {
namespace {

constexpr std::size_t kChunk = 1 << 20;

bool Skipped(const std::string& path) {
  return path == kSignatureFolder || path == kManifestPath ||
         path == kManifestSigPath;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "." ? std::string(name) : dir + "/" + name;
}

class Walker {
 public:
  explicit Walker(bool hash) : hash_(hash) {
    if (hash_) buf_ = std::make_unique<char[]>(kChunk);
  }

  // Lists the folder open at fd, whose path is rel, into out.
  Status Folder(int fd, const std::string& rel, std::vector<Entry>& out) {
    auto names = files::FolderNames(fd, rel);
    if (!names) return std::unexpected(names.error());
    for (const std::string& name : *names) {
      if (auto s = One(fd, name.c_str(), Join(rel, name), out); !s) return s;
    }
    return {};
  }

  // Hashes to the end of the file; *size becomes the bytes actually read,
  // so a file that grew or shrank after its stat shows as changed.
  Result<std::string> Hash(int fd, const std::string& name,
                           std::uint64_t* size) {
    if (!buf_) buf_ = std::make_unique<char[]>(kChunk);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    sha256::Stream s;
    std::uint64_t total = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buf_.get(), kChunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        return FailErrno(errno, "read " + name);
      }
      if (n == 0) break;
      s.Update(buf_.get(), static_cast<std::size_t>(n));
      total += static_cast<std::uint64_t>(n);
    }
    if (size != nullptr) *size = total;
    return sha256::Hex(s.Final());
  }

 private:
  Status One(int dirfd, const char* name, const std::string& path,
             std::vector<Entry>& out) {
    struct stat st {};
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return FailErrno(errno, path);
    }
    Entry e;
    e.path = path;
    e.mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
      e.kind = Entry::Kind::Folder;
      files::Fd sub(::openat(dirfd, name,
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.get() < 0) return FailErrno(errno, path);
      if (!Skipped(path)) out.push_back(std::move(e));
      return Folder(sub.get(), path, out);
    }
    if (Skipped(path)) return {};
    if (S_ISLNK(st.st_mode)) {
      e.kind = Entry::Kind::Link;
      e.mode = 0;
      std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
      const ssize_t n = ::readlinkat(dirfd, name, target.data(), target.size());
      if (n < 0) return FailErrno(errno, path);
      if (static_cast<std::size_t>(n) >= target.size()) {
        return Fail(path + ": link changed while read");
      }
      target.resize(static_cast<std::size_t>(n));
      e.target = std::move(target);
    } else if (S_ISREG(st.st_mode)) {
      e.kind = Entry::Kind::File;
      e.size = static_cast<std::uint64_t>(st.st_size);
      if (hash_) {
        files::Fd f(::openat(dirfd, name,
                             O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (f.get() < 0) return FailErrno(errno, path);
        struct stat now {};
        if (::fstat(f.get(), &now) != 0 || now.st_ino != st.st_ino ||
            now.st_dev != st.st_dev) {
          return Fail(path + ": changed while read");
        }
        auto digest = Hash(f.get(), path, &e.size);
        if (!digest) return std::unexpected(digest.error());
        e.sha256 = std::move(*digest);
      }
    } else {
      return Fail(path + ": not a file, folder or link");
    }
    out.push_back(std::move(e));
    return {};
  }

  bool hash_;
  std::unique_ptr<char[]> buf_;
};

}  // namespace

Result<std::vector<Entry>> ReadTree(const std::string& root, bool hash) {
  files::Fd fd(
      ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return FailErrno(errno, root);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return FailErrno(errno, root);
  std::vector<Entry> out;
  out.push_back(Entry{.kind = Entry::Kind::Folder,
                      .path = ".",
                      .mode = static_cast<std::uint32_t>(st.st_mode & 07777)});
  Walker walker(hash);
  if (auto s = walker.Folder(fd.get(), ".", out); !s) {
    return std::unexpected(s.error());
  }
  std::sort(out.begin(), out.end(),
            [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return out;
}

Result<std::string> HashFd(int fd, const std::string& name) {
  Walker walker(true);
  return walker.Hash(fd, name, nullptr);
}

}  // namespace brevane::codesig
