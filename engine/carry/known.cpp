#include "carry/known.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <unordered_map>

#include "files/own_file.h"
#include "files/temp_file.h"
#include "store/dirs.h"

namespace brevane::carry {
namespace {

std::string KnownDir(const std::string& store_dir) {
  return store_dir + "/known";
}

// Releases the lock on every way out.
class Locked {
 public:
  explicit Locked(Unlock unlock) : unlock_(std::move(unlock)) {}
  ~Locked() { unlock_(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  Unlock unlock_;
};

}  // namespace

std::string KnownFile(const std::string& store_dir) {
  return KnownDir(store_dir) + "/last-known.json";
}

Result<std::vector<Entry>> ReadKnown(const std::string& store_dir) {
  const std::string path = KnownFile(store_dir);
  auto text = files::ReadFile(path, kMaxEntriesFileBytes);
  if (!text) {
    if (text.error().sys_errno() == ENOENT) return std::vector<Entry>{};
    return std::unexpected(text.error());
  }
  auto entries = DecodeEntries(*text);
  if (!entries) return std::unexpected(entries.error().Wrap(path));
  return entries;
}

Result<Unlock> lockKnown(const std::string& store_dir) {
  const std::string dir = KnownDir(store_dir);
  if (Status st = store::MakeDirs(dir); !st) return std::unexpected(st.error());
  const std::string path = dir + "/lock";
  auto opened = files::OpenOwnFile(path, O_RDWR | O_CREAT, 0600);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd);
    return FailErrno(err, "lock " + path);
  }
  return Unlock([fd] { ::close(fd); });
}

namespace {

// Every writer of the table holds its lock: under it, a temporary file
// is a killed writer's.
void RemoveTempsLocked(const std::string& store_dir) {
  auto names = store::ReadDirNames(KnownDir(store_dir));
  if (!names) return;
  for (const std::string& name : *names) {
    if (name.starts_with(".last-known-")) {
      (void)store::RemovePath(KnownDir(store_dir) + "/" + name);
    }
  }
}

}  // namespace

void SweepKnownTemps(const std::string& store_dir) {
  struct stat st {};
  // No folder, no leftovers; the sweep makes nothing.
  if (::stat(KnownDir(store_dir).c_str(), &st) != 0) return;
  auto unlock = lockKnown(store_dir);
  if (!unlock) return;
  Locked held(std::move(*unlock));
  RemoveTempsLocked(store_dir);
}

Status writeKnown(const std::string& store_dir, std::string_view bytes) {
  RemoveTempsLocked(store_dir);
  auto tmp = files::TempFile::Create(KnownDir(store_dir), ".last-known-");
  if (!tmp) return std::unexpected(tmp.error());
  if (Status st = tmp->WriteAll(bytes); !st) {
    tmp->Discard();
    return st;
  }
  return tmp->Publish(KnownFile(store_dir), 0600);
}

bool Seeded(const std::string& store_dir) {
  struct stat st;
  return ::stat(KnownFile(store_dir).c_str(), &st) == 0;
}

Status MarkSeeded(const std::string& store_dir) {
  auto unlock = lockKnown(store_dir);
  if (!unlock) return std::unexpected(unlock.error());
  Locked held(std::move(*unlock));
  if (Seeded(store_dir)) return {};
  return writeKnown(store_dir, EncodeEntries({}));
}

Status MergeKnown(const std::string& store_dir,
                  const std::vector<Entry>& fresh) {
  if (fresh.empty()) return {};
  auto unlock = lockKnown(store_dir);
  if (!unlock) return std::unexpected(unlock.error());
  Locked held(std::move(*unlock));

  std::map<std::string, Entry> table;  // by path, so byte order
  if (auto old = ReadKnown(store_dir)) {
    for (Entry& e : *old) table.insert_or_assign(e.Path, std::move(e));
  }

  // The winner per folder: measured last, the later one among equals.
  std::vector<std::string> folders;
  std::unordered_map<std::string, const Entry*> winner;
  for (const Entry& e : fresh) {
    if (!e.Top) continue;
    auto [it, added] = winner.try_emplace(e.Path, &e);
    if (added) {
      folders.push_back(e.Path);
    } else if (e.MeasuredAt >= it->second->MeasuredAt) {
      it->second = &e;
    }
  }

  for (const std::string& folder : folders) {
    const Entry& win = *winner[folder];
    auto held_entry = table.find(folder);
    if (held_entry != table.end() &&
        held_entry->second.MeasuredAt > win.MeasuredAt) {
      continue;
    }
    for (auto it = table.lower_bound(folder); it != table.end();) {
      if (AtOrBelow(it->first, folder)) {
        it = table.erase(it);
      } else if (it->first.starts_with(folder)) {
        ++it;  // a sibling such as "Documents2" between "Documents" entries
      } else {
        break;
      }
    }
    for (const Entry& e : fresh) {
      const bool same = &e == &win;
      const bool below = e.Path != folder && AtOrBelow(e.Path, folder) &&
                         e.MeasuredAt == win.MeasuredAt &&
                         e.Source == win.Source;
      if (!same && !below) continue;
      Entry copy = e;
      copy.Reason.clear();
      table.insert_or_assign(copy.Path, std::move(copy));
    }
  }

  std::vector<Entry> entries;
  entries.reserve(table.size());
  for (auto& [path, e] : table) entries.push_back(std::move(e));
  const std::string bytes = EncodeEntries(entries);
  if (auto current =
          files::ReadFile(KnownFile(store_dir), kMaxEntriesFileBytes);
      current && *current == bytes) {
    return {};
  }
  return writeKnown(store_dir, bytes);
}

}  // namespace brevane::carry
