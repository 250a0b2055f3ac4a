// One inotify watch per folder of the indexed roots.
//
// A folder created (or moved in from outside) gets its watch only after the
// event of its creation is read, so what was put in it before is reported
// by nobody: it is recorded with MustScanSubDirs, and its subfolders are
// watched as the walk meets them. A folder that can't be watched (the
// watch limit, a folder we may not read) is kept in the device's list of
// unwatched folders: every replay rescans those subtrees, whatever the
// journal says, until a later attempt watches them (and records them with
// MustScanSubDirs once more).
//
// Watches form a tree (watch → parent watch and name) so that a folder
// renamed inside the roots keeps its watches and its subtree's paths follow
// it; one moved out of the roots loses its watches.
//
// A root moved away or deleted loses its watch with its folder; until the
// next Watch puts one on whatever folder holds its path then, the root is
// listed as unwatched, so no replay trusts the silence.
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "recorder/watcher.h"

namespace brevane::recorder {

bool AtOrUnder(std::string_view root, std::string_view path) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path.starts_with(root) &&
         (path.size() == root.size() || path[root.size()] == '/');
}

namespace {

constexpr std::uint32_t kInotifyMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
    IN_EXCL_UNLINK;

class InotifyWatcher final : public Watcher {
 public:
  InotifyWatcher(int fd, std::string skip, std::size_t max_watches)
      : fd_(fd), skip_(std::move(skip)), max_(max_watches) {}
  ~InotifyWatcher() override { ::close(fd_); }

  const char* Name() const override { return "inotify"; }
  int fd() const override { return fd_; }

  Result<std::vector<std::string>> Watch(std::uint64_t dev,
                                         const std::vector<std::string>& roots,
                                         Batch& batch) override {
    const std::set<std::string> want(roots.begin(), roots.end());
    bool removed = false;
    for (const std::string& r : roots_[dev]) removed |= !want.contains(r);
    if (removed) {
      // Rare (a root left the store): watch the remaining ones afresh.
      Unwatch(dev);
    }
    std::set<std::string>& have = roots_[dev];
    std::vector<std::string> fresh;
    for (const std::string& r : want) {
      // Kept whether or not its watch lands: a root without one is listed
      // as unwatched and tried again.
      have.insert(r);
      if (covered(dev, r)) continue;
      addTree(dev, r, -1, r, batch);
      if (rootWd_.contains(r)) fresh.push_back(r);
    }
    return fresh;
  }

  bool Covers(std::uint64_t dev, const std::string& root) const override {
    return covered(dev, root);
  }

  void Unwatch(std::uint64_t dev) override {
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      if (it->second.dev != dev) {
        ++it;
        continue;
      }
      ::inotify_rm_watch(fd_, it->first);
      it = nodes_.erase(it);
    }
    for (auto it = rootWd_.begin(); it != rootWd_.end();) {
      it = nodes_.contains(it->second) ? std::next(it) : rootWd_.erase(it);
    }
    roots_.erase(dev);
    uncovered_.erase(dev);
  }

  Status Read(Batch& batch) override {
    alignas(inotify_event) char buf[64 * 1024];
    bool overflow = false;
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      if (n < 0) return FailErrno(errno, "read inotify");
      if (n == 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        if (ev->mask & IN_Q_OVERFLOW) {
          overflow = true;
          continue;
        }
        handle(*ev, batch);
      }
      dropOrphans();
    }
    if (overflow) {
      // Creations may have been lost with the rest: watch what is there
      // now, then say that events were lost (the drop's id then follows
      // the repair, so no scan trusts the gap).
      for (const auto& [dev, roots] : roots_) {
        for (const std::string& r : roots) {
          auto it = rootWd_.find(r);
          if (it != rootWd_.end()) {
            addTree(dev, r, -1, r, batch);
          }
        }
        batch.Drop(dev);
      }
    }
    return {};
  }

  std::vector<std::string> Uncovered(std::uint64_t dev) const override {
    std::vector<std::string> out;
    if (auto r = roots_.find(dev); r != roots_.end()) {
      for (const std::string& root : r->second) {
        if (!covered(dev, root)) out.push_back(root);
      }
    }
    auto it = uncovered_.find(dev);
    if (it == uncovered_.end()) return out;
    for (const auto& [key, spot] : it->second) {
      if (auto p = spotPath(spot)) out.push_back(*p);
    }
    return out;
  }

  void Retry(Batch& batch) override {
    for (auto& [dev, spots] : uncovered_) {
      std::map<std::string, Spot> again;
      again.swap(spots);
      for (const auto& [key, spot] : again) {
        auto path = spotPath(spot);
        if (!path) continue;  // its parent is gone: so is the folder
        addTree(dev, *path, spot.parent, spot.name, batch);
        batch.Add(dev, *path, bridge::kEventMustScanSubDirs);
      }
    }
  }

  std::string Describe() const override {
    std::size_t unc = 0;
    for (const auto& [dev, spots] : uncovered_) unc += spots.size();
    return std::to_string(nodes_.size()) + " watches, " + std::to_string(unc) +
           " folders unwatched";
  }

 private:
  struct Node {
    int parent = -1;   // -1: a root (path in name) or a detached folder
    std::string name;  // the root's path for a root
    bool root = false;
    std::uint64_t dev = 0;
    std::uint32_t cookie = 0;  // of the move that detached it
    std::unordered_map<std::string, int> kids;
  };
  // Where an unwatched folder is: its parent's watch (-1 for a root) and
  // its name (the path for a root).
  struct Spot {
    int parent = -1;
    std::string name;
  };

  std::optional<std::string> path(int wd) const {
    std::vector<const std::string*> names;
    for (int at = wd;;) {
      auto it = nodes_.find(at);
      if (it == nodes_.end()) return std::nullopt;
      names.push_back(&it->second.name);
      if (it->second.root) break;
      if (it->second.parent < 0) return std::nullopt;  // detached
      at = it->second.parent;
    }
    std::string out = *names.back();
    for (auto i = names.rbegin() + 1; i != names.rend(); ++i) {
      if (out != "/") out += '/';
      out += **i;
    }
    return out;
  }

  std::optional<std::string> spotPath(const Spot& s) const {
    if (s.parent < 0) return s.name;
    auto p = path(s.parent);
    if (!p) return std::nullopt;
    return *p == "/" ? "/" + s.name : *p + "/" + s.name;
  }

  bool covered(std::uint64_t dev, const std::string& r) const {
    for (const std::string& have :
         roots_.count(dev) ? roots_.at(dev) : std::set<std::string>{}) {
      if (AtOrUnder(have, r) && rootWd_.contains(have)) return true;
    }
    return false;
  }

  bool skipped(const std::string& p) const {
    return !skip_.empty() && AtOrUnder(skip_, p);
  }

  void uncover(std::uint64_t dev, const std::string& p, int parent,
               const std::string& name, Batch& batch) {
    uncovered_[dev][p] = {parent, name};
    batch.Add(dev, p, bridge::kEventMustScanSubDirs);
  }

  // Watches the folder at p (child `name` of watch parent, or a root when
  // parent is -1) and every folder under it on the same device.
  void addTree(std::uint64_t dev, const std::string& top, int top_parent,
               const std::string& top_name, Batch& batch) {
    struct Job {
      std::string path;
      int parent;
      std::string name;
    };
    std::vector<Job> jobs = {{top, top_parent, top_name}};
    std::unordered_set<int> seen;
    while (!jobs.empty()) {
      Job job = std::move(jobs.back());
      jobs.pop_back();
      if (skipped(job.path)) continue;
      int wd = -1;
      if (max_ > 0 && nodes_.size() >= max_) {
        errno = ENOSPC;
      } else {
        wd = ::inotify_add_watch(fd_, job.path.c_str(), kInotifyMask);
      }
      if (wd < 0) {
        if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
          uncover(dev, job.path, job.parent, job.name, batch);
        }
        continue;
      }
      if (!seen.insert(wd).second) continue;  // met twice: a bind mount
      Node& n = nodes_[wd];
      if (job.parent < 0) {
        n.root = true;
        n.parent = -1;
        n.name = job.path;
        rootWd_[job.path] = wd;
      } else if (!n.root) {
        if (n.parent >= 0 && n.parent != job.parent) {
          auto old = nodes_.find(n.parent);
          if (old != nodes_.end()) old->second.kids.erase(n.name);
        }
        n.parent = job.parent;
        n.name = job.name;
        nodes_[job.parent].kids[job.name] = wd;
      }
      n.dev = dev;
      n.cookie = 0;
      const int dfd = ::open(job.path.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (dfd < 0) {
        if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
          uncover(dev, job.path, job.parent, job.name, batch);
        }
        continue;
      }
      DIR* d = ::fdopendir(dfd);
      if (d == nullptr) {
        ::close(dfd);
        continue;
      }
      while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) ||
            static_cast<std::uint64_t>(st.st_dev) != dev) {
          continue;  // gone, not a folder, or another volume's mount point
        }
        std::string child = job.path == "/" ? "/" : job.path + "/";
        child += name;
        jobs.push_back({std::move(child), wd, std::string(name)});
      }
      ::closedir(d);
    }
  }

  void removeTree(int wd) {
    std::vector<int> stack = {wd};
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      auto it = nodes_.find(at);
      if (it == nodes_.end()) continue;
      for (const auto& [name, kid] : it->second.kids) stack.push_back(kid);
      ::inotify_rm_watch(fd_, at);
      if (it->second.root) rootWd_.erase(it->second.name);
      nodes_.erase(it);
    }
  }

  void detachKid(Node& parent, const std::string& name, std::uint32_t cookie) {
    auto k = parent.kids.find(name);
    if (k == parent.kids.end()) return;
    const int kid = k->second;
    parent.kids.erase(k);
    auto it = nodes_.find(kid);
    if (it == nodes_.end() || it->second.root) return;
    it->second.parent = -1;
    it->second.cookie = cookie;
    orphans_.push_back(kid);
  }

  void handle(const inotify_event& ev, Batch& batch) {
    auto it = nodes_.find(ev.wd);
    if (it == nodes_.end()) return;
    if (ev.mask & IN_IGNORED) {
      const int wd = ev.wd;
      Node& n = it->second;
      if (n.parent >= 0) {
        auto p = nodes_.find(n.parent);
        if (p != nodes_.end()) p->second.kids.erase(n.name);
      }
      // Its subtree's watches went with it (deleted) or will be dropped.
      removeTree(wd);
      return;
    }
    Node& node = it->second;
    const std::uint64_t dev = node.dev;
    if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      if (node.root) {
        const std::string root = node.name;
        batch.Add(dev, root, bridge::kEventRootChanged);
        // Whatever happens at its new place is no longer this root's.
        if (ev.mask & IN_MOVE_SELF) removeTree(ev.wd);
      }
      return;
    }
    if (ev.len == 0) return;  // the folder's own change: its parent says it
    auto here = path(ev.wd);
    if (!here) return;
    const std::string name = ev.name;
    std::string child = *here == "/" ? "/" + name : *here + "/" + name;
    if (skipped(child)) return;
    batch.Add(dev, *here, 0);
    if (!(ev.mask & IN_ISDIR)) return;
    // A folder whose permissions changed must be listed itself: it may
    // have become unreadable (or readable again).
    if (ev.mask & IN_ATTRIB) batch.Add(dev, child, 0);
    if (ev.mask & IN_MOVED_FROM) {
      detachKid(node, name, ev.cookie);
    } else if (ev.mask & IN_MOVED_TO) {
      for (auto o = orphans_.begin(); o != orphans_.end(); ++o) {
        auto on = nodes_.find(*o);
        if (on == nodes_.end() || on->second.cookie != ev.cookie) continue;
        on->second.parent = ev.wd;
        on->second.name = name;
        on->second.cookie = 0;
        nodes_[ev.wd].kids[name] = *o;
        orphans_.erase(o);
        return;
      }
      addTree(dev, child, ev.wd, name, batch);
      batch.Add(dev, child, bridge::kEventMustScanSubDirs);
    } else if (ev.mask & IN_CREATE) {
      addTree(dev, child, ev.wd, name, batch);
      batch.Add(dev, child, bridge::kEventMustScanSubDirs);
    }
  }

  // Folders moved out of the roots: their watches would report changes
  // under paths that no longer hold them.
  void dropOrphans() {
    for (int wd : orphans_) {
      auto it = nodes_.find(wd);
      if (it != nodes_.end() && it->second.parent < 0 && !it->second.root) {
        removeTree(wd);
      }
    }
    orphans_.clear();
  }

  int fd_;
  std::string skip_;
  std::size_t max_;
  std::unordered_map<int, Node> nodes_;
  std::map<std::string, int> rootWd_;
  std::map<std::uint64_t, std::set<std::string>> roots_;
  std::map<std::uint64_t, std::map<std::string, Spot>> uncovered_;
  std::vector<int> orphans_;
};

}  // namespace

Result<std::unique_ptr<Watcher>> NewInotifyWatcher(std::string skip,
                                                   std::size_t max_watches) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return FailErrno(errno, "inotify_init1");
  return std::unique_ptr<Watcher>(
      new InotifyWatcher(fd, std::move(skip), max_watches));
}

}  // namespace brevane::recorder
