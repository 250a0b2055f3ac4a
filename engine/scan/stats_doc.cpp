/*
 * Gathers the top-level members in a sorted map and writes them out as one JSON object. Start
 * loads the caller's keys first, so the setters and Finish replace any caller key of the same
 * name. The setters may run in either order, as the map fixes the order of the output. Finish
 * comes last and once, because it moves the values out.
 */
#include "scan/stats_doc.h"

#include <exception>

#include "cli/json.h"
#include "cli/json_parse.h"
#include "cli/names.h"

namespace brevane::scan {

Result<StatsDocument> StatsDocument::Start(std::string_view caller) {
  StatsDocument doc;
  if (caller.empty()) return doc;
  auto parsed = cli::ParseOrderedJSON(caller);
  if (!parsed) return Fail(parsed.error().Wrap("scan: statistics"));
  if (!parsed->is_object()) return doc;
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    doc.members_[it.key()] = std::move(it.value());
  }
  return doc;
}

void StatsDocument::SetIncomplete(const IncompleteList* list) {
  if (list == nullptr || list->empty()) {
    // An explicit null also replaces an "incomplete" key that came from the caller.
    members_["incomplete"] = nullptr;
    return;
  }
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  for (const Incomplete& inc : *list) {
    nlohmann::ordered_json entry;
    entry["path_b64"] = cli::Base64(inc.Path);
    entry["error"] = inc.Err.message();
    arr.push_back(std::move(entry));
  }
  members_["incomplete"] = std::move(arr);
}

void StatsDocument::SetWumps(const bvx::Wumps& w) {
  nlohmann::ordered_json obj = nlohmann::ordered_json::object();
  for (const auto& [pattern, summary] : w) obj[pattern] = WumpJSON(summary);
  members_["wumps"] = std::move(obj);
}

std::string StatsDocument::Finish(const Stats& stats) {
  members_["scan"] = StatsJSON(stats);
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  // The ordered object keeps the map's sorted order.
  for (auto& [key, value] : members_) doc[key] = std::move(value);
  return cli::DumpJSON(doc);
}

}  // namespace brevane::scan
