// What the scan command prints on standard output: the legend, summary and
// ledger lines, or the result document of --json.
#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bvx/reader.h"
#include "errors/error.h"
#include "ledger/scan_ledger.h"
#include "report/dir_source.h"
#include "scan/incomplete.h"
#include "scan/stats.h"

namespace brevane::scanrun {

// What a finished scan prints.
struct scanOutcome {
  std::string root;                  // canonical
  std::optional<std::string> index;  // none when the index was not kept
  scan::Stats stats;
  scan::IncompleteList incomplete;
  ledger::ScanLedger ledger;
};

// "%d dirs, %d files, %d errors%s, %d shared objects, %s, %.0f entries/s".
std::string summaryLine(const scan::Stats& stats);
// "Unaccounted: ..." for an available ledger, else "Ledger: <reason>".
std::string ledgerLine(const ledger::ScanLedger& l);

// The legend of the index (or of the walk read as one), a blank line, the
// summary, the ledger line and "Index: <path>" when kept.
Status writeScanText(std::FILE* out, const report::DirSource& index,
                     const scanOutcome& o, int depth, int top);

// Writes the result document (incomplete, index, ledger, root, stats,
// tree), indented or as one line, and a final newline. The tree is written
// as it is read from the index, so that a tree printed to any depth never
// sits in memory whole.
Status writeScanJSON(std::FILE* out, const report::DirSource& index,
                     const scanOutcome& o, int depth, int top, bool indent);

}  // namespace brevane::scanrun
