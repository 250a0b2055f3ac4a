/*
 * Gathers the remembered sizes of folders that the newest scans did not read and turns them into
 * the JSON and text of the status reports. Entries come from the carried lists beside the indexes
 * and from the last-known table, lose whatever a nested root has measured since, and are ordered
 * newest first; later steps rely on that order when they take the first match for a path. The JSON
 * built from them is then the input for the text lines and for the list of locations not indexed.
 * A separate path builds the Full Disk Access hint from the folders an index left out.
 */
#include "status/carried_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "agent/access.h"
#include "agent/config.h"
#include "agent/paths.h"
#include "bvx/format.h"
#include "carry/carried.h"
#include "carry/known.h"
#include "cli/json.h"
#include "cli/names.h"
#include "cli/sizes.h"
#include "report/texts.h"
#include "report/unread.h"
#include "status/carry_forward.h"
#include "status/text_fit.h"
#include "status/wumps_doc.h"

namespace brevane::status {
namespace {

constexpr std::string_view kSettingsURL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
// Limits the text only; the JSON list keeps all folders.
constexpr std::size_t kCarriedLines = 4;

// A missing key, a value of another type and a document that is not an object all read as empty
// text, so a null access document simply counts as not granted.
std::string TextOf(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>()
                                            : std::string();
}

std::int64_t IntOf(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_number_integer() ? it->get<std::int64_t>()
                                                    : 0;
}

// Accepts only numbers stored as unsigned, which is how CarriedSized stores them; a number stored
// as signed reads as 0.
std::uint64_t SizeOf(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_number_unsigned() ? it->get<std::uint64_t>()
                                                     : 0;
}

// Writes the byte count and, under the key with "_h" added, its readable form. carriedText prints
// the second, so both must be set together.
void CarriedSized(nlohmann::json& obj, const char* key, std::uint64_t bytes) {
  obj[key] = bytes;
  obj[std::string(key) + "_h"] = cli::human(bytes);
}

// The slash check keeps siblings apart: "/a/bc" starts with "/a/b" but is not below it. The length
// check comes first so that the index stays inside path.
bool InOrBelow(std::string_view path, std::string_view folder) {
  return path == folder ||
         (path.size() > folder.size() && path.starts_with(folder) &&
          path[folder.size()] == '/');
}

}  // namespace

std::vector<carry::Entry> carriedEntriesIn(
    const covering::Indexes& indexes,
    const std::optional<std::string>& store_dir, const std::string& home) {
  std::vector<carry::Entry> out;
  for (const auto* list : {&indexes.Outer, &indexes.Inner}) {
    for (const store::Entry& e : *list) {
      auto carried = carry::Read(e.Path);
      // An index whose carried list cannot be read adds nothing and does not stop the others.
      if (!carried) continue;
      out.insert(out.end(), carried->begin(), carried->end());
    }
  }
  if (store_dir) {
    auto table = carry::ReadKnown(*store_dir);
    if (table) {
      std::set<std::string, std::less<>> gathered;
      // Holds only the paths from the carried lists, which take precedence: a top folder found
      // there is not taken from the table again.
      for (const carry::Entry& e : out) gathered.insert(e.Path);
      const carry::ReasonFn reason_for = carryReason(home);
      for (const carry::Entry& top : *table) {
        if (!top.Top || gathered.contains(top.Path)) continue;
        auto flags = report::unreadIn(indexes.AllRoots, top.Path);
        // Without flags the table's entry is dropped, since it stands only for a folder that an
        // index covers but did not read.
        if (!flags) continue;
        const std::string reason = reason_for(top.Path, *flags);
        // Takes the top folder itself and all table entries below it, each with the reason found
        // now in place of the stored one.
        for (const carry::Entry& e : *table) {
          if (!InOrBelow(e.Path, top.Path)) continue;
          carry::Entry copy = e;
          copy.Reason = reason;
          out.push_back(std::move(copy));
        }
      }
    }
  }
  const std::span<const report::Root> merged(indexes.MergedRoots);
  // Relies on MergedRoots listing the outer roots first: with 2 outer and 3 merged roots, only the
  // third is nested. The minimum is needed because an offset beyond the span's size is undefined
  // behavior.
  const auto nested = merged.subspan(
      std::min(indexes.OuterRoots.size(), indexes.MergedRoots.size()));
  std::erase_if(out, [&](const carry::Entry& e) {
    return report::measuredByNested(nested, e.Path);
  });
  // Being stable, the sort keeps the gathering order for equal times: outer lists, nested lists,
  // then the table.
  std::ranges::stable_sort(out, std::ranges::greater(),
                           &carry::Entry::MeasuredAt);
  return out;
}

std::vector<carry::Entry> carriedEntries(const covering::Indexes& indexes) {
  std::optional<std::string> store_dir;
  // Without an agent directory the table is left out, and without a home folder the reasons are
  // worked out with an empty home; neither is an error.
  if (auto dir = agent::Dir()) store_dir = *dir;
  auto home = agent::HomeDir();
  return carriedEntriesIn(indexes, store_dir, home ? *home : std::string());
}

void markCarried(nlohmann::json& named, std::span<const carry::Entry> entries,
                 cli::Time now) {
  if (!named.is_array()) return;
  for (nlohmann::json& obj : named) {
    if (!obj.is_object()) continue;
    const std::string state = TextOf(obj, "state");
    if (state != "not_indexed" && state != "inaccessible") continue;
    const std::string path = TextOf(obj, "path");
    // Takes the first match, which is the newest measurement only if the entries are still in the
    // order carriedEntriesIn gave them.
    auto hit = std::ranges::find(entries, path, &carry::Entry::Path);
    if (hit == entries.end()) continue;
    obj["state"] = "carried";
    CarriedSized(obj, "attributed", hit->Attributed);
    CarriedSized(obj, "naive", hit->Naive);
    CarriedSized(obj, "exclusive", hit->Exclusive);
    cli::withTime(obj, "stale_from", hit->MeasuredAt, now);
    obj["reason"] = hit->Reason;
  }
}

nlohmann::json carriedDoc(std::span<const carry::Entry> entries,
                          const nlohmann::json& named, cli::Time now) {
  std::vector<nlohmann::json> list;
  std::set<std::string, std::less<>> listed;
  for (const carry::Entry& e : entries) {
    // Top is tested first so that an entry which is not a top folder does not claim its path in
    // listed. Of several top entries for one path the first stays, the newest in the usual order.
    if (!e.Top || !listed.insert(e.Path).second) continue;
    nlohmann::json obj;
    obj["path"] = cli::encodeName(e.Path);
    obj["reason"] = e.Reason;
    CarriedSized(obj, "attributed", e.Attributed);
    CarriedSized(obj, "naive", e.Naive);
    CarriedSized(obj, "exclusive", e.Exclusive);
    cli::withTime(obj, "stale_from", e.MeasuredAt, now);
    nlohmann::json includes = nlohmann::json::array();
    if (named.is_array()) {
      for (const nlohmann::json& n : named) {
        const std::string p = TextOf(n, "path");
        if (p == e.Path || !report::Within(p, e.Path)) continue;
        // The measuring time must match too: a size from another scan need not be part of this
        // folder's total and could not be called included in it.
        auto same = std::ranges::find_if(entries, [&](const carry::Entry& f) {
          return f.Path == p && f.MeasuredAt == e.MeasuredAt;
        });
        if (same == entries.end()) continue;
        nlohmann::json inc;
        inc["label"] = TextOf(n, "label");
        inc["path"] = p;
        CarriedSized(inc, "attributed", same->Attributed);
        includes.push_back(std::move(inc));
      }
    }
    obj["includes"] = std::move(includes);
    list.push_back(std::move(obj));
  }
  // Sorted in a vector because the iterators of nlohmann::json are not random access, which this
  // sort requires. Equal sizes keep the order of the entries.
  std::ranges::stable_sort(
      list, std::ranges::greater(),
      [](const nlohmann::json& o) { return SizeOf(o, "attributed"); });
  nlohmann::json out = nlohmann::json::array();
  for (nlohmann::json& o : list) out.push_back(std::move(o));
  return out;
}

nlohmann::json briefCarried(const covering::Indexes& indexes, cli::Time now,
                            const agent::VolumeCache& cache) {
  const nlohmann::json named = namedWumpsDoc(indexes.AllRoots, cache);
  return carriedDoc(carriedEntries(indexes), named, now);
}

bool carriedCovers(const nlohmann::json& carried, std::string_view path) {
  if (!carried.is_array()) return false;
  return std::ranges::any_of(carried, [&](const nlohmann::json& obj) {
    auto p = obj.find("path");
    // get_ref throws on a value that is not a string, so the type test has to come before it.
    return p != obj.end() && p->is_string() &&
           report::Within(path, p->get_ref<const std::string&>());
  });
}

nlohmann::json notIndexedIn(const nlohmann::json& named,
                            const nlohmann::json& carried) {
  nlohmann::json out = nlohmann::json::array();
  if (!named.is_array()) return out;
  for (const nlohmann::json& n : named) {
    if (TextOf(n, "state") != "not_indexed") continue;
    // Needed besides the state test: a location below a carried folder may have no entry of its
    // own, and notIndexed passes a list that markCarried has not touched.
    if (carriedCovers(carried, TextOf(n, "path"))) continue;
    out.push_back(TextOf(n, "label"));
  }
  return out;
}

nlohmann::json notIndexed(const covering::Indexes& indexes,
                          const nlohmann::json& carried,
                          const agent::VolumeCache& cache) {
  return notIndexedIn(namedWumpsDoc(indexes.AllRoots, cache), carried);
}

nlohmann::json fdaHintFor(const covering::Indexes& indexes,
                          const std::string& home, const nlohmann::json& access,
                          const std::string& agent_binary) {
  if (TextOf(access, "state") == "granted" || home.empty()) return nullptr;
  std::vector<std::string> skipped;
  for (const std::string& folder : knownPaths(home)) {
    auto flags = report::unreadIn(indexes.AllRoots, folder);
    // Only folders left out on purpose count; one that went unread for another reason does not
    // bring up the hint.
    if (flags && (*flags & bvx::kFlagExcluded) != 0) skipped.push_back(folder);
  }
  if (skipped.empty()) return nullptr;
  // Decides which folder the text names as its example, the front one. Group Containers comes
  // first, then Containers; the rest keep the order of knownPaths.
  auto rank = [](const std::string& p) {
    if (p.ends_with("/Library/Group Containers")) return 0;
    if (p.ends_with("/Library/Containers")) return 1;
    return 2;
  };
  std::ranges::stable_sort(skipped, {}, rank);
  const std::string count =
      skipped.size() == 1 ? std::string("1 protected folder")
                          : fmt::format("{} protected folders", skipped.size());
  nlohmann::json hint;
  hint["skipped"] = skipped;
  hint["agent_binary"] = agent_binary;
  hint["settings_url"] = std::string(kSettingsURL);
  hint["text"] = fmt::format(
      "Full Disk Access: background scans skip {} (such as {}). To include "
      "them, open \"{}\", click +, press Cmd-Shift-G and add {}.",
      count, homeTilde(skipped.front(), home), kSettingsURL,
      homeTilde(agent_binary, home));
  return hint;
}

nlohmann::json fdaHint(const covering::Indexes& indexes,
                       const std::string& home, const nlohmann::json& access) {
  // Stays empty when the agent's directory is unknown; the hint is still made.
  std::string binary;
  if (auto dir = agent::Dir()) binary = agent::AgentCopyPath(*dir);
  return fdaHintFor(indexes, home, access, binary);
}

std::string carriedText(const nlohmann::json& carried,
                        const nlohmann::json& access, const std::string& home) {
  if (!carried.is_array() || carried.empty()) return {};
  std::string out =
      "Carried forward (last measured sizes, not fresh; their space is still "
      "in the unaccounted figure):\n";
  bool needs_access = false;
  std::size_t printed = 0;
  for (const nlohmann::json& obj : carried) {
    // Since carriedDoc puts the largest first, a list of six folders prints the four largest and
    // drops the other two without a note.
    if (printed == kCarriedLines) break;
    ++printed;
    std::string path;
    if (auto p = obj.find("path"); p != obj.end()) {
      // Undoes encodeName, which may have stored the name as an object instead of text. A name
      // that cannot be decoded is printed as an empty path.
      if (auto bytes = cli::decodeName(*p)) path = *bytes;
    }
    std::string line =
        fmt::format("  {:>10}  {}", TextOf(obj, "attributed_h"),
                    fitColumns(homeTilde(cli::displayName(path), home)));
    if (auto inc = obj.find("includes"); inc != obj.end() && inc->is_array()) {
      for (const nlohmann::json& i : *inc) {
        line += fmt::format(", including {} {}", TextOf(i, "label"),
                            TextOf(i, "attributed_h"));
      }
    }
    const std::string reason = TextOf(obj, "reason");
    out +=
        fmt::format("{}: measured {} ({} ago); {}.\n", line,
                    measuredOn(TextOf(obj, "stale_from")),
                    report::briefAge(IntOf(obj, "stale_from_age_s")), reason);
    // The closing line depends on this wording: if the reasons stop containing it, the line is no
    // longer printed. Only reasons of printed folders are looked at.
    if (reason.find("Full Disk Access") != std::string::npos) {
      needs_access = true;
    }
  }
  if (needs_access && TextOf(access, "state") == "granted") {
    out +=
        "The agent has Full Disk Access now, so its next scan of each root "
        "measures them again.\n";
  }
  return out;
}

std::string measuredOn(std::string_view rfc3339) {
  auto t = cli::ParseRFC3339(rfc3339);
  if (!t) return std::string(rfc3339);
  // Fixed English names, so the text does not change with the process locale. tm_mon counts from
  // 0, so 11 is "Dec".
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr",
                                            "May", "Jun", "Jul", "Aug",
                                            "Sep", "Oct", "Nov", "Dec"};
  // Going through whole seconds drops any fraction and gives a time that converts implicitly to
  // the system clock's own type.
  const std::time_t secs = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::seconds>(*t));
  std::tm tm{};
  // localtime_r fails when the year does not fit its result; the text is then returned as it came.
  if (::localtime_r(&secs, &tm) == nullptr) return std::string(rfc3339);
  return fmt::format("{} {} {:02}:{:02}", tm.tm_mday, kMonths[tm.tm_mon],
                     tm.tm_hour, tm.tm_min);
}

}  // namespace brevane::status
