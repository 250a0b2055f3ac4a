// The brief text: the headline first, then one line per part, under 40
// lines in all.
#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "brief/brief.h"
#include "cli/names.h"
#include "cli/sizes.h"
#include "cli/time.h"
#include "report/texts.h"
#include "report/top_doc.h"
#include "status/carried_report.h"
#include "status/text_fit.h"

namespace brevane::brief {
namespace {

// Returns a pointer into obj rather than a copy, so it holds only while the document lives
// unchanged. Null covers an absent key, a value of another type and an obj that is no object,
// while an empty string still gives a non-null pointer.
const std::string* TextField(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

// Falls back to 0 for anything but a number, so a caller cannot tell a missing field from a real
// zero; an index without an age therefore prints as age 0.
std::int64_t Int(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return 0;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return 0;
  return it->get<std::int64_t>();
}

// Never fails: a missing step yields a shared null value, on which TextField, Int and Member
// itself all give their own empty result. That lets lookups be nested, as in Member(Member(doc,
// "disk"), "forecast"), without a check at each level. The null is static because the function
// returns a reference that must outlive the call.
const nlohmann::json& Member(const nlohmann::json& obj, const char* key) {
  static const nlohmann::json null;
  if (!obj.is_object()) return null;
  auto it = obj.find(key);
  return it == obj.end() ? null : *it;
}

// A name value as display text.
std::string NameText(const nlohmann::json& v) {
  if (auto bytes = cli::decodeName(v)) return cli::displayName(*bytes);
  return "";
}

// "14:02" in the local zone; the text itself when it does not parse.
std::string ClockTime(const std::string& rfc3339) {
  auto t = cli::ParseRFC3339(rfc3339);
  if (!t) return rfc3339;
  const std::time_t secs = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::seconds>(*t));
  std::tm tm{};
  // The raw text is the fallback here too, so the scan line still shows a time when the zone
  // conversion fails.
  if (::localtime_r(&secs, &tm) == nullptr) return rfc3339;
  return fmt::format("{:02}:{:02}", tm.tm_hour, tm.tm_min);
}

void Line(std::string& out, std::string_view line) {
  out += line;
  out += '\n';
}

}  // namespace

// Shortens the home folder wherever it appears in running text, such as a command, not only at the
// start of a path. With home "/h", "ls /h/a '/h/b c'" becomes "ls ~/a '/h/b c'". An empty home
// returns the text unchanged; without that check the search below would match every slash.
std::string tildeIn(std::string_view text, std::string_view home) {
  if (home.empty()) return std::string(text);
  std::string s(text);
  // The leading space makes a final home count only as a word of its own: "cd /h" becomes "cd ~",
  // but "cd /x/h" stays. The loop below cannot catch this case, since it looks for home followed
  // by a slash.
  const std::string tail = fmt::format(" {}", home);
  if (s == home) {
    s = "~";
  } else if (s.ends_with(tail)) {
    s.replace(s.size() - home.size(), home.size(), "~");
  }
  const std::string with_slash = fmt::format("{}/", home);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = s.find(with_slash, pos);
    if (hit == std::string::npos) break;
    out.append(s, pos, hit - pos);
    // A path the shell quoting wrapped keeps its home spelled out: "~"
    // does not expand inside quotes, and the command must still run.
    const bool quoted = hit > 0 && s[hit - 1] == '\'';
    out += quoted ? with_slash : std::string("~/");
    // Searching resumes after the match in s, not in out, so replaced text is never scanned again.
    pos = hit + with_slash.size();
  }
  out.append(s, pos);
  return out;
}

std::string sentence(std::string_view text) {
  if (text.empty()) return "";
  std::string s(text);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  if (!s.ends_with('.')) s += '.';
  return s;
}

// Builds the text from two sources: the JSON document for figures already worded, and the typed
// fields of r for the folder and win tables. Optional lines are dropped when their member is
// absent, so the order is fixed but the length is not.
std::string briefText(const BriefReport& r) {
  const nlohmann::json& doc = r.doc;
  const std::string& home = r.home;
  std::string out;
  const nlohmann::json& freshness = Member(doc, "freshness");
  // The short form ends here: headline, disk line and the command to run, with none of the tables
  // or index details.
  if (r.after) {
    Line(out, doc.value("headline", ""));
    Line(out, briefDiskLine(Member(doc, "disk")));
    Line(out, "Run in the background: brevane scan ~ &");
    return out;
  }
  Line(out, doc.value("headline", ""));

  std::vector<std::string> parts;
  const nlohmann::json& forecast = Member(Member(doc, "disk"), "forecast");
  const nlohmann::json& samples = Member(forecast, "samples");
  if (forecast.is_object() && samples.is_number() && samples == 0) {
    // Before the first sample the reserve and severity are not known yet.
    parts.emplace_back("Reserve: no samples yet");
  } else if (const std::string* reserve = TextField(forecast, "reserve_h")) {
    std::string part = "Reserve " + *reserve;
    if (const std::string* eta = TextField(forecast, "eta_reserve_h")) {
      part += fmt::format(", reached in ~{}", *eta);
    }
    const std::string* severity = TextField(forecast, "severity_label");
    // The label follows even when the severity is missing, in which case nothing comes after the
    // word.
    part += "; severity " + (severity ? *severity : std::string());
    parts.push_back(std::move(part));
  }
  const nlohmann::json& coverage = Member(freshness, "coverage_pct");
  if (coverage.is_number()) {
    const std::string* unaccounted = TextField(freshness, "unaccounted_h");
    parts.push_back(fmt::format(
        "Indexes explain {:.0f}% of Data in use ({} unaccounted; Data in use "
        "measured {} ago)",
        coverage.get<double>(), unaccounted ? *unaccounted : std::string(),
        report::briefAge(Int(freshness, "consumed_at_age_s"))));
  }
  // Each part is written without a final period, because the join puts ". " between them and the
  // format adds the last one. With neither part present the line is left out.
  if (!parts.empty()) Line(out, fmt::format("{}.", fmt::join(parts, ". ")));
  if (!r.growth_line.empty()) Line(out, r.growth_line);

  Line(out, "Where (exclusive, attributed, naive):");
  const nlohmann::json& where = Member(doc, "where");
  for (std::size_t i = 0; i < r.top.size(); ++i) {
    const report::TopEntry& e = r.top[i];
    std::string line =
        fmt::format("  {:>10} {:>10} {:>10}  {}", cli::human(e.Exclusive),
                    cli::human(e.Attributed), cli::human(e.Naive),
                    tildeIn(report::topLabel(e), home));
    // The label is matched by position, so doc's "where" array must list the folders in the same
    // order as r.top. A shorter array just leaves the later rows unlabelled.
    if (where.is_array() && i < where.size()) {
      const std::string* label = TextField(where[i], "label");
      if (label != nullptr && !label->empty()) line += "  (" + *label + ")";
    }
    // The map is keyed by the row's position in r.top; rows without an entry get no suffix.
    if (auto it = r.inside.find(i); it != r.inside.end()) {
      line += fmt::format("  (largest inside: {} {})",
                          cli::displayName(it->second.Name),
                          cli::human(it->second.Exclusive));
    }
    Line(out, line);
  }

  out += status::carriedText(Member(doc, "carried"),
                             Member(doc, "agent_full_disk_access"), home);
  const nlohmann::json& not_indexed = Member(doc, "not_indexed");
  if (not_indexed.is_array() && !not_indexed.empty()) {
    std::vector<std::string> labels;
    for (const auto& l : not_indexed) {
      if (l.is_string()) labels.push_back(l.get<std::string>());
    }
    Line(out, fmt::format("Not indexed: {} (protected folders, not sized; "
                          "their space is part of the unaccounted figure).",
                          fmt::join(labels, ", ")));
  }
  if (const std::string* hint =
          TextField(Member(doc, "full_disk_access_hint"), "text")) {
    Line(out, *hint);
  }

  if (r.wins.empty()) {
    Line(out,
         "Could free: no safe win found in the indexed caches, worktrees and "
         "node_modules folders.");
  } else {
    Line(out, "Could free (recommendations only; brief deletes nothing):");
    for (const report::Win& w : r.wins) {
      std::string what = w.What;
      // Zero means no rate was set: setCacheRates fills this only for caches growing faster than
      // kFastCachePerDay.
      if (w.GrowthPerDay > 0) {
        what += fmt::format(", growing {}/day", report::plusH(w.GrowthPerDay));
      }
      Line(out,
           fmt::format("  {:>10}  {} ({}): {}. {}", cli::human(w.Exclusive),
                       status::homeTilde(cli::displayName(w.Path), home), what,
                       w.Method, sentence(tildeIn(w.Safety, home))));
    }
  }
  if (r.unchecked > 0) {
    Line(out, fmt::format("  {} larger worktrees or node_modules folders were "
                          "not checked in time; brevane brief --deadline 3s "
                          "checks them.",
                          r.unchecked));
  }

  const nlohmann::json& indexes = Member(freshness, "indexes");
  std::vector<std::string> items;
  // Collects the lowest age limit among the stale indexes for the hint at the end. Infinity marks
  // that none was seen, and any real limit replaces it.
  double smallest = std::numeric_limits<double>::infinity();
  if (indexes.is_array()) {
    for (const auto& ix : indexes) {
      const bool stale = ix.value("stale", false);
      items.push_back(fmt::format(
          "{} ({} old{})",
          status::homeTilde(NameText(Member(ix, "root")), home),
          report::briefAge(Int(ix, "created_age_s")), stale ? ", stale" : ""));
      const nlohmann::json& after = Member(ix, "stale_after_s");
      // Fresh indexes do not count, or the hint would quote a limit that no listed index has
      // passed. With stale limits of 86400 and 604800 seconds, 86400 is kept.
      if (stale && after.is_number()) {
        smallest = std::min(smallest, after.get<double>());
      }
    }
  }
  std::string line = fmt::format("Indexes: {}", fmt::join(items, ", "));
  const nlohmann::json& last = Member(freshness, "last_scan");
  if (last.is_object()) {
    const std::string* start = TextField(last, "start");
    const std::string* took = TextField(last, "duration_h");
    line += fmt::format(". Last scan: {} at {}, took {}",
                        status::homeTilde(NameText(Member(last, "root")), home),
                        start ? ClockTime(*start) : std::string(),
                        took ? *took : std::string());
    const std::string* outcome = TextField(last, "outcome");
    // A finished scan is the normal case and gets no note. Any other outcome is shown with its
    // underscores as spaces, so "timed_out" would read "(timed out)".
    if (outcome != nullptr && *outcome != "done") {
      std::string o = *outcome;
      std::replace(o.begin(), o.end(), '_', ' ');
      line += " (" + o + ")";
    }
  }
  Line(out, line);
  if (const std::string* hint = TextField(freshness, "hint")) {
    // Converting infinity to an integer is undefined, so a hint without any stale limit falls back
    // to 0.
    const std::int64_t t =
        std::isfinite(smallest) ? static_cast<std::int64_t>(smallest) : 0;
    Line(out, fmt::format("Over {} old; {}", report::briefAge(t), *hint));
  }
  return out;
}

}  // namespace brevane::brief
