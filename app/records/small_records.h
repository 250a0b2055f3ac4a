// Small records of the `status` and `disk` replies: the saved indexes, the
// background agent's Full Disk Access record and the configured roots no
// index covers yet.
#pragma once

#include <optional>
#include <string>

#include "app/records/decode.h"
#include "app/records/node_name.h"

namespace brevane::kit {

// One saved index of the `status` reply's `indexes` list.
struct IndexEntry {
  NodeName root;
  std::string path;     // the index file
  std::string created;  // RFC 3339, as the engine writes it
  Json ToJSON() const;
  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

// The `agent_full_disk_access` object of the `status` reply.
struct AccessState {
  std::string state;  // "granted", "not_granted", "unknown"
  // true for "granted", false for "not_granted", nothing otherwise.
  std::optional<bool> granted() const;
  friend bool operator==(const AccessState&, const AccessState&) = default;
};

// A configured root that no saved index covers (`disk` reply). The engine
// writes a path that is not plain UTF-8 in a name's object form; it is
// kept as its repaired text rather than losing the whole list over it.
struct NeverScanned {
  std::string path;
  std::string label;  // the home folder written as "~"
  Json ToJSON() const;
  friend bool operator==(const NeverScanned&, const NeverScanned&) = default;
};

Status Decode(const Json& value, IndexEntry& out);
Status Decode(const Json& value, AccessState& out);
Status Decode(const Json& value, NeverScanned& out);

// A text key that may also come as a name's object form (the engine's form
// for names that are not plain UTF-8): the name's repaired text.
struct NameText {
  std::string text;
};
Status Decode(const Json& value, NameText& out);

}  // namespace brevane::kit
