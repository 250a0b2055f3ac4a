// The statistics document of an index: the caller's keys, then
// "incomplete" (the folders and entries the walk could not read), "scan"
// (the Stats record) and "wumps", top-level keys in byte order.
//
// Paths are bytes and error texts may carry bytes from the file system
// that are not UTF-8: paths go in as Base64 and the document is written
// with the engine's JSON writer, which never fails on a bad byte.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "scan/incomplete.h"
#include "scan/stats.h"

namespace brevane::scan {

class StatsDocument {
 public:
  // Takes the caller's document (empty: none). A document that is not
  // JSON fails with "scan: statistics: ..."; one that is not an object
  // contributes no keys.
  static Result<StatsDocument> Start(std::string_view caller);

  // Sets "incomplete": an array of {"path_b64", "error"}, null when empty.
  void SetIncomplete(const IncompleteList* list);
  // Sets "wumps".
  void SetWumps(const bvx::Wumps& w);
  // Sets "scan" to the record and returns the whole document.
  std::string Finish(const Stats& stats);

 private:
  std::map<std::string, nlohmann::ordered_json> members_;
};

}  // namespace brevane::scan
