// The status text: made from the very document that --json prints, so the
// two never disagree.
#include <fmt/format.h>

#include <cmath>
#include <ctime>

#include "bridge/file_system.h"
#include "cli/names.h"
#include "cli/sizes.h"
#include "cli/time.h"
#include "report/texts.h"
#include "report/top_doc.h"
#include "status/carried_report.h"
#include "status/status_report.h"
#include "status/text_fit.h"
#include "status/wumps_doc.h"

namespace brevane::status {
namespace {

// Gives null both for a missing key and for an obj that is no object, so lookups can be chained
// without checks in between. The pointer leads into obj and holds only as long as obj does.
const nlohmann::json* TextFieldOf(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// A missing value or one that is not a string reads as empty text, so a gap in the document leaves
// a blank in the line instead of throwing.
std::string Text(const nlohmann::json& obj, const char* key) {
  const nlohmann::json* v = TextFieldOf(obj, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// Only integers count: a missing value, a string or a fraction such as 2.5 gives 0.
std::int64_t Int(const nlohmann::json& obj, const char* key) {
  const nlohmann::json* v = TextFieldOf(obj, key);
  return v != nullptr && v->is_number_integer() ? v->get<std::int64_t>() : 0;
}

// Returns the member whatever its type, or a shared null. The null is static because the result is
// a reference that must outlive the call; callers test is_object, is_array or is_null themselves.
const nlohmann::json& Object(const nlohmann::json& obj, const char* key) {
  static const nlohmann::json kNull;
  const nlohmann::json* v = TextFieldOf(obj, key);
  return v != nullptr ? *v : kNull;
}

// Joins up to three parts (size, forecast, coverage), each from its own member of the document. A
// missing forecast or coverage adds nothing, while a missing size is said in words.
std::string FirstLine(const nlohmann::json& doc) {
  const nlohmann::json& volume = Object(doc, "volume");
  std::string line = "Disk ";
  if (TextFieldOf(volume, "used_h") != nullptr) {
    // The figures come from statfs of the file system that holds the path.
    std::string source = "statfs";
    // The file system type is looked up by path rather than read from doc. When the lookup fails,
    // the source stays plain "statfs".
    if (auto fs = bridge::FileSystemOf(Text(volume, "path"))) {
      source = fs->type + ", statfs";
    }
    line += fmt::format("({}): {} used of {}, {} available", source,
                        Text(volume, "used_h"), Text(volume, "capacity_h"),
                        Text(volume, "avail_h"));
  } else {
    line += "size unknown";
  }
  const nlohmann::json& forecast = Object(doc, "forecast");
  if (forecast.is_object()) {
    const nlohmann::json* samples = TextFieldOf(forecast, "samples");
    const nlohmann::json* window = TextFieldOf(forecast, "primary_window");
    const nlohmann::json* filling = TextFieldOf(forecast, "filling");
    // The order of the tests matters. A full disk is reported even when there are no samples, and
    // zero samples are named before the more general "insufficient history". Only then does the
    // filling flag count, so a forecast without a basis is not shown as "not filling".
    if (Text(forecast, "eta_full_h") == "now") {
      line += "; FULL";
    } else if (samples != nullptr && samples->is_number_integer() &&
               samples->get<std::int64_t>() == 0) {
      line += "; fill forecast: no samples yet";
    } else if ((window != nullptr && window->is_string() &&
                window->get_ref<const std::string&>().empty())) {
      line += "; fill forecast: insufficient history";
    } else if (filling != nullptr && filling->is_boolean() &&
               filling->get<bool>()) {
      const std::string full = Text(forecast, "eta_full_h");
      const std::string reserve = Text(forecast, "eta_reserve_h");
      const std::string confidence = Text(forecast, "confidence");
      // Both times are needed for the long form; if either is empty, only the confidence is shown.
      if (full.empty() || reserve.empty()) {
        line += fmt::format("; filling ({} confidence)",
                            confidence.empty() ? "unknown" : confidence);
      } else {
        line +=
            fmt::format("; full in ~{}, reserve reached in ~{} ({} confidence)",
                        full, reserve, confidence);
      }
    } else {
      line += "; not filling";
    }
  }
  const nlohmann::json* coverage =
      TextFieldOf(Object(doc, "ledger"), "coverage_pct");
  // Whole percents are enough here: 87.6 prints as 88%.
  if (coverage != nullptr && coverage->is_number()) {
    line += fmt::format("; indexes explain {:.0f}% of Data in use",
                        coverage->get<double>());
  }
  return line + "\n";
}

bool Stale(const nlohmann::json& obj) {
  const nlohmann::json* v = TextFieldOf(obj, "stale");
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

// "Fri 9 Oct" in the local zone.
std::string DayText(cli::Time t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed",
                                          "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr",
                                            "May", "Jun", "Jul", "Aug",
                                            "Sep", "Oct", "Nov", "Dec"};
  // The cast drops fractions of a second and yields a time point that converts implicitly to the
  // system clock's own type, which to_time_t requires.
  const std::time_t secs = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::seconds>(t));
  std::tm tm{};
  // localtime_r fails when the year does not fit in tm; the full timestamp is then shown instead.
  // Otherwise tm_wday counts from Sunday and tm_mon from January, both from 0, as the two tables
  // do.
  if (::localtime_r(&secs, &tm) == nullptr) return cli::FormatRFC3339(t);
  return fmt::format("{} {} {}", kDays[tm.tm_wday], tm.tm_mday,
                     kMonths[tm.tm_mon]);
}

}  // namespace

// Rounds to the nearest minute, halves away from zero: 29 gives "0s", 90 gives "2m0s" and 3629
// gives 60 minutes, so "1h0m0s".
std::string indexAge(std::int64_t seconds) {
  // Integer division truncates toward zero, so a negative age is negated, rounded and negated
  // back; -90 becomes -2 minutes just as 90 becomes 2.
  const std::int64_t minutes =
      seconds >= 0 ? (seconds + 30) / 60 : -((-seconds + 30) / 60);
  if (minutes == 0) return "0s";
  const std::int64_t h = minutes / 60;
  const std::int64_t m = minutes % 60;
  if (h == 0) return fmt::format("{}m0s", m);
  // With -62 minutes both h and m are negative. The hour already carries the sign, so the minutes
  // lose theirs: "-1h2m0s".
  return fmt::format("{}h{}m0s", h, m < 0 ? -m : m);
}

// The integer history_stops decides whether there is a line at all; without it the text is empty.
// The newline is left to the caller.
std::string historyLine(const nlohmann::json& doc) {
  const nlohmann::json* stops = TextFieldOf(doc, "history_stops");
  if (stops == nullptr || !stops->is_number_integer()) return {};
  std::string line =
      fmt::format("History: {} of {}", Text(doc, "history_bytes_h"),
                  Text(doc, "history_budget_h"));
  const nlohmann::json* oldest = TextFieldOf(doc, "history_oldest");
  if (oldest != nullptr && oldest->is_string()) {
    // The number of stops is shown only together with the day of the oldest one, so an unreadable
    // date drops both and keeps the sizes.
    if (auto t = cli::ParseRFC3339(oldest->get_ref<const std::string&>())) {
      line += fmt::format(" \u00b7 {} stops back to {}",
                          stops->get<std::int64_t>(), DayText(*t));
    }
  }
  return line;
}

std::string statusText(const nlohmann::json& doc,
                       const std::vector<report::TopEntry>& top,
                       const std::string& growth_line) {
  std::string out = FirstLine(doc);
  const nlohmann::json& index = Object(doc, "index");
  // Object gives null for a missing index as well as for a null one, so both lead to the "No
  // index" line with its hint.
  if (!index.is_null()) {
    const nlohmann::json& ledger = Object(doc, "ledger");
    const nlohmann::json* consumed = TextFieldOf(ledger, "consumed");
    // The ledger line needs a measured consumed figure; a null one counts as not measured.
    if (consumed != nullptr && !consumed->is_null()) {
      out += fmt::format(
          "Ledger: Data volume {} in use (CapacityInUse, measured {} ago; the "
          "container also holds System, VM and other volumes) = {} attributed "
          "+ {} Brevane index + {} unaccounted\n",
          Text(ledger, "consumed_h"),
          report::briefAge(Int(ledger, "consumed_at_age_s")),
          Text(ledger, "attributed_h"), Text(ledger, "brevane_index_h"),
          Text(ledger, "unaccounted_h"));
    }
    out += status::carriedText(Object(doc, "carried"),
                               Object(doc, "agent_full_disk_access"), "");
    std::vector<std::string> items;
    const nlohmann::json& roots = Object(index, "roots");
    if (roots.is_array()) {
      for (const nlohmann::json& r : roots) {
        std::string root;
        // The root is stored as an encoded name. If it cannot be decoded, the entry stays in the
        // list with an empty root.
        if (auto bytes = cli::decodeName(Object(r, "root"))) root = *bytes;
        items.push_back(fmt::format(
            "{} ({} old{})", status::fitColumns(cli::displayName(root)),
            indexAge(Int(r, "created_age_s")), Stale(r) ? ", STALE" : ""));
      }
    }
    // With no roots this still writes the bare prefix and a newline.
    out += status::wrapItems("Indexes: ", items);
    if (std::string h = historyLine(doc); !h.empty()) out += h + "\n";
    if (!growth_line.empty()) out += growth_line + "\n";
    out += "Largest (attributed / exclusive):\n";
    // Entries keep the order in which the caller passed them, and those after the fifteenth are
    // left out.
    for (std::size_t i = 0; i < top.size() && i < 15; ++i) {
      out += fmt::format("  {:>10} {:>10}  {}\n", cli::human(top[i].Attributed),
                         cli::human(top[i].Exclusive),
                         status::fitColumns(report::topLabel(top[i])));
    }
  } else {
    out += fmt::format("No index: {}\n", Text(doc, "hint"));
  }
  // Stands outside the branch, so known wumps are listed with or without an index.
  out += status::knownWumpsText(doc);
  return out;
}

}  // namespace brevane::status
