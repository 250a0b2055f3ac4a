// Sizes of a folder that a scan did not read, as an earlier measurement
// found them. The carried-sizes file beside a root's newest index and the
// store-wide last-known table share this record and this layout:
//
//   {
//     "entries": [
//       {"path": ..., "top": ..., "attributed": ..., "naive": ...,
//        "exclusive": ..., "measured_at": ..., "reason": ..., "source": ...}
//     ]
//   }
//
// two-space indentation, a final newline, "source" left out when empty.
// measured_at is RFC 3339 with up to nine fraction digits and the local
// offset. A path that is not plain text is written as {"b64": ...} so that
// it survives byte for byte; reading accepts both forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/time.h"
#include "errors/error.h"

namespace brevane::carry {

using Time = cli::Time;

// The largest file of entries read (carried.json, last-known.json): far
// beyond what the protected folders of any disk fill, and small enough
// that a huge file in its place costs no time or memory.
inline constexpr std::uint64_t kMaxEntriesFileBytes = 16u << 20;

struct Entry {
  std::string Path;
  bool Top = false;  // the unread (or asked-for) folder itself
  std::uint64_t Attributed = 0;
  std::uint64_t Naive = 0;
  std::uint64_t Exclusive = 0;
  Time MeasuredAt{};
  std::string Reason;
  std::string Source;  // "scan of <root>"
  bool operator==(const Entry&) const = default;
};

// The whole document, ending in a newline. Never throws, whatever the
// bytes of the texts.
std::string EncodeEntries(const std::vector<Entry>& entries);
// The entries of a document; malformed JSON or a bad field is an error.
Result<std::vector<Entry>> DecodeEntries(std::string_view text);

// path equals folder or lies below it ("/" holds every absolute path); a
// byte comparison.
bool AtOrBelow(std::string_view path, std::string_view folder);

// Sorts by path in byte order, keeping the order of equal paths.
void SortByPath(std::vector<Entry>& entries);

}  // namespace brevane::carry
