// Preparing an incremental rescan: every check that must hold before the
// previous index's folders can be copied instead of listed.
#include "scan/incremental_base.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "bridge/link_count.h"
#include "bvx/shared.h"
#include "cli/duration.h"
#include "scan/bounded.h"

namespace brevane::scan {

namespace {

constexpr std::string_view kFullScanPrefix = "full scan needed: ";

std::unexpected<Error> needFull(std::string_view reason) {
  return Fail(FullScanNeeded(reason));
}

}  // namespace

const Error& ErrFullScanNeeded() {
  static const Error e = Error::Sentinel("full scan needed");
  return e;
}

Error FullScanNeeded(std::string_view reason) {
  return ErrFullScanNeeded().Retext(std::string(kFullScanPrefix) +
                                    std::string(reason));
}

std::optional<std::string> FullScanReason(const Error& err) {
  if (!err.Is(ErrFullScanNeeded())) return std::nullopt;
  // Context wrapped around the error comes before the prefix.
  const std::string& text = err.message();
  const std::size_t at = text.find(kFullScanPrefix);
  if (at == std::string::npos) return text;
  return text.substr(at + kFullScanPrefix.size());
}

Error ReplayIncomplete(std::string_view reason, Duration) {
  // A scheduled scan tests for the replay's own error to defer instead of
  // scanning in full; everyone else sees a full scan needed.
  return FullScanNeeded(reason).Also(bridge::ErrReplayUnfinished());
}

namespace {

// The reasons of a base file that can't be read, with the file's path in
// the error.
std::string unreadable(BaseFile file, const Error& err) {
  switch (file) {
    case BaseFile::Index:
      return "the previous index can't be read: " + err.message();
    case BaseFile::Shared:
      return "the previous index's .bvs can't be read: " + err.message();
    case BaseFile::Sidecar:
      break;
  }
  return "the previous index's sidecar: " + err.message();
}

std::string fileOf(const std::string& indexPath, BaseFile file) {
  switch (file) {
    case BaseFile::Index:
      return indexPath;
    case BaseFile::Shared:
      return bvx::SharedPath(indexPath);
    case BaseFile::Sidecar:
      break;
  }
  return bvx::IncPath(indexPath);
}

}  // namespace

Error BaseUnreadable(const Base& base, BaseFile file, const Error& err) {
  if (FullScanReason(err)) return err;
  const std::string path = base.Index ? base.Index->path() : std::string();
  return FullScanNeeded(unreadable(file, err.Wrap(fileOf(path, file))));
}

Status Base::AwaitChecked() {
  if (!CheckedResult) {
    CheckedResult = Checked ? Checked->get() : Status{};
    Checked.reset();
  }
  return *CheckedResult;
}

namespace {

// The checks of PrepareIncremental but the records' full check.
Result<std::shared_ptr<Base>> prepareChecked(const std::string& root,
                                             const std::string& basePath,
                                             std::shared_ptr<bvx::Index> index,
                                             std::uint64_t ownEventID,
                                             Duration bound) {
  auto inc = bvx::ReadInc(basePath, index->ID());
  if (!inc) {
    if (inc.error().Is(bvx::NoIncSidecar())) {
      return needFull(
          "the previous index has no .bvi sidecar (saved while no event "
          "recorder ran, saved outside the store, or its sidecar couldn't "
          "be written)");
    }
    return needFull(
        unreadable(BaseFile::Sidecar,
                   inc.error().Wrap(fileOf(basePath, BaseFile::Sidecar))));
  }

  struct stat st {};
  if (lstat(root.c_str(), &st) != 0) return FailErrno(errno, "lstat " + root);
  if (static_cast<std::uint64_t>(st.st_dev) != inc->RootDev ||
      static_cast<std::uint64_t>(st.st_ino) != inc->RootIno) {
    return needFull("the root isn't the folder the previous index scanned");
  }

  // What happened on Linux: no recorder kept the volume's history, or one
  // began a new history since the base.
  auto uuid = eventsUUID(static_cast<std::uint64_t>(st.st_dev));
  if (!uuid) return needFull(std::string(kNoRecorder));
  if (*uuid != inc->UUID) return needFull(std::string(kNewHistory));
  if (currentEventID() < inc->EventID) {
    return needFull(
        "the previous index's event journal position is ahead of the volume "
        "(restored or cloned)");
  }
  if (Status ok = index->VerifyShared(); !ok) {
    return needFull(unreadable(
        BaseFile::Shared, ok.error().Wrap(fileOf(basePath, BaseFile::Shared))));
  }

  if (bound <= Duration::zero()) bound = kDefaultReplayBound;
  auto events = replayEvents(root, inc->EventID, bound);
  if (!events) {
    const std::string why = "event journal replay: " + events.error().message();
    if (events.error().Is(bridge::ErrReplayUnfinished())) {
      return Fail(ReplayIncomplete(
          why + " (bound " + cli::FormatDuration(bound) + ")", bound));
    }
    return needFull(why);
  }

  dirtyResult dirty = DirtyFromEvents(root, *events, ownEventID);
  if (!dirty.reason.empty()) return needFull(dirty.reason);

  // A root moved away and back keeps its identity, but its changes were
  // recorded under another path; only its change time gives it away.
  const std::int64_t ctime =
      static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 +
      st.st_ctim.tv_nsec;
  if (inc->RootCtime == 0 ||
      (ctime != inc->RootCtime && !dirty.dirty.RootEvent)) {
    return needFull(
        "the root changed (it may have been moved away and back) with no "
        "event on it");
  }

  auto base = std::make_shared<Base>();
  base->Index = std::move(index);
  base->Inc = std::move(*inc);
  base->Dirty = std::move(dirty.dirty);
  return base;
}

}  // namespace

Result<std::shared_ptr<Base>> PrepareIncremental(
    const std::string& root, const std::string& basePath,
    std::shared_ptr<bvx::Index> index, std::uint64_t ownEventID,
    Duration bound) {
  // Every copied folder comes from the base's records, under fresh
  // checksums: records that fail their full check must not be passed on.
  // The check runs beside the rest of the preparation and the walk, and
  // its failure comes first, as if it had run before everything else.
  auto checked = std::make_shared<threads::Later<Status>>(
      "base check", [index, basePath]() -> Status {
        if (Status ok = index->Verify(); !ok) {
          return needFull(
              unreadable(BaseFile::Index, ok.error().Wrap(basePath)));
        }
        return {};
      });
  auto base = prepareChecked(root, basePath, index, ownEventID, bound);
  if (!base) {
    if (Status ok = checked->get(); !ok) return std::unexpected(ok.error());
    return base;
  }
  (*base)->Checked = std::move(checked);
  return base;
}

namespace {

// The replay on one of the bounded calls' threads, which the root's lookup
// has just left waiting for work: the thread of its own that each replay
// started (a clone, then its first allocation making a heap of its own)
// was most of the replay's millisecond or two on the way to the walk.
Result<std::vector<bridge::Event>> replayOnRunner(const std::string& path,
                                                  std::uint64_t since,
                                                  Duration wait) {
  if (wait <= Duration::zero()) return Fail(bridge::ErrReplayUnfinished());
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Set when the wait ends first: the reading stops at its next look.
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  auto events = BoundedValue<std::vector<bridge::Event>>(
      wait, "event journal replay",
      [path, since, deadline,
       abandoned]() -> Result<std::vector<bridge::Event>> {
        return bridge::ReplayEventsUntil(path, since, deadline, *abandoned);
      });
  if (!events && events.error().Is(ErrNoAnswer())) {
    abandoned->store(true);
    return Fail(bridge::ErrReplayUnfinished());
  }
  return events;
}

}  // namespace

std::function<Result<std::vector<bridge::Event>>(const std::string&,
                                                 std::uint64_t, Duration)>
    replayEvents = replayOnRunner;
std::function<Result<std::string>(std::uint64_t)> eventsUUID =
    bridge::EventsUUID;
std::function<std::uint64_t()> currentEventID = bridge::CurrentEventID;
std::function<Result<std::uint32_t>(std::string_view, std::uint64_t,
                                    std::int64_t)>
    linkCountReader = bridge::LinkCount;

}  // namespace brevane::scan
