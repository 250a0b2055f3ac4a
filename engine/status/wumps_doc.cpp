/*
 * Builds the known-wumps parts of the status document and turns them back into text.
 * namedWumpsDocFor and patternsDoc store each size through WumpsSized as a byte count and a
 * readable text. knownWumpsText works from the finished document alone and prints the readable
 * texts, so a renamed key must change on both sides. It checks types as it reads, and missing
 * texts come out blank.
 */
#include "status/wumps_doc.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "agent/paths.h"
#include "cli/names.h"
#include "cli/sizes.h"
#include "report/texts.h"
#include "status/text_fit.h"

namespace brevane::status {
namespace {

std::string WumpsTextOf(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>()
                                            : std::string();
}

// Key "attributed" also yields "attributed_h", the name knownWumpsText looks up.
void WumpsSized(nlohmann::json& obj, const char* key, std::uint64_t bytes) {
  obj[key] = bytes;
  obj[std::string(key) + "_h"] = cli::human(bytes);
}

}  // namespace

nlohmann::json namedWumpsDocFor(std::span<const report::Root> roots,
                                const std::string& home,
                                const agent::VolumeCache& cache) {
  const std::vector<report::NamedPath> paths =
      report::DefaultNamedPaths(home, agent::VolumeCache::Text(cache.gocache),
                                agent::VolumeCache::Text(cache.gomodcache));
  const auto& labels = report::knownWumpLabels();
  // Made an array explicitly, since a default json value is null and would stay so when there are
  // no locations.
  nlohmann::json out = nlohmann::json::array();
  for (const report::NamedWump& w : report::NamedWumps(roots, paths)) {
    nlohmann::json obj;
    obj["name"] = w.Name;
    auto label = labels.find(w.Name);
    // A name without a known label still gets the key, with empty text.
    obj["label"] = label == labels.end() ? std::string() : label->second;
    obj["path"] = w.Path;
    obj["state"] = w.State;
    if (!w.Reason.empty()) obj["reason"] = w.Reason;
    // The sizes are written all together or not at all, so a location that was not measured has no
    // size keys rather than zeros.
    if (w.Attributed && w.Naive && w.Exclusive) {
      WumpsSized(obj, "attributed", *w.Attributed);
      WumpsSized(obj, "naive", *w.Naive);
      WumpsSized(obj, "exclusive", *w.Exclusive);
      obj["index_root"] = w.Index;
    }
    out.push_back(std::move(obj));
  }
  return out;
}

nlohmann::json namedWumpsDoc(std::span<const report::Root> roots,
                             const agent::VolumeCache& cache) {
  auto home = agent::HomeDir();
  // An unknown home folder is passed on as empty text.
  return namedWumpsDocFor(roots, home ? *home : std::string(), cache);
}

nlohmann::json patternsDoc(
    const std::map<std::string, report::WumpPattern>& patterns) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, p] : patterns) {
    nlohmann::json obj;
    obj["count"] = p.Count;
    WumpsSized(obj, "attributed", p.Attributed);
    WumpsSized(obj, "naive", p.Naive);
    WumpsSized(obj, "exclusive", p.Exclusive);
    if (p.Top.empty()) {
      obj["top"] = nullptr;
    } else {
      nlohmann::json top = nlohmann::json::array();
      for (const report::WumpDir& d : p.Top) {
        nlohmann::json dir;
        dir["path"] = cli::encodeName(d.Path);
        WumpsSized(dir, "attributed", d.Attributed);
        WumpsSized(dir, "exclusive", d.Exclusive);
        top.push_back(std::move(dir));
      }
      obj["top"] = std::move(top);
    }
    out[name] = std::move(obj);
  }
  return out;
}

// The heading appears as soon as known_wumps is an object, even if no line follows it.
std::string knownWumpsText(const nlohmann::json& doc) {
  if (!doc.is_object()) return {};
  auto known = doc.find("known_wumps");
  if (known == doc.end() || !known->is_object()) return {};
  std::string out = "Known wumps:\n";
  std::vector<std::string> absent;
  if (auto named = known->find("named");
      named != known->end() && named->is_array()) {
    for (const nlohmann::json& w : *named) {
      if (!w.is_object()) continue;
      const std::string state = WumpsTextOf(w, "state");
      const std::string label = WumpsTextOf(w, "label");
      const std::string path = fitColumns(WumpsTextOf(w, "path"));
      const std::string size = WumpsTextOf(w, "attributed_h");
      if (state == "indexed") {
        out += fmt::format("  {:>10}  {} ({})\n", size, label, path);
      } else if (state == "carried") {
        auto age = w.find("stale_from_age_s");
        // A missing or non-integer age counts as 0 seconds.
        const std::int64_t secs = age != w.end() && age->is_number_integer()
                                      ? age->get<std::int64_t>()
                                      : 0;
        out +=
            fmt::format("  {:>10}  {} ({}): carried forward, measured {} ago\n",
                        size, label, path, report::briefAge(secs));
      } else if (state == "absent") {
        // Absent locations are only collected here and share one line after the others, instead of
        // taking a line each.
        absent.push_back(label);
      } else {
        // Any other state is shown as it is, with underscores turned into spaces ("a_b" reads "a
        // b") and a dash in the size column.
        std::string shown = state;
        for (char& c : shown) {
          if (c == '_') c = ' ';
        }
        out += fmt::format("  {:>10}  {} ({}): {}\n", "\u2014", label, path,
                           shown);
      }
    }
  }
  if (!absent.empty()) {
    // The empty first argument fills the size column, so the text lines up with the rows above.
    out += fmt::format("  {:>10}  absent: {}\n", "", fmt::join(absent, ", "));
  }
  if (auto patterns = known->find("patterns");
      patterns != known->end() && patterns->is_object()) {
    for (const auto& [name, p] : patterns->items()) {
      if (!p.is_object()) continue;
      auto count = p.find("count");
      // A count that is missing or not held as an unsigned integer prints as ×0; the pattern keeps
      // its line.
      out += fmt::format("  {:>10}  {} \u00d7{} (exclusive {})\n",
                         WumpsTextOf(p, "attributed_h"), name,
                         count != p.end() && count->is_number_unsigned()
                             ? count->get<std::uint64_t>()
                             : 0,
                         WumpsTextOf(p, "exclusive_h"));
    }
  }
  return out;
}

}  // namespace brevane::status
