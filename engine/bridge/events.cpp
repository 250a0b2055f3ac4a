// The event journal: the reading side (CurrentEventID, EventsUUID,
// ReplayEvents) and the writing side (StartJournal, AppendEvents). The file
// format is described in event_journal.h.
//
// Ids come from one counter for all devices. A writer takes the folder's
// lock exclusively, moves the counter past the ids it is about to use
// (written before the records, so a crash between the two only leaves a
// gap, never an id used twice), appends the records and fsyncs. A reader
// takes the lock shared, so it sees whole batches only; a record that is
// still torn or damaged under the lock is a real fault, and the replay
// fails rather than return a partial list.
#include "bridge/events.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "agent/config.h"
#include "bridge/event_journal.h"
#include "files/fd.h"
#include "files/own_file.h"
#include "files/temp_file.h"

namespace brevane::bridge {
namespace {

using journal::Header;
using JournalRecord = journal::Record;
using journal::RecordReader;

constexpr std::uint32_t kEverywhereFlags =
    kEventUserDropped | kEventKernelDropped | kEventIdsWrapped;
constexpr std::uint32_t kAncestorFlags =
    kEventMustScanSubDirs | kEventRootChanged;
// How many records a replay reads between looks at its deadline.
constexpr int kDeadlineStride = 4096;

using UniqueFd = files::Fd;

Status MakeDirs(const std::string& dir) {
  for (std::size_t at = 1; at <= dir.size(); ++at) {
    if (at != dir.size() && dir[at] != '/') continue;
    const std::string part = dir.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return FailErrno(errno, "mkdir " + part);
    }
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return FailErrno(errno, "stat " + dir);
  if (!S_ISDIR(st.st_mode)) return Fail(dir + " is not a folder");
  return {};
}

Result<std::string> WritableDir() {
  auto dir = EventJournalDir();
  if (!dir) return dir;
  if (auto made = MakeDirs(*dir); !made) return std::unexpected(made.error());
  return dir;
}

// The folder's lock. Readers open the lock file without creating it: with
// no lock file there has been no writer since it was made.
Result<UniqueFd> LockFolder(const std::string& dir, bool exclusive) {
  const std::string path = dir + "/lock";
  const int flags = exclusive ? O_RDWR | O_CREAT : O_RDONLY;
  auto opened = files::OpenOwnFile(path, flags, 0600);
  if (!opened) {
    if (!exclusive && opened.error().sys_errno() == ENOENT) return UniqueFd();
    return std::unexpected(opened.error());
  }
  UniqueFd fd(*opened);
  while (::flock(fd.get(), exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) return FailErrno(errno, "lock " + path);
  }
  return fd;
}

// Writers publish through temporary names (".tmp-" prefixes) and hold the
// folder's lock exclusively; one that holds it now removes what a killed
// writer left.
void SweepTemps(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> leftovers;
  while (const dirent* e = ::readdir(d)) {
    if (std::string_view(e->d_name).starts_with(".tmp-")) {
      leftovers.push_back(dir + "/" + e->d_name);
    }
  }
  ::closedir(d);
  for (const std::string& path : leftovers) ::unlink(path.c_str());
}

Result<Header> ReadHeader(int fd) {
  std::string bytes(journal::kHeaderSize, '\0');
  if (auto read = files::ReadAt(fd, bytes.data(), bytes.size(), 0); !read) {
    return std::unexpected(read.error());
  }
  return journal::DecodeHeader(bytes);
}

// The highest id a journal holds: its last sound record's, or the id before
// its first when it holds none (a damaged journal counts up to where it is
// sound).
std::optional<std::uint64_t> HighestIDIn(const std::string& path) {
  struct stat st {};
  auto opened = files::OpenOwnFile(path, &st);
  if (!opened) return std::nullopt;
  UniqueFd fd(*opened);
  auto header = ReadHeader(fd.get());
  if (!header) return std::nullopt;
  std::uint64_t highest = header->FirstID - 1;
  RecordReader reader(fd.get(), static_cast<std::uint64_t>(st.st_size),
                      header->FirstID);
  JournalRecord rec;
  for (;;) {
    auto more = reader.Next(&rec);
    if (!more || !*more) break;
    highest = rec.ID;
  }
  return highest;
}

// The last id handed out. Without a sound counter file (deleted, damaged)
// it is recovered from the journals, so ids never go back while a journal
// remembers them.
std::uint64_t LastID(const std::string& dir) {
  auto bytes = files::ReadFile(dir + "/counter");
  if (bytes) {
    if (auto id = journal::DecodeCounter(*bytes)) return *id;
  }
  std::uint64_t last = 0;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  while (const dirent* e = ::readdir(d)) {
    std::uint64_t dev;
    if (!journal::ParseFileName(e->d_name, &dev)) continue;
    last = std::max(last, HighestIDIn(dir + "/" + e->d_name).value_or(0));
  }
  ::closedir(d);
  return last;
}

Status WriteCounter(const std::string& dir, std::uint64_t last_id) {
  return files::WriteAtomic(dir + "/counter", journal::EncodeCounter(last_id));
}

// Publishes a new, empty history for dev whose first id follows last_id
// and is taken by the start itself. The caller holds the lock exclusively.
Result<std::string> StartLocked(const std::string& dir, std::uint64_t dev,
                                std::uint64_t last_id) {
  if (last_id == std::numeric_limits<std::uint64_t>::max()) {
    return Fail("event ids are exhausted");
  }
  auto uuid = journal::NewUUID();
  if (!uuid) return uuid;
  auto tmp = files::TempFile::Create(dir, ".tmp-journal-");
  if (!tmp) return std::unexpected(tmp.error());
  Status s = tmp->WriteAll(journal::EncodeHeader({dev, last_id + 1, *uuid}));
  if (s) s = tmp->Sync();
  if (s) s = tmp->Publish(dir + "/" + journal::FileName(dev));
  // The start takes an id of its own: the current position is then never
  // 0 once a history exists (a scan at position 0 would claim none), and
  // a scan made right after the start replays from a position the history
  // covers. Writing the counter also restores one lost before the start.
  if (s) s = WriteCounter(dir, last_id + 1);
  if (!s) return std::unexpected(s.error());
  return uuid;
}

Status CheckEntry(const JournalEntry& e) {
  if (e.Path.empty() || e.Path[0] != '/' ||
      e.Path.find('\0') != std::string::npos) {
    return Fail("event journal: not an absolute path: " + e.Path);
  }
  if (e.Path.size() > journal::kMaxPath) {
    return Fail("event journal: path too long: " + e.Path.substr(0, 64));
  }
  if (e.Flags & kEventHistoryDone) {
    return Fail("event journal: the end-of-history flag is not an event");
  }
  return {};
}

// The journal of dev opened for appending, its size and the last id
// handed out. A journal that is missing, has an unreadable header or a
// tail that is not a sound record (a writer died inside a batch, or the
// file was damaged) starts afresh: events were lost, and a new history is
// how every replay covering them learns it.
struct AppendTarget {
  UniqueFd fd;
  std::uint64_t size = 0;
  std::uint64_t last_id = 0;
};

Result<AppendTarget> OpenForAppend(const std::string& dir, std::uint64_t dev) {
  const std::string path = dir + "/" + journal::FileName(dev);
  AppendTarget t;
  t.last_id = LastID(dir);
  for (int attempt = 0;; ++attempt) {
    struct stat st {};
    auto opened = files::OpenOwnFile(path, O_RDWR, 0, &st);
    if (!opened && opened.error().sys_errno() != ENOENT) {
      return std::unexpected(opened.error());
    }
    t.fd = UniqueFd(opened.value_or(-1));
    if (t.fd.get() >= 0) {
      t.size = static_cast<std::uint64_t>(st.st_size);
      auto header = ReadHeader(t.fd.get());
      auto tail = journal::ReadTail(t.fd.get(), t.size);
      if (header && header->Dev == dev && tail) {
        t.last_id = std::max({t.last_id, header->FirstID - 1, tail->LastID});
        return t;
      }
    }
    if (attempt == 1) return Fail("event journal " + path + ": can't start it");
    if (auto started = StartLocked(dir, dev, t.last_id); !started) {
      return std::unexpected(started.error());
    }
  }
}

Status WriteRecords(const AppendTarget& t, const std::string& records,
                    const std::string& path) {
  std::size_t done = 0;
  while (done < records.size()) {
    ssize_t n =
        ::pwrite(t.fd.get(), records.data() + done, records.size() - done,
                 static_cast<off_t>(t.size + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno(errno, "write " + path);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(t.fd.get()) != 0) return FailErrno(errno, "fsync " + path);
  return {};
}

std::string_view TrimSlashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

bool AtOrUnder(std::string_view root, std::string_view p) {
  if (root == "/") return true;
  return p.starts_with(root) &&
         (p.size() == root.size() || p[root.size()] == '/');
}

bool Holds(std::string_view folder, std::string_view root) {
  if (folder == "/") return true;
  return root.size() > folder.size() && root.starts_with(folder) &&
         root[folder.size()] == '/';
}

// Whether an event bears on the folder root: it names root or a folder
// under it, says events were lost anywhere, or asks a folder holding root
// to be rescanned (or says it was replaced).
bool Concerns(const JournalRecord& rec, std::string_view root) {
  if (rec.Flags & kEverywhereFlags) return true;
  const std::string_view p = TrimSlashes(rec.Path);
  if (AtOrUnder(root, p)) return true;
  return (rec.Flags & kAncestorFlags) && Holds(p, root);
}

Error StreamError(const std::string& path, int code) {
  return Error("event journal stream for " + path + ": " +
               std::to_string(code));
}

// Whether journals here were kept by a recorder that is no longer running:
// recorder.lock exists but nobody holds it. A lock file that can't be
// opened is distrusted the same way.
bool RecorderGone(const std::string& dir) {
  auto opened = files::OpenOwnFile(dir + "/recorder.lock");
  if (!opened) return opened.error().sys_errno() != ENOENT;
  UniqueFd fd(*opened);
  return ::flock(fd.get(), LOCK_SH | LOCK_NB) == 0;
}

// The folders of dev that the recorder could not watch; none without the
// file.
Result<std::vector<std::string>> ReadUncovered(const std::string& dir,
                                               std::uint64_t dev) {
  auto bytes = files::ReadFile(dir + "/" + journal::UncoveredName(dev));
  if (!bytes) {
    if (bytes.error().sys_errno() == ENOENT) return std::vector<std::string>{};
    return std::unexpected(bytes.error());
  }
  return journal::DecodeUncovered(*bytes);
}

using Clock = std::chrono::steady_clock;

// The replay proper, run on a task of its own. Codes: -1 the path is not an
// absolute path, -2 it or its device's journal can't be found, -3 the
// journal can't be read to its end.
Result<std::vector<Event>> ReplayNow(const std::string& path,
                                     std::uint64_t since,
                                     Clock::time_point deadline,
                                     const std::atomic<bool>& abandoned) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
    return Fail(StreamError(path, -1));
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return Fail(Error::FromErrno(errno, StreamError(path, -2).message()));
  }
  auto dir = EventJournalDir();
  if (!dir) return Fail(dir.error().Wrap(StreamError(path, -2).message()));
  auto lock = LockFolder(*dir, false);
  if (!lock) return Fail(lock.error().Wrap(StreamError(path, -3).message()));

  const std::string file =
      *dir + "/" + journal::FileName(static_cast<std::uint64_t>(st.st_dev));
  auto opened = files::OpenOwnFile(file);
  if (!opened) {
    if (opened.error().sys_errno() == ENOENT) {
      return Fail(StreamError(path, -2));
    }
    return Fail(opened.error().Wrap(StreamError(path, -3).message()));
  }
  UniqueFd fd(*opened);
  auto fail = [&](const Error& e) {
    return Fail(
        e.Wrap("journal " + file).Wrap(StreamError(path, -3).message()));
  };
  struct stat jst {};
  if (::fstat(fd.get(), &jst) != 0) {
    return fail(Error::FromErrno(errno, "stat"));
  }
  auto header = ReadHeader(fd.get());
  if (!header) return fail(header.error());
  if (header->Dev != static_cast<std::uint64_t>(st.st_dev)) {
    return fail(Error("header: another device's journal"));
  }

  const std::string_view root = TrimSlashes(path);
  std::vector<Event> events;
  // The journal begins after since + 1: what happened in between was never
  // recorded, which is what a drop of events says.
  if (since < header->FirstID - 1) {
    events.push_back({"/", kEventKernelDropped, header->FirstID - 1});
  }
  RecordReader reader(fd.get(), static_cast<std::uint64_t>(jst.st_size),
                      header->FirstID);
  JournalRecord rec;
  std::uint64_t last = header->FirstID - 1;
  for (int n = 0;; ++n) {
    if (n % kDeadlineStride == 0 &&
        (abandoned.load() || Clock::now() >= deadline)) {
      return Fail(ErrReplayUnfinished());
    }
    auto more = reader.Next(&rec);
    if (!more) return fail(more.error());
    if (!*more) break;
    last = rec.ID;
    if (rec.ID <= since || (rec.Flags & kEventHistoryDone) ||
        !Concerns(rec, root)) {
      continue;
    }
    events.push_back({std::move(rec.Path), rec.Flags, rec.ID});
  }
  // What no watch covers may have changed at any time: it is rescanned
  // whatever the ids say.
  auto uncovered = ReadUncovered(*dir, static_cast<std::uint64_t>(st.st_dev));
  if (!uncovered) {
    events.push_back({"/", kEventKernelDropped, last});
  } else {
    for (std::string& folder : *uncovered) {
      const std::string_view p = TrimSlashes(folder);
      if (AtOrUnder(root, p) || Holds(p, root)) {
        events.push_back({std::move(folder), kEventMustScanSubDirs, last});
      }
    }
  }
  // Checked last: a recorder that died before this point may have missed
  // changes the records above don't show.
  if (RecorderGone(*dir)) events.push_back({"/", kEventKernelDropped, last});
  return events;
}

struct ReplayTask {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  Result<std::vector<Event>> result;
  std::atomic<bool> abandoned{false};
};

}  // namespace

const Error& ErrReplayUnfinished() {
  static const Error e = Error::Sentinel("event journal replay didn't finish");
  return e;
}

Result<std::string> EventJournalDir() {
  const char* env = std::getenv("BREVANE_EVENTS_DIR");
  if (env != nullptr && env[0] != '\0') {
    if (env[0] != '/') {
      return Fail(std::string("BREVANE_EVENTS_DIR must be an absolute path: ") +
                  env);
    }
    return std::string(env);
  }
  auto store = agent::Dir();
  if (!store) return store;
  return *store + "/events";
}

std::uint64_t CurrentEventID() {
  auto dir = EventJournalDir();
  return dir ? LastID(*dir) : 0;
}

Result<std::string> EventsUUID(std::uint64_t dev) {
  auto none = [] { return Fail("no event journal UUID for the device"); };
  auto dir = EventJournalDir();
  if (!dir) return none();
  // The header never changes and a new history replaces the file whole, so
  // no lock is needed.
  if (RecorderGone(*dir)) return none();
  const std::string file = *dir + "/" + journal::FileName(dev);
  auto opened = files::OpenOwnFile(file);
  if (!opened) return none();
  UniqueFd fd(*opened);
  auto header = ReadHeader(fd.get());
  if (!header || header->Dev != dev) return none();
  return header->UUID;
}

Result<std::vector<Event>> ReplayEventsUntil(
    const std::string& path, std::uint64_t since,
    std::chrono::steady_clock::time_point deadline,
    const std::atomic<bool>& abandoned) {
  try {
    return ReplayNow(path, since, deadline, abandoned);
  } catch (const std::bad_alloc&) {
    return Fail(ErrReplayUnfinished());
  }
}

Result<std::vector<Event>> ReplayEvents(const std::string& path,
                                        std::uint64_t since,
                                        std::chrono::nanoseconds wait) {
  if (wait <= std::chrono::nanoseconds::zero()) {
    return Fail(ErrReplayUnfinished());
  }
  const Clock::time_point deadline = Clock::now() + wait;
  // The journal may sit on a disk that stops answering: the read runs on a
  // task of its own, and one that outlives the wait is abandoned (it stops
  // at its next look at the deadline, or whenever the disk answers).
  std::shared_ptr<ReplayTask> task;
  try {
    task = std::make_shared<ReplayTask>();
    std::thread([task, path, since, deadline] {
      Result<std::vector<Event>> result =
          ReplayEventsUntil(path, since, deadline, task->abandoned);
      std::lock_guard<std::mutex> hold(task->mu);
      task->result = std::move(result);
      task->done = true;
      task->cv.notify_all();
    }).detach();
  } catch (const std::bad_alloc&) {
    return Fail(ErrReplayUnfinished());
  } catch (const std::system_error& e) {
    return Fail(StreamError(path, -3).Wrap(e.what()));
  }
  std::unique_lock<std::mutex> hold(task->mu);
  if (!task->cv.wait_until(hold, deadline, [&] { return task->done; })) {
    task->abandoned = true;
    return Fail(ErrReplayUnfinished());
  }
  return std::move(task->result);
}

Result<std::string> StartJournal(std::uint64_t dev) {
  auto dir = WritableDir();
  if (!dir) return dir;
  auto lock = LockFolder(*dir, true);
  if (!lock) return std::unexpected(lock.error());
  SweepTemps(*dir);
  return StartLocked(*dir, dev, LastID(*dir));
}

Result<std::uint64_t> AppendEvents(std::uint64_t dev,
                                   std::span<const JournalEntry> entries) {
  for (const JournalEntry& e : entries) {
    if (auto ok = CheckEntry(e); !ok) return std::unexpected(ok.error());
  }
  auto dir = WritableDir();
  if (!dir) return std::unexpected(dir.error());
  auto lock = LockFolder(*dir, true);
  if (!lock) return std::unexpected(lock.error());
  SweepTemps(*dir);
  auto target = OpenForAppend(*dir, dev);
  if (!target) return std::unexpected(target.error());

  if (entries.empty()) return target->last_id;
  if (std::numeric_limits<std::uint64_t>::max() - target->last_id <
      entries.size()) {
    return Fail("event ids are exhausted");
  }
  std::uint64_t id = target->last_id;
  std::string records;
  for (const JournalEntry& e : entries) {
    journal::AppendRecord(records, ++id, e.Flags, e.Path);
  }
  if (auto s = WriteCounter(*dir, id); !s) return std::unexpected(s.error());
  const std::string file = *dir + "/" + journal::FileName(dev);
  if (auto s = WriteRecords(*target, records, file); !s) {
    // Nothing of a failed batch stays behind; its ids are simply skipped.
    // A cut that fails too leaves a torn tail, which restarts the history
    // at the next append.
    (void)::ftruncate(target->fd.get(), static_cast<off_t>(target->size));
    return std::unexpected(s.error());
  }
  return id;
}

Result<int> ClaimRecording() {
  auto dir = WritableDir();
  if (!dir) return std::unexpected(dir.error());
  const std::string path = *dir + "/recorder.lock";
  auto opened = files::OpenOwnFile(path, O_RDWR | O_CREAT, 0600);
  if (!opened) return std::unexpected(opened.error());
  UniqueFd fd(*opened);
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return Fail("another brevane-recorder records into " + *dir);
    }
    return FailErrno(errno, "lock " + path);
  }
  return fd.Release();  // the caller keeps it open while it records
}

Status DropJournal(std::uint64_t dev) {
  auto dir = EventJournalDir();
  if (!dir) return std::unexpected(dir.error());
  auto lock = LockFolder(*dir, true);
  if (!lock) {
    if (lock.error().sys_errno() == ENOENT) return {};
    return std::unexpected(lock.error());
  }
  for (const std::string& name :
       {journal::FileName(dev), journal::UncoveredName(dev)}) {
    const std::string path = *dir + "/" + name;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return FailErrno(errno, "remove " + path);
    }
  }
  return {};
}

std::vector<std::uint64_t> JournalDevices() {
  std::vector<std::uint64_t> out;
  auto dir = EventJournalDir();
  if (!dir) return out;
  DIR* d = ::opendir(dir->c_str());
  if (d == nullptr) return out;
  while (const dirent* e = ::readdir(d)) {
    std::uint64_t dev;
    if (journal::ParseFileName(e->d_name, &dev)) out.push_back(dev);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

Status SetUncovered(std::uint64_t dev,
                    const std::vector<std::string>& folders) {
  auto dir = WritableDir();
  if (!dir) return std::unexpected(dir.error());
  auto lock = LockFolder(*dir, true);
  if (!lock) return std::unexpected(lock.error());
  const std::string path = *dir + "/" + journal::UncoveredName(dev);
  if (folders.empty()) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return FailErrno(errno, "remove " + path);
    }
    return {};
  }
  for (const std::string& f : folders) {
    if (auto ok = CheckEntry({f, 0}); !ok) return ok;
  }
  return files::WriteAtomic(path, journal::EncodeUncovered(folders));
}

Result<bool> TrimJournal(std::uint64_t dev, std::uint64_t max_bytes) {
  auto dir = WritableDir();
  if (!dir) return std::unexpected(dir.error());
  auto lock = LockFolder(*dir, true);
  if (!lock) return std::unexpected(lock.error());
  const std::string path = *dir + "/" + journal::FileName(dev);
  struct stat st {};
  auto opened = files::OpenOwnFile(path, &st);
  if (!opened) {
    if (opened.error().sys_errno() == ENOENT) return false;
    return std::unexpected(opened.error());
  }
  UniqueFd fd(*opened);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size <= max_bytes) return false;
  auto header = ReadHeader(fd.get());
  if (!header) return std::unexpected(header.error().Wrap(path));
  // Keep the newest records that fit in half the bound.
  const std::uint64_t keep = max_bytes / 2;
  RecordReader reader(fd.get(), size, header->FirstID);
  JournalRecord rec;
  std::uint64_t cut_at = size, first_id = header->FirstID;
  for (;;) {
    const std::uint64_t at = reader.offset();
    auto more = reader.Next(&rec);
    if (!more) return std::unexpected(more.error().Wrap(path));
    if (!*more) break;
    if (size - at <= keep) {
      cut_at = at;
      break;
    }
    first_id = rec.ID + 1;
  }
  std::string kept(size - cut_at, '\0');
  if (!kept.empty()) {
    if (auto read = files::ReadAt(fd.get(), kept.data(), kept.size(), cut_at);
        !read) {
      return std::unexpected(read.error());
    }
  }
  auto tmp = files::TempFile::Create(*dir, ".tmp-journal-");
  if (!tmp) return std::unexpected(tmp.error());
  Status s =
      tmp->WriteAll(journal::EncodeHeader({dev, first_id, header->UUID}));
  if (s) s = tmp->WriteAll(kept);
  if (s) s = tmp->Sync();
  if (s) s = tmp->Publish(path);
  if (!s) return std::unexpected(s.error());
  return true;
}

}  // namespace brevane::bridge
