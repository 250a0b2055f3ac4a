// The volume's file-system event history: an increasing event id per
// change, the folder it touched and what kind of change it was. Incremental
// rescans replay the events since their previous index to learn which
// folders may have changed.
//
// Linux keeps no such history, so this is a journal of our own under the
// store directory (events/), one per device: a history UUID that changes
// whenever recording starts afresh (so a gap in recording is seen as a
// reset), and appended records of (id, flags, path). Ids come from one
// counter shared by every device's journal. The reader replays a range of
// ids; the writer side (StartJournal, AppendEvents) is what a recorder
// calls. Without a journal for a device, EventsUUID fails and incremental
// rescans of that device run in full.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace brevane::bridge {

// Event flag bits, as the event service reports them.
inline constexpr std::uint32_t kEventMustScanSubDirs = 0x01;
inline constexpr std::uint32_t kEventUserDropped = 0x02;
inline constexpr std::uint32_t kEventKernelDropped = 0x04;
inline constexpr std::uint32_t kEventIdsWrapped = 0x08;
inline constexpr std::uint32_t kEventHistoryDone = 0x10;
inline constexpr std::uint32_t kEventRootChanged = 0x20;
inline constexpr std::uint32_t kEventMount = 0x40;
inline constexpr std::uint32_t kEventUnmount = 0x80;

// One replayed event: the absolute path it names (a folder whose entries
// changed), its flags and its id.
struct Event {
  std::string Path;
  std::uint32_t Flags = 0;
  std::uint64_t ID = 0;
  bool operator==(const Event&) const = default;
};

// "event journal replay didn't finish": the replay did not reach the
// end of the history within its bound, or lost events for lack of memory.
// Recognised by identity.
const Error& ErrReplayUnfinished();

// The folder holding the journals: $BREVANE_EVENTS_DIR when set, else
// "events" in the store directory (agent::Dir).
Result<std::string> EventJournalDir();

// The current event id of the system: the last id any journal handed out,
// 0 when there is none.
std::uint64_t CurrentEventID();

// The UUID of the device's event history as 36-character upper-case text;
// "no event journal UUID for the device" when the device has no journal.
Result<std::string> EventsUUID(std::uint64_t dev);

// The events at or under path (and the events that concern every path:
// drops, wrapped ids, a rescan asked for a folder holding path) with ids
// above since, in id order. The journal of path's device is read; no
// journal is "event journal stream for %s: -2". A replay that does not end
// within wait, or runs out of memory, is ErrReplayUnfinished, never a
// partial list.
Result<std::vector<Event>> ReplayEvents(const std::string& path,
                                        std::uint64_t since,
                                        std::chrono::nanoseconds wait);

// ReplayEvents' reading, on the calling thread: ErrReplayUnfinished once
// the deadline passes or abandoned is set (looked at every few thousand
// records), or when memory runs out. For a caller that bounds the wait
// with a thread of its own.
Result<std::vector<Event>> ReplayEventsUntil(
    const std::string& path, std::uint64_t since,
    std::chrono::steady_clock::time_point deadline,
    const std::atomic<bool>& abandoned);

// The writer side, for a recorder. Starts a new history for the device:
// a fresh UUID, no events; ids keep increasing across histories. Returns
// the UUID.
Result<std::string> StartJournal(std::uint64_t dev);

// One change to record: the folder's absolute path and the flags.
struct JournalEntry {
  std::string Path;
  std::uint32_t Flags = 0;
  bool operator==(const JournalEntry&) const = default;
};

// Appends the entries to the device's journal (started when missing), each
// with the next id, durably and under the journal's lock; returns the last
// id given.
Result<std::uint64_t> AppendEvents(std::uint64_t dev,
                                   std::span<const JournalEntry> entries);

// ---- what only the recorder (brevane-recorder) calls ----

// Claims the journal folder for a recorder: locks "recorder.lock"
// exclusively and returns its descriptor, which the recorder keeps open for
// as long as it records. From then on readers trust the journals only
// while that lock is held, so a recorder that dies (even by SIGKILL) makes
// every device's history unusable (EventsUUID fails, a replay ends in a
// drop) until a recorder starts the journals again. Fails when another
// recorder holds the folder.
Result<int> ClaimRecording();

// Removes the device's journal and its unwatched-folder list: nothing is
// being recorded for it any more.
Status DropJournal(std::uint64_t dev);
// The devices that have a journal in the folder.
std::vector<std::uint64_t> JournalDevices();

// Replaces the device's list of folders that the recorder could not watch
// (an empty list removes it). A replay adds a MustScanSubDirs event for
// every listed folder that bears on its path, whatever the ids, so the
// part no watch covers is always listed again.
Status SetUncovered(std::uint64_t dev, const std::vector<std::string>& folders);

// Cuts the oldest records of the device's journal when it is larger than
// max_bytes, keeping about half of that: same history UUID, first id
// raised past the records cut (a replay from before them answers with a
// drop). Returns whether it cut.
Result<bool> TrimJournal(std::uint64_t dev, std::uint64_t max_bytes);

}  // namespace brevane::bridge
