// The `status` reply's `privacy` document: protected and cloud folders and
// what they cost.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/records/decode.h"

namespace brevane::kit {

// Folder labels ("~/Desktop"): the key of every remembered answer.
using Labels = std::set<std::string, std::less<>>;

struct PrivacyDoc {
  struct Folder {
    // A path the engine sent as a name's object form keeps its display
    // text.
    std::string path;
    std::string label;  // "~/..." under the home folder
    std::string kind;   // "protected" or "cloud"
    std::string state;  // "measured", "needs_permission", ...
    std::optional<std::uint64_t> bytes;
    std::optional<std::string> measuredAt;  // RFC 3339
    // The last component of the label: "Mail" for "~/Library/Mail".
    std::string name() const;
    friend bool operator==(const Folder&, const Folder&) = default;
  };

  // What still needs permission once some folders are allowed.
  struct Still {
    std::int64_t count = 0;
    std::uint64_t bytes = 0;  // a folder of unknown size adds nothing
    friend bool operator==(const Still&, const Still&) = default;
  };

  std::vector<Folder> folders;
  std::int64_t needsPermission = 0;
  std::uint64_t unmeasuredBytes = 0;
  std::int64_t unmeasuredUnknown = 0;
  bool fullDiskAccess = false;
  bool fullDiskAccessKnown = true;

  // The folders whose state is "needs_permission", in the document's order.
  std::vector<Folder> needing() const;
  // The needing folders whose label is not allowed (labels, not paths, are
  // compared); nothing at all with Full Disk Access.
  Still still(const Labels& allowed) const;

  friend bool operator==(const PrivacyDoc&, const PrivacyDoc&) = default;
};

Status Decode(const Json& value, PrivacyDoc& out);
Status Decode(const Json& value, PrivacyDoc::Folder& out);

}  // namespace brevane::kit
