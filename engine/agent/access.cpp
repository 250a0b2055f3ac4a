/*
 * Records whether the agent's copy of the engine has Full Disk Access and reports that answer to
 * other processes. RecordAccess checks that it runs as that copy, probes, and hands the answer to
 * RecordAccessWith, which stamps it with the copy's inode and signer and writes access.json.
 * ReadAgentAccess goes the other way and drops a record whose inode no longer matches the copy.
 * The inode ties the two sides together, so CarryAccess must run after the copy is replaced, to
 * move the record to the new inode or delete it. AccessDoc turns the result into report form.
 */
#include "agent/access.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "agent/config.h"
#include "agent/consent.h"
#include "agent/paths.h"
#include "agent/write_file.h"
#include "cli/clock.h"
#include "cli/json.h"
#include "cli/json_parse.h"
#include "codesig/signer.h"
#include "files/temp_file.h"

namespace brevane::agent {
namespace {

// The record is a few hundred bytes; anything larger is not one.
constexpr std::uint64_t kMaxAccessBytes = 64u << 10;

// The path with symbolic links resolved when it exists, else cleaned.
std::string Resolved(const std::string& path) {
  char buf[PATH_MAX];
  // Needed because a store reached through a symbolic link would otherwise never compare equal to
  // the path of the running executable.
  if (::realpath(path.c_str(), buf) != nullptr) return buf;
  return CleanPath(path);
}

// The record in access.json, exactly as written; nothing when the file is
// missing, unreadable or not a record.
std::optional<Access> ReadRecord(const std::string& store_dir) {
  const std::string path = AccessPath(store_dir);
  struct stat st {};
  // Checked before opening: a FIFO at this path could block the read, and an oversized file would
  // be loaded whole.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > kMaxAccessBytes) {
    return std::nullopt;
  }
  auto text = files::ReadFile(path);
  // The size is tested again because the file can grow between stat and read.
  if (!text || text->size() > kMaxAccessBytes) return std::nullopt;
  auto doc = cli::ParseJSON(*text, 8);
  if (!doc || !doc->is_object()) return std::nullopt;
  Access a;
  // A null member counts as absent and leaves the field at its default. The pointer leads into doc
  // and is valid only as long as doc is.
  auto member = [&doc](const char* key) -> const nlohmann::json* {
    auto it = doc->find(key);
    return it == doc->end() || it->is_null() ? nullptr : &*it;
  };
  const nlohmann::json* granted = member("full_disk_access");
  const nlohmann::json* known = member("full_disk_access_known");
  const nlohmann::json* at = member("at");
  const nlohmann::json* inode = member("inode");
  const nlohmann::json* identifier = member("identifier");
  const nlohmann::json* team = member("team");
  // One member of the wrong type rejects the whole record, so a half-read answer is never used. An
  // inode of -1 or 1.5 fails here, as it is not an unsigned integer.
  if ((granted != nullptr && !granted->is_boolean()) ||
      (known != nullptr && !known->is_boolean()) ||
      (at != nullptr && !at->is_string()) ||
      (inode != nullptr && !inode->is_number_unsigned()) ||
      (identifier != nullptr && !identifier->is_string()) ||
      (team != nullptr && !team->is_string())) {
    return std::nullopt;
  }
  if (granted != nullptr) a.FullDiskAccess = granted->get<bool>();
  if (known != nullptr) a.Known = known->get<bool>();
  if (at != nullptr) {
    auto t = cli::ParseRFC3339(at->get_ref<const std::string&>());
    if (!t) return std::nullopt;
    a.At = *t;
  }
  if (inode != nullptr) a.Inode = inode->get<std::uint64_t>();
  if (identifier != nullptr) a.Identifier = identifier->get<std::string>();
  if (team != nullptr) a.Team = team->get<std::string>();
  return a;
}

}  // namespace

std::string AccessPath(const std::string& store_dir) {
  return JoinPath(store_dir, "access.json");
}

std::string AgentCopyPath(const std::string& store_dir) {
  return JoinPath(store_dir, "bin/brevane");
}

Result<std::uint64_t> InodeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FailErrno(errno, "stat " + path);
  return static_cast<std::uint64_t>(st.st_ino);
}

std::string EncodeAccess(const Access& access) {
  // The ordered form keeps the members in the order they are set below.
  nlohmann::ordered_json doc;
  doc["full_disk_access"] = access.FullDiskAccess;
  doc["full_disk_access_known"] = access.Known;
  doc["at"] = cli::FormatRFC3339Nano(access.At);
  doc["inode"] = access.Inode;
  // A left-out member reads back as the empty string, so encoding and reading agree.
  if (!access.Identifier.empty()) doc["identifier"] = access.Identifier;
  if (!access.Team.empty()) doc["team"] = access.Team;
  return cli::DumpJSON(doc);
}

Status WriteAccess(const std::string& store_dir, const Access& access) {
  return WriteFileAtomic(AccessPath(store_dir), EncodeAccess(access), 0600);
}

namespace {

// The inode decides whose answer this is: a record made for inode 41 yields the empty record once
// the copy has inode 42, and so does a copy that cannot be read.
Access RecordOfCopy(const std::string& store_dir,
                    const std::string& copy_path) {
  std::optional<Access> record = ReadRecord(store_dir);
  if (!record || !record->Known) return {};
  auto inode = InodeOf(copy_path);
  if (!inode || *inode != record->Inode) return {};
  return *record;
}

}  // namespace

Access ReadAgentAccess(const std::string& store_dir,
                       const std::string& copy_path) {
  Access access = RecordOfCopy(store_dir, copy_path);
  if (ConsentGuarded()) return access;
  // Nothing guards a folder here, so the agent has that access whatever
  // was recorded, and since whenever it is asked.
  if (!access.Known) access.At = cli::clockNow();
  access.FullDiskAccess = true;
  access.Known = true;
  return access;
}

bool RecordAccessWith(const std::string& store_dir, FdaAnswer answer,
                      cli::Time now, const LaunchFacts& facts) {
  // An unknown answer writes nothing, so an earlier record stays in place.
  if (!answer.known || !RunAsAgentService(facts)) return false;
  const std::string copy = AgentCopyPath(store_dir);
  if (facts.exe.empty() || CleanPath(facts.exe) != Resolved(copy)) {
    return false;
  }
  auto inode = InodeOf(copy);
  if (!inode) return false;
  Access record{answer.granted, true, now, *inode, "", ""};
  // The signer is optional. Without one both fields stay empty, and CarryAccess will not pass the
  // record to another copy.
  if (auto signer = codesig::ReadSigner(copy)) {
    record.Identifier = std::move(signer->Identifier);
    record.Team = std::move(signer->Team);
  }
  return WriteAccess(store_dir, record).has_value();
}

bool RecordAccess(const std::string& store_dir, const std::string& home,
                  cli::Time now) {
  // Read once and passed on, so that both path checks judge the same launch.
  const LaunchFacts facts = CurrentLaunch();
  // Checked before probing, so that other processes never probe for it.
  if (facts.exe.empty() ||
      CleanPath(facts.exe) != Resolved(AgentCopyPath(store_dir))) {
    return false;
  }
  return RecordAccessWith(store_dir, ProbeFullDiskAccess(home), now, facts);
}

Status CarryAccess(const std::string& store_dir, const std::string& new_copy) {
  const std::string path = AccessPath(store_dir);
  struct stat st {};
  // lstat, so that a dangling symbolic link still counts as present and is removed below. Other
  // errors go on to the removal, which reports them if it fails too.
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return {};

  // The team must not be empty: two unsigned copies would otherwise match on empty strings and
  // pass the access on.
  if (std::optional<Access> record = ReadRecord(store_dir);
      record && record->Known && !record->Team.empty()) {
    auto signer = codesig::ReadSigner(new_copy);
    auto inode = InodeOf(new_copy);
    if (signer && inode && signer->Team == record->Team &&
        signer->Identifier == record->Identifier) {
      if (*inode == record->Inode) return {};
      // Only the inode changes; the answer and its time remain those of the original probe.
      record->Inode = *inode;
      // A failed write falls through to the removal, so no record with the old inode stays behind.
      if (WriteAccess(store_dir, *record)) return {};
    }
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return FailErrno(errno, "remove " + path);
  }
  return {};
}

Access AgentAccess() {
  auto store = Dir();
  if (!store) return {};
  return ReadAgentAccess(*store, AgentCopyPath(*store));
}

nlohmann::json AccessDoc(const Access& access, cli::Time now) {
  nlohmann::json doc = nlohmann::json::object();
  // Both members are set first so that they are present even when the access is unknown.
  doc["state"] = "unknown";
  doc["checked_at"] = nullptr;
  if (access.Known) {
    doc["state"] = access.FullDiskAccess ? "granted" : "not_granted";
    cli::withTime(doc, "checked_at", access.At, now);
  }
  return doc;
}

}  // namespace brevane::agent
