/*
 * Words a finished growth report at three lengths: a block of lines, a single line, and short
 * phrases for a notification. The two longer forms show each selected culprit, unsure or not,
 * whereas growthWindow and notifyCulprit both start from FirstSure and so speak of the same
 * culprit. Order and selection are taken from the report as they are; the code here only groups,
 * shortens and formats. Paths go through tildePath or the display-name helper before they are
 * shown.
 */
#include "report/growth_text.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "agent/paths.h"
#include "cli/duration.h"
#include "cli/names.h"
#include "cli/sizes.h"
#include "report/growth_doc.h"
#include "report/texts.h"

namespace brevane::report {

namespace {

using namespace std::chrono_literals;

// "%12s": right-aligned in 12 characters (code points, not bytes), never
// cut.
std::string Column(std::string_view text) {
  std::size_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  std::string out;
  if (chars < 12) out.assign(12 - chars, ' ');
  out += text;
  return out;
}

std::int64_t NoCulpritFloor(std::int64_t total) {
  return growth::MinCulprit(total);
}

std::string LastElement(std::string_view path) {
  auto slash = path.rfind('/');
  // A path ending in a slash is kept whole, so "/" does not become an empty name; "/a/b" becomes
  // "b".
  if (slash != std::string_view::npos && slash + 1 < path.size()) {
    path.remove_prefix(slash + 1);
  }
  return cli::displayName(path);
}

// An unknown home folder gives an empty text, which tildePath takes as nothing to shorten.
std::string Home() {
  auto home = agent::HomeDir();
  return home ? *home : std::string();
}

// The pointer leads into the report's own list, so it holds only while the report lives and that
// list is unchanged.
const growth::Culprit* FirstSure(const GrowthReport& r) {
  for (const growth::Culprit& c : r.Culprits) {
    if (!c.Unsure) return &c;
  }
  return nullptr;
}

// Uses decimal units, unlike the GiB of the longer texts: 3,200,000,000 bytes give "+3.2 GB". The
// sign is added by hand so that a loss gets the same minus character as elsewhere.
std::string GB(std::int64_t bytes) {
  const double gb = static_cast<double>(std::llabs(bytes)) / 1e9;
  return fmt::format("{}{:.1f} GB", bytes < 0 ? "\u2212" : "+", gb);
}

}  // namespace

// Roots with the same reason share one group, in order of first appearance, as in "/a, /b
// (reason); /c (other)". No roots give an empty text.
std::string withoutLine(const std::vector<RootGrowth>& roots) {
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const RootGrowth& g : roots) {
    auto it = std::ranges::find(
        groups, g.Reason,
        &std::pair<std::string, std::vector<std::string>>::first);
    if (it == groups.end()) {
      groups.push_back({g.Reason, {}});
      // Adding to the vector may move its storage, so the iterator has to be taken anew.
      it = groups.end() - 1;
    }
    it->second.push_back(cli::displayName(g.Root));
  }
  std::string out;
  for (const auto& [reason, names] : groups) {
    if (!out.empty()) out += "; ";
    out += fmt::format("{} ({})", fmt::join(names, ", "), reason);
  }
  return out;
}

std::vector<std::string> growthLines(GrowthTime now, const GrowthReport& r) {
  if (r.Roots.empty()) {
    return {fmt::format("Growth over {}: no history yet: {}", r.BaseLabel,
                        withoutLine(r.WithoutBase))};
  }
  std::vector<std::string> lines;
  std::int64_t sum = 0;
  std::optional<GrowthTime> earliest;
  bool fallback = false;
  for (const RootGrowth& g : r.Roots) {
    // This sum keeps losses and includes roots on other volumes, so it can differ from the
    // report's Total, which sets the culprit floor below.
    sum += g.Delta.Bytes;
    fallback = fallback || g.Fallback;
    if (!earliest || g.Base.Created < *earliest) earliest = g.Base.Created;
  }
  std::string first = fmt::format("Growth over {}: {} in indexed roots",
                                  r.BaseLabel, plusH(sum));
  // The capacities are unsigned. When use falls from 10 to 7 the subtraction wraps, and the cast
  // to a signed value turns it back into -3.
  if (r.Ledger) {
    first += fmt::format(
        "; Data volume {} in use",
        plusH(static_cast<std::int64_t>(r.Ledger->To.CapacityInUse -
                                        r.Ledger->From.CapacityInUse)));
  }
  if (fallback) {
    auto ago = now - *earliest;
    // Rounding drops fractions the reader has no use for: whole minutes above one minute, whole
    // seconds up to that.
    ago = ago > 1min ? std::chrono::round<std::chrono::minutes>(ago)
                     : std::chrono::round<std::chrono::seconds>(ago);
    first += fmt::format(" (no summary that old: base is {} ago)",
                         cli::FormatDuration(ago));
  }
  lines.push_back(std::move(first));

  if (r.Culprits.empty()) {
    lines.push_back(
        "No culprit at or above " +
        cli::human(static_cast<std::uint64_t>(NoCulpritFloor(r.Total))));
  }
  for (const growth::Culprit& c : r.Culprits) {
    std::string line = fmt::format(
        "  {}  {}", Column(deltaH(c.Delta, c.Approx, c.Kind)), culpritLabel(c));
    if (c.Spread) {
      std::vector<std::string> kids;
      for (const growth::Child& k : c.TopChildren) {
        kids.push_back(fmt::format("{} {}", LastElement(k.Path),
                                   deltaH(k.Delta, k.Approx, "dir")));
      }
      line += fmt::format(" (spread across {} growing children: {})",
                          c.Children, fmt::join(kids, ", "));
    }
    if (c.Unexplained > 0) {
      line +=
          fmt::format(" ({} outside the entries below)", plusH(c.Unexplained));
    }
    lines.push_back(std::move(line));
  }
  for (std::size_t i = 0; i < r.Deleted.size() && i < 3; ++i) {
    const growth::Culprit& c = r.Deleted[i];
    lines.push_back(fmt::format("  {}  {}",
                                Column(deltaH(c.Delta, c.Approx, c.Kind)),
                                culpritLabel(c)));
  }
  for (std::size_t i = 0; i < r.Moves.size() && i < 3; ++i) {
    // The amount column stays blank because moved bytes are not growth; their size is part of the
    // label.
    lines.push_back(
        fmt::format("  {}  {}", Column(""), culpritLabel(r.Moves[i])));
  }
  if (!r.WithoutBase.empty()) {
    lines.push_back("No history yet: " + withoutLine(r.WithoutBase));
  }
  return lines;
}

std::string growthOneLine(const GrowthReport& r) {
  if (r.Roots.empty()) {
    return fmt::format(
        "Growth ({}): no history yet (needs two saved scans; brevane growth)",
        r.BaseLabel);
  }
  std::string culprits;
  if (r.Culprits.empty()) {
    culprits = fmt::format(
        "no culprit \u2265 {}",
        cli::human(static_cast<std::uint64_t>(NoCulpritFloor(r.Total))));
  } else {
    std::vector<std::string> parts;
    for (const growth::Culprit& c : r.Culprits) {
      parts.push_back(fmt::format("{} {}", culpritName(c),
                                  deltaH(c.Delta, c.Approx, c.Kind)));
    }
    culprits = fmt::format("{}", fmt::join(parts, ", "));
  }
  // Uses Total, which counts only growth on the Data volume, so it can be higher than the sum in
  // the headline of growthLines.
  return fmt::format("Growth ({}): {}; {} (details: brevane growth --base {})",
                     r.BaseLabel, plusH(r.Total), culprits, r.BaseLabel);
}

// The volume-level kinds are answered first because they have no path to shorten.
std::string culpritName(const growth::Culprit& c) {
  if (c.Kind == "swap") return "swap";
  if (c.Kind == "snapshots") return "APFS local snapshots";
  if (c.Kind == "unaccounted") {
    return c.Scope == "compared" ? "outside the compared roots"
                                 : "outside indexed directories";
  }
  return tildePath(c.Path);
}

std::string tildePath(std::string_view path) { return tildePath(path, Home()); }

// Trailing slashes are removed first so that the character after the prefix can be tested for a
// folder boundary. A home of "/" is left out, since every absolute path would otherwise match.
std::string tildePath(std::string_view path, std::string_view home) {
  while (home.size() > 1 && home.ends_with('/')) home.remove_suffix(1);
  if (!home.empty() && home != "/" && path.starts_with(home) &&
      (path.size() == home.size() || path[home.size()] == '/')) {
    return cli::displayName(fmt::format("~{}", path.substr(home.size())));
  }
  return cli::displayName(path);
}

std::string growthWindow(GrowthTime now, const GrowthReport& r) {
  const growth::Culprit* c = FirstSure(r);
  if (!c) return "";
  std::optional<GrowthTime> start;
  // A culprit without a path belongs to the volume, so its window opens at the ledger sample and
  // not at a root's summary.
  if (c->Path.empty() && r.Ledger) {
    start = GrowthTime(std::chrono::seconds(r.Ledger->From.T));
  } else {
    for (const RootGrowth& g : r.Roots) {
      if (!start || g.Base.Created < *start) start = g.Base.Created;
    }
  }
  if (!start) return "";
  const auto d = now - *start;
  const auto base = r.BaseDuration;
  if (base > 0ns) {
    const auto diff = d > base ? d - base : base - d;
    // Within a tenth of the base the requested label is shown instead of the measured age: for
    // 24h, anything from 21.6h to 26.4h.
    if (diff <= base / 10) {
      std::string label = r.BaseLabel;
      std::size_t unit = label.size();
      // Steps back over the unit letter to put a space before it, so "24h" becomes "24 h". A label
      // with no unit, or nothing but unit letters, stays as it is.
      while (unit > 0 && (label[unit - 1] == 'h' || label[unit - 1] == 'd' ||
                          label[unit - 1] == 'm')) {
        --unit;
      }
      if (unit > 0 && unit < label.size()) label.insert(unit, " ");
      return label;
    }
  }
  // Tested from short to long: minutes below 90, days from 48h on, and whole hours for what lies
  // between.
  if (d < 90min) {
    return fmt::format("last {} min",
                       std::chrono::round<std::chrono::minutes>(d).count());
  }
  if (d >= 48h) {
    const double days = std::chrono::duration<double>(d).count() / 86400;
    return fmt::format("last {} days",
                       static_cast<std::int64_t>(std::floor(days + 0.5)));
  }
  return fmt::format("last {} h",
                     std::chrono::round<std::chrono::hours>(d).count());
}

std::string notifyCulprit(const GrowthReport& r) {
  const growth::Culprit* c = FirstSure(r);
  if (!c) return "";
  const std::string amount = GB(c->Delta);
  if (c->Kind == "snapshots") return "APFS local snapshots " + amount;
  if (c->Kind == "unaccounted") {
    std::string s = (c->Scope == "compared" ? "outside the compared roots "
                                            : "outside indexed directories ") +
                    amount;
    // The snapshot count is only a hint beside the amount and is left out when none were added.
    if (c->SnapshotsAdded > 0) {
      s += fmt::format(" (local snapshots +{} in the same window)",
                       c->SnapshotsAdded);
    }
    return s;
  }
  if (c->Kind == "swap") return "swap " + amount;
  if (c->Spread) {
    return fmt::format("{} {} (spread across {} folders)", tildePath(c->Path),
                       amount, c->Children);
  }
  if (c->Approx) {
    return fmt::format("{} \u2265 {} (appeared)", tildePath(c->Path), amount);
  }
  return fmt::format("{} {}", tildePath(c->Path), amount);
}

}  // namespace brevane::report
