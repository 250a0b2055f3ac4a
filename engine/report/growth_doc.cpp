/*
 * Turns a finished growth report into the JSON document and into readable culprit labels.
 * growthDoc writes the roots, the volume figures and three culprit lists; each culprit passes
 * through culpritJSON, which takes its label from culpritLabel. Byte amounts appear as a number
 * and again as text under the same key with "_h" added. Path fields use the encoded form of a
 * name, while labels use the display form. The caller passes in now, so all time fields refer to
 * the same moment.
 */
#include "report/growth_doc.h"

#include <fmt/format.h>

#include "cli/json.h"
#include "cli/names.h"
#include "cli/sizes.h"
#include "report/texts.h"

namespace brevane::report {

namespace {

cli::Time SampleTime(std::int64_t unix_seconds) {
  return cli::Time(std::chrono::seconds(unix_seconds));
}

// Null tells a reader that there is no path, which an empty string would leave open.
nlohmann::json NameOrNull(const std::string& path) {
  if (path.empty()) return nullptr;
  return cli::encodeName(path);
}

// The unsigned subtraction may wrap, and the cast turns it back into a negative number: from 8 to
// 5 gives -3. This holds as long as the true difference fits in 64 signed bits.
std::int64_t Diff(std::uint64_t to, std::uint64_t from) {
  return static_cast<std::int64_t>(to - from);
}

nlohmann::json VolumeJSON(GrowthTime now, const LedgerGrowth& l) {
  nlohmann::json v = nlohmann::json::object();
  cli::withTime(v, "from_at", SampleTime(l.From.T), now);
  cli::withTime(v, "to_at", SampleTime(l.To.T), now);
  const std::int64_t in_use = Diff(l.To.CapacityInUse, l.From.CapacityInUse);
  v["capacity_in_use_delta"] = in_use;
  v["capacity_in_use_delta_h"] = plusH(in_use);
  v["indexed_delta"] = l.Indexed;
  v["indexed_delta_h"] = plusH(l.Indexed);
  // Both ends must be known, as subtracting the kUnknown marker would give a meaningless number.
  // Otherwise the keys stay present with null, so that unknown differs from a change of 0.
  if (l.From.SwapUsed != forecast::kUnknown &&
      l.To.SwapUsed != forecast::kUnknown) {
    const std::int64_t swap = Diff(l.To.SwapUsed, l.From.SwapUsed);
    v["swap_delta"] = swap;
    v["swap_delta_h"] = plusH(swap);
  } else {
    v["swap_delta"] = nullptr;
    v["swap_delta_h"] = nullptr;
  }
  if (l.From.Snapshots != forecast::kUnknown &&
      l.To.Snapshots != forecast::kUnknown) {
    // A number of snapshots, not bytes, so it has no "_h" text.
    v["snapshots_delta"] = Diff(l.To.Snapshots, l.From.Snapshots);
  } else {
    v["snapshots_delta"] = nullptr;
  }
  v["swap_inside_indexed_root"] = l.SwapInside;
  // Turns a fraction into a percentage: 0.9 becomes 90.
  v["compared_coverage_pct"] = 100 * l.Coverage;
  v["partial"] = l.Partial;
  return v;
}

nlohmann::json CulpritList(const std::vector<growth::Culprit>& list) {
  // Starts as an array because a default json value is null; an empty list must come out as [].
  nlohmann::json out = nlohmann::json::array();
  for (const growth::Culprit& c : list) out.push_back(culpritJSON(c));
  return out;
}

}  // namespace

// The keys up to unsure are always present. The later ones are written only where they apply, so a
// reader must test for them instead of expecting null.
nlohmann::json culpritJSON(const growth::Culprit& c) {
  nlohmann::json o = nlohmann::json::object();
  o["path"] = NameOrNull(c.Path);
  o["kind"] = c.Kind;
  o["label"] = culpritLabel(c);
  o["delta"] = c.Delta;
  o["delta_h"] = deltaH(c.Delta, c.Approx, c.Kind);
  o["approx"] = c.Approx;
  o["unsure"] = c.Unsure;
  if (c.Spread) {
    o["spread"] = true;
    // A number of its own, not the length of top_children.
    o["growing_children"] = c.Children;
    nlohmann::json kids = nlohmann::json::array();
    for (const growth::Child& k : c.TopChildren) {
      kids.push_back({{"path", cli::encodeName(k.Path)},
                      {"delta", k.Delta},
                      {"delta_h", deltaH(k.Delta, k.Approx, "dir")},
                      {"approx", k.Approx},
                      {"unsure", k.Unsure}});
    }
    o["top_children"] = std::move(kids);
  }
  if (c.Unexplained > 0) {
    o["unexplained"] = c.Unexplained;
    o["unexplained_h"] = plusH(c.Unexplained);
  }
  if (!c.From.empty()) {
    o["from"] = cli::encodeName(c.From);
    o["size"] = c.Size;
    o["size_h"] = cli::human(c.Size);
  }
  // moved_to is written only together with an amount, since without one there is no destination to
  // name.
  if (c.MovedOut != 0) {
    o["moved_out"] = c.MovedOut;
    o["moved_out_h"] = cli::human(c.MovedOut);
    o["moved_to"] = cli::encodeName(c.MovedTo);
  }
  if (c.Kind == "unaccounted" || c.Kind == "snapshots") {
    o["snapshots_added"] = c.SnapshotsAdded;
    o["scope"] = c.Scope;
  }
  return o;
}

// Kinds with a wording of their own return early. Any other kind, including one added later, falls
// through to the path with its notes at the end. The kinds are compared as exact strings.
std::string culpritLabel(const growth::Culprit& c) {
  if (c.Kind == "swap") return "swap files";
  if (c.Kind == "moved") {
    return fmt::format("moved {} \u2192 {} ({}; not growth)",
                       cli::displayName(c.From), cli::displayName(c.Path),
                       cli::human(c.Size));
  }
  if (c.Kind == "deleted") {
    // Folders under 16 MiB are not told apart from deleted ones here, so the text names both
    // possibilities.
    std::string s = fmt::format("{} (deleted, or now below 16 MiB)",
                                cli::displayName(c.Path));
    if (c.MovedOut != 0) {
      s += fmt::format("; {} of it moved to {}", cli::human(c.MovedOut),
                       cli::displayName(c.MovedTo));
    }
    return s;
  }
  if (c.Kind == "moved_out") {
    return fmt::format("{} (below 16 MiB now: {} moved to {})",
                       cli::displayName(c.Path), cli::human(c.MovedOut),
                       cli::displayName(c.MovedTo));
  }
  if (c.Kind == "snapshots") {
    return fmt::format(
        "APFS local snapshots (+{} in the window; consumed outside indexed "
        "directories, which cover \u2265 90 % of Data)",
        c.SnapshotsAdded);
  }
  if (c.Kind == "unaccounted") {
    // Only "compared" selects the first wording; any other scope gets the second. With two added
    // snapshots that one reads "outside indexed directories (local snapshots +2 in the same
    // window)".
    std::string s = c.Scope == "compared"
                        ? "outside the compared roots (some indexed roots "
                          "have no comparable history)"
                        : "outside indexed directories";
    if (c.SnapshotsAdded > 0) {
      s += fmt::format(" (local snapshots +{} in the same window)",
                       c.SnapshotsAdded);
    }
    return s;
  }
  std::string s = cli::displayName(c.Path);
  // The two notes are independent, and a culprit can carry both.
  if (c.Approx) s += " (appeared: moved in, or below 16 MiB before)";
  if (c.Unsure) {
    s += " (approximate until the next full scan: a new clone may count "
         "twice)";
  }
  return s;
}

nlohmann::json growthDoc(GrowthTime now, const GrowthReport& report) {
  nlohmann::json doc = nlohmann::json::object();
  doc["base"] = report.BaseLabel;
  // Whole seconds, with a fraction cut off: 24 hours gives 86400.
  doc["base_s"] =
      std::chrono::duration_cast<std::chrono::seconds>(report.BaseDuration)
          .count();
  nlohmann::json roots = nlohmann::json::array();
  for (const RootGrowth& g : report.Roots) {
    nlohmann::json o = nlohmann::json::object();
    o["root"] = cli::encodeName(g.Root);
    o["delta"] = g.Delta.Bytes;
    o["delta_h"] = deltaH(g.Delta.Bytes, g.Delta.Approx, "dir");
    o["unsure"] = g.Delta.Unsure;
    o["base_fallback"] = g.Fallback;
    o["data_volume"] = g.OnData;
    cli::withTime(o, "now_at", g.Now.Created, now);
    cli::withTime(o, "base_at", g.Base.Created, now);
    roots.push_back(std::move(o));
  }
  doc["roots"] = std::move(roots);
  nlohmann::json without = nlohmann::json::array();
  // Roots that could not be compared are listed apart with their reason, instead of appearing
  // above with a false delta of 0.
  for (const RootGrowth& g : report.WithoutBase) {
    // nlohmann::json reads a braced list of pairs that begin with strings as an object, so this
    // adds one object, not nested arrays.
    without.push_back(
        {{"root", cli::encodeName(g.Root)}, {"reason", g.Reason}});
  }
  doc["roots_without_base"] = std::move(without);
  // Without a ledger window the key stays, with null. The explicit json type gives both branches
  // of the conditional a common type.
  doc["volume"] =
      report.Ledger ? VolumeJSON(now, *report.Ledger) : nlohmann::json(nullptr);
  doc["total_growth"] = report.Total;
  doc["total_growth_h"] = plusH(report.Total);
  doc["culprits"] = CulpritList(report.Culprits);
  // Deletions and moves have lists of their own, so a reader does not mistake them for growth.
  doc["deleted"] = CulpritList(report.Deleted);
  doc["moves"] = CulpritList(report.Moves);
  return doc;
}

}  // namespace brevane::report
