// Every line the engine's server writes, reply or event, decoded once into
// one flat record of optional fields: a reply fills the few fields of its
// operation. Keys are strict (a bad value drops the whole line) or lenient
// (a bad value leaves only that field absent) as listed in response.cpp.
// Replies shaped as documents of their own (the stops document, the
// forecast series) are decoded again from `raw`, the line's bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/records/breadcrumb.h"
#include "app/records/decode.h"
#include "app/records/explain_facts.h"
#include "app/records/growth_records.h"
#include "app/records/node_name.h"
#include "app/records/privacy_doc.h"
#include "app/records/scan_history.h"
#include "app/records/small_records.h"
#include "app/records/tree_node.h"
#include "errors/error.h"

namespace brevane::kit {

// What a tree's growth figures are measured against.
struct GrowthBaseInfo {
  std::string at;  // RFC 3339
  std::optional<bool> fallback;
  friend bool operator==(const GrowthBaseInfo&,
                         const GrowthBaseInfo&) = default;
};

struct Response {
  std::optional<std::int64_t> id;
  std::optional<bool> ok;
  std::optional<std::string> error;
  std::optional<std::string> event;
  std::optional<TreeNode> node;
  std::optional<bool> truncated;
  std::optional<std::string> volume;
  std::optional<GrowthBaseInfo> growthBase;
  std::optional<std::string> h;
  std::optional<std::vector<Ancestor>> ancestors;
  std::optional<NodeName> path;
  std::optional<std::string> verdict;
  std::optional<ExplainFacts> explain;
  // The reply line without its newline; set by the engine client.
  std::optional<std::string> raw;
  std::optional<Forecast> forecast;
  std::optional<std::uint64_t> avail;
  std::optional<std::uint64_t> capacity;
  std::optional<std::string> at;
  std::optional<std::int64_t> unaccountedRaw;
  std::optional<std::uint64_t> overcount;
  std::optional<std::vector<NeverScanned>> neverScanned;
  std::optional<std::string> hint;
  std::optional<std::map<std::string, GrowthReport>> culprits;
  std::optional<std::vector<IndexEntry>> indexes;
  std::optional<std::vector<ScanHistory>> scans;
  std::optional<bool> fullDiskAccess;
  std::optional<bool> fullDiskAccessKnown;
  std::optional<PrivacyDoc> privacy;
  std::optional<AccessState> agentFullDiskAccess;
  std::optional<std::string> root;
  std::optional<bool> started;
  std::optional<std::string> index;
  std::optional<std::int64_t> dirs;
  std::optional<std::int64_t> entries;
  std::optional<std::uint64_t> bytes;
  std::optional<std::int64_t> dirsDone;
  std::optional<std::int64_t> entriesDone;
  std::optional<std::int64_t> estimatedTotal;
  std::optional<double> etaSeconds;
  std::optional<double> rate;
  std::optional<std::string> currentPath;
  std::optional<std::string> phase;
  std::optional<std::string> mode;
  // A failed scan's last lines on its standard error, joined by newlines.
  std::optional<std::string> stderrText;

  // Every field absent: for places that need a reply none was asked for.
  static Response empty() { return {}; }
};

// The deepest nesting a line may have; deeper lines fail to decode.
inline constexpr int kMaxLineDepth = 512;

// Decodes one JSON value (which must be an object).
Status Decode(const Json& value, Response& out);
Status Decode(const Json& value, GrowthBaseInfo& out);

// Parses and decodes one line of the engine's output. Errors: the JSON
// reader's message, or the first strict key that failed.
Result<Response> DecodeResponse(std::string_view line);

namespace Breadcrumbs {
// One breadcrumb per ancestor, root first: the name's display text, or
// for a path its last component.
std::vector<Breadcrumb> from(
    const std::vector<std::pair<std::string, NodeName>>& ancestors);
}  // namespace Breadcrumbs

}  // namespace brevane::kit
