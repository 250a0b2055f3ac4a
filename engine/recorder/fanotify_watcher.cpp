// fanotify with one file-system mark per device: the kernel reports every
// change of the volume with the changed folder's file handle and the
// entry's name, so nothing is left uncovered and new folders need no
// watch. Handles are coalesced as they arrive and turned into paths once
// per batch (open_by_handle_at, then the descriptor's path), so a folder
// changed ten thousand times costs one lookup. A folder that moved since
// is recorded where it is now, which is where a rescan looks; one that is
// gone was also removed from a folder whose event says so. A handle that
// can't be resolved for another reason loses its change: that is a drop.
#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "recorder/watcher.h"

namespace brevane::recorder {
namespace {

constexpr std::uint64_t kMask = FAN_CREATE | FAN_DELETE | FAN_MOVED_FROM |
                                FAN_MOVED_TO | FAN_MODIFY | FAN_ATTRIB |
                                FAN_DELETE_SELF | FAN_MOVE_SELF | FAN_ONDIR;

std::string FsidKey(const __kernel_fsid_t& fsid) {
  return std::string(reinterpret_cast<const char*>(&fsid), sizeof fsid);
}

class FanotifyWatcher final : public Watcher {
 public:
  FanotifyWatcher(int fd, std::string skip) : fd_(fd), skip_(std::move(skip)) {}
  ~FanotifyWatcher() override {
    for (auto& [dev, d] : devs_) ::close(d.mount_fd);
    ::close(fd_);
  }

  const char* Name() const override { return "fanotify"; }
  int fd() const override { return fd_; }

  Result<std::vector<std::string>> Watch(std::uint64_t dev,
                                         const std::vector<std::string>& roots,
                                         Batch& batch) override {
    (void)batch;
    if (roots.empty()) return std::vector<std::string>{};
    auto found = devs_.find(dev);
    if (found == devs_.end()) {
      const std::string& any = roots.front();
      if (::fanotify_mark(fd_, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, kMask,
                          AT_FDCWD, any.c_str()) != 0) {
        return FailErrno(errno, "fanotify_mark " + any);
      }
      Device d;
      d.mount_fd = ::open(any.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (d.mount_fd < 0) return FailErrno(errno, "open " + any);
      auto key = fsidOf(any);
      if (!key) {
        ::close(d.mount_fd);
        return std::unexpected(key.error());
      }
      d.fsid = *key;
      found = devs_.emplace(dev, std::move(d)).first;
      byFsid_[found->second.fsid] = dev;
    }
    Device& d = found->second;
    d.roots.clear();
    d.inodes.clear();
    for (const std::string& r : roots) {
      if (auto h = handleOf(r)) d.roots[*h] = r;
      struct stat st {};
      if (::lstat(r.c_str(), &st) == 0) d.inodes.insert(st.st_ino);
    }
    return std::vector<std::string>{};
  }

  void Unwatch(std::uint64_t dev) override {
    auto it = devs_.find(dev);
    if (it == devs_.end()) return;
    for (const auto& [handle, root] : it->second.roots) {
      (void)::fanotify_mark(fd_, FAN_MARK_REMOVE | FAN_MARK_FILESYSTEM, kMask,
                            AT_FDCWD, root.c_str());
      break;
    }
    ::close(it->second.mount_fd);
    byFsid_.erase(it->second.fsid);
    devs_.erase(it);
    for (auto p = pending_.begin(); p != pending_.end();) {
      p = p->first.first == dev ? pending_.erase(p) : std::next(p);
    }
  }

  Status Read(Batch& batch) override {
    alignas(fanotify_event_metadata) char buf[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      if (n < 0) return FailErrno(errno, "read fanotify");
      if (n == 0) break;
      // Events are only 4-byte aligned in the buffer (names pad to 4), so
      // each header is copied out before it is read.
      for (std::size_t off = 0;
           off + FAN_EVENT_METADATA_LEN <= static_cast<std::size_t>(n);) {
        fanotify_event_metadata meta;
        std::memcpy(&meta, buf + off, sizeof meta);
        if (meta.event_len < FAN_EVENT_METADATA_LEN ||
            off + meta.event_len > static_cast<std::size_t>(n)) {
          break;
        }
        const char* raw = buf + off;
        off += meta.event_len;
        if (meta.mask & FAN_Q_OVERFLOW) {
          for (const auto& [dev, d] : devs_) batch.Drop(dev);
          continue;
        }
        if (meta.fd >= 0) ::close(meta.fd);
        handle(meta, raw);
      }
    }
    return {};
  }

  void Resolve(Batch& batch) override {
    if (overflow_) {
      for (const auto& [dev, d] : devs_) batch.Drop(dev);
      overflow_ = false;
    }
    for (const auto& [key, p] : pending_) {
      const auto& [dev, handle] = key;
      auto d = devs_.find(dev);
      if (d == devs_.end()) continue;
      if (p.self_moved) {
        auto r = d->second.roots.find(handle);
        if (r != d->second.roots.end()) {
          batch.Add(dev, r->second, bridge::kEventRootChanged);
        }
      }
      if (!p.entries) continue;
      auto path = resolve(d->second.mount_fd, handle, d->second.inodes);
      if (!path) {
        // Gone, or too long to name and outside every root.
        if (errno == ESTALE || errno == ENOENT || errno == EXDEV) continue;
        batch.Drop(dev);
        continue;
      }
      if (!skip_.empty() && AtOrUnder(skip_, *path)) continue;
      for (const auto& [h, root] : d->second.roots) {
        if (AtOrUnder(root, *path)) {
          batch.Add(dev, *path, 0);
          break;
        }
      }
    }
    pending_.clear();
  }

  std::string Describe() const override {
    return std::to_string(devs_.size()) + " file-system marks";
  }

 private:
  struct Device {
    int mount_fd = -1;
    std::string fsid;
    std::map<std::string, std::string> roots;  // handle → root path
    std::set<ino_t> inodes;                    // of the roots
  };

  static Result<std::string> fsidOf(const std::string& path) {
    // The fsid the kernel reports is the file system's statfs f_fsid.
    struct ::statfs st {};
    if (::statfs(path.c_str(), &st) != 0) {
      return FailErrno(errno, "statfs " + path);
    }
    return std::string(reinterpret_cast<const char*>(&st.f_fsid),
                       sizeof st.f_fsid);
  }

  // A folder's handle as bytes (type and handle), as events carry it.
  static std::optional<std::string> handleOf(const std::string& path) {
    char buf[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* fh = reinterpret_cast<file_handle*>(buf);
    fh->handle_bytes = MAX_HANDLE_SZ;
    int mount_id = 0;
    if (::name_to_handle_at(AT_FDCWD, path.c_str(), fh, &mount_id, 0) != 0) {
      return std::nullopt;
    }
    return key(*fh);
  }

  static std::string key(const file_handle& fh) {
    std::string out(reinterpret_cast<const char*>(&fh.handle_type),
                    sizeof fh.handle_type);
    out.append(reinterpret_cast<const char*>(fh.f_handle), fh.handle_bytes);
    return out;
  }

  // Whether the folder open at fd is one of the roots (by inode) or lies
  // under one, walking up through "..".
  static bool underAny(int fd, const std::set<ino_t>& roots) {
    int at = ::dup(fd);
    struct stat prev {};
    for (int depth = 0; at >= 0 && depth < 100000; ++depth) {
      struct stat st {};
      if (::fstat(at, &st) != 0) break;
      if (roots.contains(st.st_ino)) {
        ::close(at);
        return true;
      }
      if (depth > 0 && st.st_ino == prev.st_ino) break;  // the top
      prev = st;
      const int up = ::openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
      ::close(at);
      at = up;
    }
    if (at >= 0) ::close(at);
    return false;
  }

  static std::optional<std::string> resolve(
      int mount_fd, const std::string& k, const std::set<ino_t>& root_inodes) {
    char buf[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* fh = reinterpret_cast<file_handle*>(buf);
    const std::size_t type_size = sizeof fh->handle_type;
    if (k.size() < type_size || k.size() - type_size > MAX_HANDLE_SZ) {
      errno = EINVAL;
      return std::nullopt;
    }
    std::memcpy(&fh->handle_type, k.data(), type_size);
    fh->handle_bytes = static_cast<unsigned>(k.size() - type_size);
    std::memcpy(fh->f_handle, k.data() + type_size, fh->handle_bytes);
    const int fd = ::open_by_handle_at(mount_fd, fh, O_PATH | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string out(4096, '\0');
    const ssize_t n = ::readlink(link, out.data(), out.size());
    int err = errno;
    if (n <= 0 || static_cast<std::size_t>(n) >= out.size()) {
      // Too long to name: it matters only when it lies under a root.
      err = n < 0 ? err : ENAMETOOLONG;
      if (err == ENAMETOOLONG && !underAny(fd, root_inodes)) err = EXDEV;
      ::close(fd);
      errno = err;
      return std::nullopt;
    }
    ::close(fd);
    out.resize(static_cast<std::size_t>(n));
    if (out.empty() || out[0] != '/' || out.ends_with(" (deleted)")) {
      errno = ESTALE;
      return std::nullopt;
    }
    return out;
  }

  void handle(const fanotify_event_metadata& meta, const char* raw) {
    const char* at = raw + meta.metadata_len;
    const char* end = raw + meta.event_len;
    while (at + sizeof(fanotify_event_info_header) <= end) {
      const auto* hdr = reinterpret_cast<const fanotify_event_info_header*>(at);
      if (hdr->len == 0 || at + hdr->len > end) break;
      if (hdr->info_type == FAN_EVENT_INFO_TYPE_DFID_NAME ||
          hdr->info_type == FAN_EVENT_INFO_TYPE_DFID ||
          hdr->info_type == FAN_EVENT_INFO_TYPE_FID) {
        const auto* info = reinterpret_cast<const fanotify_event_info_fid*>(at);
        const auto* fh = reinterpret_cast<const file_handle*>(info->handle);
        auto dev = byFsid_.find(FsidKey(info->fsid));
        if (dev == byFsid_.end()) return;
        // The name after the handle: "." (or none) when the event is on
        // the folder itself rather than on one of its entries.
        bool self = true;
        if (hdr->info_type == FAN_EVENT_INFO_TYPE_DFID_NAME) {
          const char* name =
              reinterpret_cast<const char*>(fh->f_handle) + fh->handle_bytes;
          self = name < end && std::strcmp(name, ".") == 0;
        }
        if (pending_.size() >= Batch::kMaxFolders) {
          overflow_ = true;  // memory stays bounded; the device drops
          return;
        }
        Pending& p = pending_[{dev->second, key(*fh)}];
        if (self && (meta.mask & (FAN_DELETE_SELF | FAN_MOVE_SELF))) {
          p.self_moved = true;  // its parent's event covers the listing
        } else {
          p.entries = true;
        }
        return;
      }
      at += hdr->len;
    }
  }

  int fd_;
  std::string skip_;
  std::map<std::uint64_t, Device> devs_;
  std::unordered_map<std::string, std::uint64_t> byFsid_;
  struct Pending {
    bool entries = false;     // the folder's entries (or itself) changed
    bool self_moved = false;  // the folder was moved or deleted
  };
  std::map<std::pair<std::uint64_t, std::string>, Pending> pending_;
  bool overflow_ = false;
};

}  // namespace

namespace {

// Since Linux 5.13 fanotify_init succeeds without privilege, but such a
// group may only mark single files and folders, and turning the folder
// handles of its events into paths needs CAP_DAC_READ_SEARCH. Both are
// tried once on the journal's own folder, so that a recorder without them
// is told now rather than at every mark.
Status CanRecord(int fd, const std::string& dir) {
  if (::fanotify_mark(fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, FAN_CREATE,
                      AT_FDCWD, dir.c_str()) != 0) {
    return FailErrno(errno, "fanotify_mark " + dir);
  }
  (void)::fanotify_mark(fd, FAN_MARK_REMOVE | FAN_MARK_FILESYSTEM, FAN_CREATE,
                        AT_FDCWD, dir.c_str());
  char buf[sizeof(file_handle) + MAX_HANDLE_SZ];
  auto* fh = reinterpret_cast<file_handle*>(buf);
  fh->handle_bytes = MAX_HANDLE_SZ;
  int mount_id = 0;
  if (::name_to_handle_at(AT_FDCWD, dir.c_str(), fh, &mount_id, 0) != 0) {
    return FailErrno(errno, "name_to_handle_at " + dir);
  }
  const int at = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return FailErrno(errno, "open " + dir);
  const int opened = ::open_by_handle_at(at, fh, O_PATH | O_CLOEXEC);
  const int err = errno;
  ::close(at);
  if (opened < 0) return FailErrno(err, "open_by_handle_at " + dir);
  ::close(opened);
  return {};
}

}  // namespace

Result<std::unique_ptr<Watcher>> NewFanotifyWatcher(std::string skip) {
  // A file-system mark sees every change of the whole file system: with the
  // kernel's default queue of 16,384 events, one build or unpacking beside
  // a busy recorder overflows it and every root of the device then rescans
  // in full. The unlimited queue needs CAP_SYS_ADMIN, as file-system marks
  // do; without it the default queue is kept.
  constexpr unsigned kFlags =
      FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_CLOEXEC | FAN_NONBLOCK;
  int fd = ::fanotify_init(kFlags | FAN_UNLIMITED_QUEUE, O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == EPERM) {
    fd = ::fanotify_init(kFlags, O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return FailErrno(errno, "fanotify_init");
  if (Status ok = CanRecord(fd, skip.empty() ? "/" : skip); !ok) {
    ::close(fd);
    return std::unexpected(ok.error());
  }
  return std::unique_ptr<Watcher>(new FanotifyWatcher(fd, std::move(skip)));
}

}  // namespace brevane::recorder
