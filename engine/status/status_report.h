// The overview of `brevane status`: in one document
// (brevane.status/1) or a short text: the disk's space and cached facts, the
// forecast, growth, the saved indexes and their freshness, the ledger, the
// retained history, the scan history, the largest directories, the known wumps
// and the carried folders. It reads saved files and cached facts only: it never
// scans and starts no process.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "report/top.h"

namespace brevane::status {

// The document and what its text needs besides it. `after` is the error
// that ends the command once the output is printed: no index (exit 3) or
// an index older than the --max-age limit (exit 4).
struct StatusReport {
  nlohmann::json doc;
  std::vector<report::TopEntry> top;
  std::string growth_line;
  std::optional<Error> after;
};
// Builds the report for the store of this process (BREVANE_HOME and the
// clock honoured). Errors are those that end the command before printing.
Result<StatusReport> statusReport(const std::string& base,
                                  std::chrono::nanoseconds max_age);

// The text form of the document.
std::string statusText(const nlohmann::json& doc,
                       const std::vector<report::TopEntry>& top,
                       const std::string& growth_line);

// The history line, or empty text when the document has no history keys.
std::string historyLine(const nlohmann::json& doc);

// An index's age as the Indexes line writes it: rounded to whole minutes,
// "1h5m0s", "45m0s", "0s".
std::string indexAge(std::int64_t seconds);

}  // namespace brevane::status
