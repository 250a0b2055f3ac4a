// The settings and privacy facts the reply records and scan texts use:
// the agent's scan interval as configured, and the `status` reply's
// `privacy` document (protected and cloud folders and what they cost).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/records/decode.h"

namespace brevane::kit {

// The agent's scan interval setting.
enum class ScanEvery { manual, h1, h6, h12, h24, w1 };

// The interval as configured: one of the settings' choices, or a number of
// hours (above 0).
struct ScanFrequency {
  std::variant<ScanEvery, double> value;
  static ScanFrequency option(ScanEvery every) { return {every}; }
  static ScanFrequency hours(double h) { return {h}; }
  friend bool operator==(const ScanFrequency&, const ScanFrequency&) = default;
};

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
