// The base of an incremental rescan: the root's previous index, its
// sidecar, and the folders that the file-system events since that index
// name (the dirty tree). Preparing it checks everything that must hold for
// the copied folders to be trusted; whatever fails makes the run a full
// scan, and the reason says why.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/events.h"
#include "bvx/inc.h"
#include "bvx/reader.h"
#include "errors/error.h"
#include "threads/later.h"

namespace brevane::scan {

using Duration = std::chrono::nanoseconds;

// The replay bound used when the caller passes 0 or less.
inline constexpr Duration kDefaultReplayBound = std::chrono::seconds(120);

// Why a rescan runs in full when the base's history can't be followed: no
// recorder keeps the volume's history now (none runs, or it does not watch
// this volume yet), or a recorder began a new history since the base.
inline constexpr std::string_view kNoRecorder =
    "no event recorder was running for the volume (brevane-recorder keeps "
    "the history of changes that rescans replay)";
inline constexpr std::string_view kNewHistory =
    "the event recorder began a new history since the previous index (it "
    "was restarted or started watching the volume afresh)";

// The identity of "full scan needed: <reason>" errors.
const Error& ErrFullScanNeeded();
// "full scan needed: " + reason.
Error FullScanNeeded(std::string_view reason);
// The reason of the FullScanNeeded in err's chain; none when err is not
// one.
std::optional<std::string> FullScanReason(const Error& err);
// A FullScanNeeded because the event replay did not finish within timeout;
// it is also bridge::ErrReplayUnfinished, so a scheduled scan can defer.
Error ReplayIncomplete(std::string_view reason, Duration timeout);

// A folder of the dirty tree, by path component from the root.
struct dirtyNode {
  std::unordered_map<std::string, std::unique_ptr<dirtyNode>> kids;
  bool self = false;     // this folder must be listed
  bool subtree = false;  // this folder and everything below it

  // The node of a name, or nullptr.
  const dirtyNode* child(std::string_view name) const;
};

struct Dirty {
  std::unique_ptr<dirtyNode> root = std::make_unique<dirtyNode>();
  bool RootEvent = false;      // some event named the root itself
  std::int64_t LateDrops = 0;  // drops after the new scan's own position

  // Marks a path relative to the root (and its parent, whose entries
  // changed with it); "" is the root.
  void Add(std::string_view rel, bool subtree);
};

Dirty NewDirty();

// The listers an incremental walk starts, at most `most`: one for every
// kFoldersPerLister folders the events name, at least two, and `most` when
// a whole subtree changed (it may hold any number of folders). A walk that
// lists a handful of folders spent more on starting and ending a lister a
// core (a stack, a heap arena, a flush of every core's address cache at its
// exit) than on the listing.
inline constexpr int kFoldersPerLister = 32;
int ListersFor(const Dirty& dirty, int most);

// A path relative to a root: under is false when the path is outside.
struct relPath {
  std::string rel;
  bool under = false;
};
relPath relTo(std::string_view root, std::string_view path);

// The dirty folders of the events, or the reason they force a full scan.
struct dirtyResult {
  Dirty dirty;
  std::string reason;  // empty when an incremental scan may go on
};
dirtyResult DirtyFromEvents(std::string_view root,
                            const std::vector<bridge::Event>& events,
                            std::uint64_t ownEventID);

// A prepared base. The index is shared with the scan command, which
// closes it on every way out, after AwaitChecked.
struct Base {
  std::shared_ptr<bvx::Index> Index;
  bvx::Inc Inc;
  scan::Dirty Dirty;

  // The full check of the index's records, which runs on threads of its
  // own beside the walk (on a large base it takes as long as a third of
  // the copy). Waits for it: a FullScanNeeded when the records failed it.
  // Nothing may be made of the copies before it says yes. Call from one
  // thread; later calls return the first result.
  Status AwaitChecked();

  // Set by PrepareIncremental; a base made otherwise has no check to wait
  // for.
  std::shared_ptr<threads::Later<Status>> Checked;
  std::optional<Status> CheckedResult;
};

// The files of a base, for the reason of a read that failed.
enum class BaseFile { Index, Shared, Sidecar };
// A read of the base's file that failed: whatever it would copy can't be
// trusted, so the run is a full scan, and the reason names the file.
Error BaseUnreadable(const Base& base, BaseFile file, const Error& err);

// Checks the base index at basePath (opened as index) against the root
// and the event history, verifies its records, its .bvs and its sidecar,
// replays the events since it and returns the base; a FullScanNeeded (or
// ReplayIncomplete) when it can't be trusted; other errors as they are.
Result<std::shared_ptr<Base>> PrepareIncremental(
    const std::string& root, const std::string& basePath,
    std::shared_ptr<bvx::Index> index, std::uint64_t ownEventID,
    Duration bound);

// The event history and link counts as the rescan reads them; tests and
// other platforms put their own in place.
extern std::function<Result<std::vector<bridge::Event>>(
    const std::string& path, std::uint64_t since, Duration wait)>
    replayEvents;
extern std::function<Result<std::string>(std::uint64_t dev)> eventsUUID;
extern std::function<std::uint64_t()> currentEventID;
extern std::function<Result<std::uint32_t>(
    std::string_view volume, std::uint64_t fileID, std::int64_t crtime)>
    linkCountReader;

}  // namespace brevane::scan
