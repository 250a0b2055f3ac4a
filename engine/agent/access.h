// The agent's Full Disk Access record, <store>/access.json. Access is
// granted per executable, and the access that matters for background scans
// is that of the agent's own copy of the engine, <store>/bin/brevane. Only
// that copy, run by the service manager, records its probe's answer; every
// other process (a terminal's brevane, the app's engine) reports the
// record as the agent's access. The file is one compact JSON object with
// no trailing newline, mode 0600:
//
//   full_disk_access        bool     the answer
//   full_disk_access_known  bool     always true when written
//   at                      string   when, RFC 3339 UTC with fraction
//   inode                   uint     the copy's inode at that time
//   identifier              string   the copy's signing identifier (left out
//                                    when empty)
//   team                    string   the copy's signing team (left out when
//                                    empty)
//
// The record belongs to the copy it was measured for: readers ignore it
// once the copy's inode changed, and a replacement of the copy keeps it
// only when both copies carry the same signing team and identifier. A copy
// that is not signed (every ELF build of this system) has no team, so its
// record never passes to another copy: after a replacement the access is
// unknown until the new copy's next tick probes again.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "agent/fda_probe.h"
#include "agent/service_launch.h"
#include "cli/time.h"
#include "errors/error.h"

namespace brevane::agent {

struct Access {
  bool FullDiskAccess = false;
  bool Known = false;  // false: the empty record, access unknown
  cli::Time At{};
  std::uint64_t Inode = 0;
  std::string Identifier;
  std::string Team;
  bool operator==(const Access&) const = default;
};

// <store>/access.json and the agent's copy of the engine, <store>/bin/brevane.
std::string AccessPath(const std::string& store_dir);
std::string AgentCopyPath(const std::string& store_dir);

// The inode number of the file at path (symbolic links followed).
Result<std::uint64_t> InodeOf(const std::string& path);

// The record's file form.
std::string EncodeAccess(const Access& access);
// Writes the record to access.json (temporary file, sync, rename; 0600).
Status WriteAccess(const std::string& store_dir, const Access& access);

// The record of the agent's copy at copy_path: the empty record unless
// access.json decodes, is known and names the copy's current inode. Where
// no folder needs consent (consent.h) the access is granted and known,
// checked at the record's time or else now.
Access ReadAgentAccess(const std::string& store_dir,
                       const std::string& copy_path);

// Run by every tick: probes and records the answer, but only in the agent's
// copy as the service manager runs it, and only a known answer. Returns
// whether a record was written.
bool RecordAccess(const std::string& store_dir, const std::string& home,
                  cli::Time now);
// The recording step with the probe's answer and the process facts given.
bool RecordAccessWith(const std::string& store_dir, FdaAnswer answer,
                      cli::Time now, const LaunchFacts& facts);

// Run after every replacement of the agent's copy: keeps the record (with
// the new inode) when the new copy is signed by the same team with the
// same identifier as the record says; otherwise removes access.json.
Status CarryAccess(const std::string& store_dir, const std::string& new_copy);

// ReadAgentAccess for this user's store and copy; empty when the store
// directory is unknown.
Access AgentAccess();

// The record as reports show it: "state" ("unknown", "granted" or
// "not_granted"), "checked_at" (whole-second UTC RFC 3339, null when
// unknown) and, when known, "checked_at_age_s".
nlohmann::json AccessDoc(const Access& access, cli::Time now);

}  // namespace brevane::agent
