/*
 * Lists the entries of a folder by walking it through descriptors, and on request hashes the files
 * and makes a copy from the same bytes. ReadTree opens the root, adds its "." entry and starts
 * Walker: Folder goes through the names, One handles each by kind and calls Folder again for a
 * subfolder, and HashFile and Hash read the files. A descriptor for the copy travels down beside
 * the source's, with -1 for no copy. The list is sorted only at the end, an order that the
 * verifier's side-by-side comparison relies on.
 */
#include "codesig/bundle_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "cli/text.h"
#include "files/fd.h"
#include "files/folder_names.h"
#include "sha256/stream.h"

namespace brevane::codesig {
namespace {

constexpr std::size_t kChunk = 1 << 20;

// Matches just the folder and its two files. Anything else inside the folder is listed like any
// other entry, so signing or verifying can refuse it.
bool Skipped(const std::string& path) {
  return path == kSignatureFolder || path == kManifestPath ||
         path == kManifestSigPath;
}

// Entries directly below the root carry no "./": "." and "Contents" give "Contents", while
// "Contents" and "Info.plist" give "Contents/Info.plist".
std::string Join(const std::string& dir, const std::string& name) {
  return dir == "." ? std::string(name) : dir + "/" + name;
}

// A copy never carries the setuid or setgid bit, even for the moment
// before a listing that holds one is refused.
mode_t CopyMode(const struct stat& st) { return st.st_mode & 01777; }

// A write may take fewer bytes than offered, so the loop moves on by what was taken until nothing
// is left. An interrupted call is repeated.
Status WriteAll(int fd, const char* data, std::size_t size,
                const std::string& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailErrno(errno, "write copy of " + cli::Shorten(path));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// One walk's state. The read buffer is shared by all files, which works because they are hashed
// one after another.
class Walker {
 public:
  explicit Walker(const TreeOptions& options) : options_(options) {
    if (options_.hash) buf_ = std::make_unique<char[]>(kChunk);
  }

  // Lists the folder open at fd, whose path is rel, into out; copies go
  // into the folder open at copy_fd (-1: none).
  Status Folder(int fd, int copy_fd, const std::string& rel,
                std::vector<Entry>& out) {
    auto names = files::FolderNames(fd, cli::Shorten(rel));
    if (!names) return std::unexpected(names.error());
    for (const std::string& name : *names) {
      if (auto s = One(fd, copy_fd, name.c_str(), Join(rel, name), out); !s) {
        return s;
      }
    }
    return {};
  }

  // Hashes to the end of the file, writing each piece to copy_fd when it
  // is open; *size becomes the bytes actually read, so a file that grew or
  // shrank after its stat shows as changed.
  Result<std::string> Hash(int fd, int copy_fd, const std::string& name,
                           std::uint64_t* size) {
    if (!buf_) buf_ = std::make_unique<char[]>(kChunk);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    sha256::Stream s;
    std::uint64_t total = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buf_.get(), kChunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        return FailErrno(errno, "read " + cli::Shorten(name));
      }
      if (n == 0) break;
      // The digest and the copy are fed from the same buffer, so the copy holds what was hashed
      // even if the source changes meanwhile.
      s.Update(buf_.get(), static_cast<std::size_t>(n));
      if (copy_fd >= 0) {
        if (auto w = WriteAll(copy_fd, buf_.get(), static_cast<std::size_t>(n),
                              name);
            !w) {
          return std::unexpected(w.error());
        }
      }
      total += static_cast<std::uint64_t>(n);
    }
    if (size != nullptr) *size = total;
    return sha256::Hex(s.Final());
  }

  bool signature_written() const { return signature_written_; }

 private:
  // Lists one name and, when copying, makes it again in copy_dir. The stat looks at a link itself,
  // and the later opens use O_NOFOLLOW, so a name swapped for a link in between fails to open.
  Status One(int dirfd, int copy_dir, const char* name, const std::string& path,
             std::vector<Entry>& out) {
    auto fail = [&path](int err) { return FailErrno(err, cli::Shorten(path)); };
    struct stat st {};
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return fail(errno);
    }
    Entry e;
    e.path = path;
    // The special bits are kept here, unlike in a copy, so that signing and verifying can see and
    // refuse them.
    e.mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
      e.kind = Entry::Kind::Folder;
      files::Fd sub(::openat(dirfd, name,
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.get() < 0) return fail(errno);
      files::Fd copy;
      if (copy_dir >= 0) {
        // Created as 0700 so that the walk can write into it even where the source is read-only,
        // such as 0555.
        if (::mkdirat(copy_dir, name, 0700) != 0) return fail(errno);
        copy = files::Fd(::openat(
            copy_dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (copy.get() < 0) return fail(errno);
      }
      // The signature folder stays off the list but is still walked below, which is how stray
      // entries in it are found.
      if (!Skipped(path)) out.push_back(std::move(e));
      if (auto s = Folder(sub.get(), copy.get(), path, out); !s) return s;
      // The walk passed over the two signature files, so their names are still free for the
      // exclusive creates in WriteSignature.
      if (copy.get() >= 0 && path == kSignatureFolder) {
        if (auto s = WriteSignature(copy.get()); !s) return s;
      }
      // Its own mode last, once nothing more is written into it.
      if (copy.get() >= 0 && ::fchmod(copy.get(), CopyMode(st)) != 0) {
        return fail(errno);
      }
      return {};
    }
    if (Skipped(path)) return {};
    if (S_ISLNK(st.st_mode)) {
      e.kind = Entry::Kind::Link;
      // A link's own permission bits differ between systems and carry no meaning here, so they are
      // cleared.
      e.mode = 0;
      // One byte more than the stat promised makes a longer target noticeable, as readlinkat cuts
      // off silently. With a size of 5 the buffer holds 6, and a result of 6 means that the link
      // has changed.
      std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
      const ssize_t n = ::readlinkat(dirfd, name, target.data(), target.size());
      if (n < 0) return fail(errno);
      if (static_cast<std::size_t>(n) >= target.size()) {
        return Fail(cli::Shorten(path) + ": link changed while read");
      }
      target.resize(static_cast<std::size_t>(n));
      if (copy_dir >= 0 && ::symlinkat(target.c_str(), copy_dir, name) != 0) {
        return fail(errno);
      }
      e.target = std::move(target);
    } else if (S_ISREG(st.st_mode)) {
      e.kind = Entry::Kind::File;
      // The size from the stat stands only when nothing is hashed; HashFile replaces it with the
      // number of bytes read.
      e.size = static_cast<std::uint64_t>(st.st_size);
      if (options_.single_links && st.st_nlink > 1) {
        return Fail(cli::Shorten(path) + ": a file with more than one link");
      }
      if (options_.hash) {
        if (auto s = HashFile(dirfd, copy_dir, name, st, e); !s) return s;
      }
    } else {
      return Fail(cli::Shorten(path) + ": not a file, folder or link");
    }
    out.push_back(std::move(e));
    return {};
  }

  // Opens the file again by name and compares device and inode with the earlier stat, so that the
  // file being hashed is the one whose mode was listed. The link count is checked again too, as a
  // link may have been added since.
  Status HashFile(int dirfd, int copy_dir, const char* name,
                  const struct stat& st, Entry& e) {
    // O_NONBLOCK keeps the open from waiting for a writer if a FIFO has taken the file's place;
    // the comparison below then refuses it.
    files::Fd f(
        ::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (f.get() < 0) return FailErrno(errno, cli::Shorten(e.path));
    struct stat now {};
    if (::fstat(f.get(), &now) != 0 || now.st_ino != st.st_ino ||
        now.st_dev != st.st_dev ||
        (options_.single_links && now.st_nlink > 1)) {
      return Fail(cli::Shorten(e.path) + ": changed while read");
    }
    files::Fd copy;
    if (copy_dir >= 0) {
      // O_EXCL refuses a name that already exists in the copy. The file stays private at 0600
      // until its contents are complete, and then gets its mode through fchmod, which the umask
      // does not affect.
      copy = files::Fd(
          ::openat(copy_dir, name,
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (copy.get() < 0) return FailErrno(errno, cli::Shorten(e.path));
    }
    auto digest = Hash(f.get(), copy.get(), e.path, &e.size);
    if (!digest) return std::unexpected(digest.error());
    e.sha256 = std::move(*digest);
    if (copy.get() >= 0 && ::fchmod(copy.get(), CopyMode(st)) != 0) {
      return FailErrno(errno, cli::Shorten(e.path));
    }
    if (options_.after_file) options_.after_file(e.path);
    return {};
  }

  // Writes the bytes handed in through the options, not those now on disk in the source.
  Status WriteSignature(int folder) {
    const std::pair<const char*, std::string_view> files[] = {
        {kManifestPath, options_.manifest},
        {kManifestSigPath, options_.manifest_sig}};
    for (const auto& [path, bytes] : files) {
      // Takes the part after the last slash, "manifest" for "Contents/Signature/manifest", as the
      // file is created relative to the folder. The path must contain a slash.
      const char* name = std::strrchr(path, '/') + 1;
      files::Fd fd(
          ::openat(folder, name,
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
      if (fd.get() < 0) return FailErrno(errno, std::string("copy of ") + path);
      if (auto s = WriteAll(fd.get(), bytes.data(), bytes.size(), path); !s) {
        return s;
      }
      // The umask may have narrowed the mode given at creation, so it is set again.
      if (::fchmod(fd.get(), 0644) != 0) {
        return FailErrno(errno, std::string("copy of ") + path);
      }
    }
    signature_written_ = true;
    return {};
  }

  // Only a reference: the options must outlive the walker, and so must the manifest bytes that
  // they view.
  const TreeOptions& options_;
  std::unique_ptr<char[]> buf_;
  // Set once both files are written. ReadTree checks it to notice a source without a signature
  // folder.
  bool signature_written_ = false;
};

}  // namespace

Result<std::vector<Entry>> ReadTree(const std::string& root,
                                    const TreeOptions& options) {
  files::Fd fd(
      ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return FailErrno(errno, cli::Shorten(root));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return FailErrno(errno, cli::Shorten(root));
  std::vector<Entry> out;
  out.push_back(Entry{.kind = Entry::Kind::Folder,
                      .path = ".",
                      .mode = static_cast<std::uint32_t>(st.st_mode & 07777)});
  Walker walker(options);
  // Copying happens while hashing, so without hash a copy descriptor is ignored.
  const int copy = options.hash ? options.copy_into : -1;
  if (auto s = walker.Folder(fd.get(), copy, ".", out); !s) {
    return std::unexpected(s.error());
  }
  if (copy >= 0) {
    if (!walker.signature_written()) {
      return Fail(std::string(kSignatureFolder) + ": changed while read");
    }
    // The root's mode is set last, since a read-only one could stop entries from being created.
    if (::fchmod(copy, CopyMode(st)) != 0) {
      return FailErrno(errno, "copy of " + cli::Shorten(root));
    }
  }
  // Walking order is not path order. A folder "a" is followed by "a/b" in the walk, yet "a.txt"
  // sorts before "a/b" because '.' is less than '/'.
  std::sort(out.begin(), out.end(),
            [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return out;
}

Result<std::vector<Entry>> ReadTree(const std::string& root, bool hash) {
  return ReadTree(root, TreeOptions{.hash = hash});
}

// Reads from the descriptor's current offset, so a caller that has already read from it gets the
// digest of the rest. The descriptor stays open.
Result<std::string> HashFd(int fd, const std::string& name) {
  const TreeOptions options{.hash = true};
  Walker walker(options);
  return walker.Hash(fd, -1, name, nullptr);
}

}  // namespace brevane::codesig
