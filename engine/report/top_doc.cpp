/*
 * Presents one entry of the top split as a JSON object or as a text label. Both get a part's
 * directory by cutting the suffix off its path, so the suffixes here must match the names Top
 * gives its parts.
 */
#include "report/top_doc.h"

#include <fmt/format.h>

#include <string_view>

#include "cli/names.h"
#include "cli/sizes.h"

namespace brevane::report {

namespace {

constexpr std::string_view kFiles = "/(files)";
constexpr std::string_view kRestSuffix = "/(rest)";

// The directory a part belongs to: its path without the part's suffix.
std::string PartDir(const TopEntry& e) {
  std::string_view p = e.Path;
  const std::string_view suffix = e.Rest ? kRestSuffix : kFiles;
  // "/srv/(files)" becomes "/srv"; a path without the suffix is kept whole.
  if (p.ends_with(suffix)) p.remove_suffix(suffix.size());
  // The parts of "/" are "/(files)" and "/(rest)".
  if (p.empty()) return "/";
  return std::string(p);
}

}  // namespace

nlohmann::json topEntryJSON(const TopEntry& e, std::span<const Root> roots) {
  nlohmann::json o = nlohmann::json::object();
  o["path"] = cli::encodeName(e.Path);
  // Rest is tested first because a rest part is Synthetic too.
  o["kind"] = e.Rest ? "rest" : e.Synthetic ? "files" : "dir";
  if (e.Synthetic) o["dir"] = cli::encodeName(PartDir(e));
  // Root is a position in the span given to Top, so the same roots must be passed here. A position
  // outside them gives an empty string.
  o["index_root"] =
      e.Root >= 0 && static_cast<std::size_t>(e.Root) < roots.size()
          ? roots[static_cast<std::size_t>(e.Root)].Path
          : std::string();
  o["files"] = e.Files;
  o["dirs"] = e.Dirs;
  o["attributed"] = e.Attributed;
  o["attributed_h"] = cli::human(e.Attributed);
  o["naive"] = e.Naive;
  o["naive_h"] = cli::human(e.Naive);
  o["exclusive"] = e.Exclusive;
  o["exclusive_h"] = cli::human(e.Exclusive);
  return o;
}

std::string topLabel(const TopEntry& e) {
  if (e.Rest) return fmt::format("rest of {}", cli::displayName(PartDir(e)));
  return cli::displayName(e.Path);
}

}  // namespace brevane::report
