/*
 * Renders a finished scan as text or as one JSON document. The text puts the legend before the
 * summary and ledger lines; the JSON collects the small fields in memory, copies them to a stream
 * and then streams the tree as the last key. An error from the legend or the tree is returned at
 * once, and nothing after it is written.
 */
#include "scanrun/output.h"

#include <fmt/format.h>

#include <chrono>

#include "cli/duration.h"
#include "cli/names.h"
#include "cli/output.h"
#include "cli/sizes.h"
#include "report/json_node.h"
#include "report/legend.h"

namespace brevane::scanrun {

std::string summaryLine(const scan::Stats& s) {
  using std::chrono::milliseconds;
  const auto elapsed = std::chrono::round<milliseconds>(s.Elapsed);
  // The rate uses the unrounded time: 3000 entries in 1.5006 s give 1999 a second, while the
  // duration prints as 1.501s.
  const double secs = std::chrono::duration<double>(s.Elapsed).count();
  // A walk too quick to time has no meaningful rate.
  const double rate = secs > 0 ? static_cast<double>(s.Entries) / secs : 0;
  const std::string timedOut =
      s.TimedOut > 0 ? fmt::format(" ({} folders didn't answer)", s.TimedOut)
                     : std::string();
  return fmt::format(
      "{} dirs, {} files, {} errors{}, {} shared objects, {}, "
      "{:.0f} entries/s",
      s.Dirs, s.Files, s.Errors, timedOut, s.SharedObjects,
      cli::FormatDuration(elapsed), rate);
}

std::string ledgerLine(const ledger::ScanLedger& l) {
  if (!l.Available) return "Ledger: " + l.Reason;
  // The residual is signed because more can be attributed than was consumed: 3072 less 4096 is
  // -1024, shown as −1.0 KiB.
  return fmt::format(
      "Unaccounted: {} ({} consumed \u2212 {} attributed, "
      "source {})",
      cli::signedHuman(l.Equation.Residual), cli::human(l.Equation.Consumed),
      cli::human(l.Equation.Attributed), l.Source);
}

Status writeScanText(std::FILE* out, const report::DirSource& index,
                     const scanOutcome& o, int depth, int top) {
  if (Status st = report::writeLegend(out, index, depth, top); !st) return st;
  std::string text =
      fmt::format("\n{}\n{}\n", summaryLine(o.stats), ledgerLine(o.ledger));
  if (o.index) text += fmt::format("Index: {}\n", *o.index);
  return cli::WriteText(out, text);
}

Status writeScanJSON(std::FILE* out, const report::DirSource& index,
                     const scanOutcome& o, int depth, int top, bool indent) {
  // An ordered object keeps its keys in the order they are set here, which is the order the loop
  // below writes them in.
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  if (o.incomplete.empty()) {
    doc["incomplete"] = nullptr;
  } else {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const scan::Incomplete& inc : o.incomplete) {
      nlohmann::ordered_json item = nlohmann::ordered_json::object();
      item["error"] = inc.Err.message();
      // A Linux path may hold bytes that aren't valid UTF-8, which a JSON string can't carry as
      // they are, so it goes through encodeName.
      item["path"] = nlohmann::ordered_json(cli::encodeName(inc.Path));
      list.push_back(std::move(item));
    }
    doc["incomplete"] = std::move(list);
  }
  doc["index"] = o.index ? nlohmann::ordered_json(*o.index)
                         : nlohmann::ordered_json(nullptr);
  doc["ledger"] = o.ledger;
  doc["root"] = o.root;
  doc["stats"] = scan::StatsJSON(o.stats);

  cli::JSONStream stream(out, indent);
  stream.BeginObject();
  for (const auto& [key, value] : doc.items()) {
    stream.Key(key);
    stream.Value(value);
  }
  stream.Key("tree");
  // An error returns before End and Finish, so whatever has reached out by then must not be taken
  // for a whole document.
  if (Status st = report::streamLegendJSON(stream, index, 0, depth, top); !st) {
    return st;
  }
  stream.End();
  return stream.Finish();
}

}  // namespace brevane::scanrun
