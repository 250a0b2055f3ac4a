// The growth strip's texts: chip names, notes and help.
#include "app/bundle/home_folder.h"
#include "app/bundle/update_log.h"
#include "app/format/format.h"
#include "app/history/compare_text.h"
#include "app/texts/app_names.h"
#include "app/texts/place_name.h"
#include "app/ui/top/culprits_strip.h"

namespace brevane::ui {
namespace {

// An unset flag counts as false.
bool IsSet(const std::optional<bool>& flag) { return flag.value_or(false); }

}  // namespace

std::string CulpritsStrip::placeName(const std::string& path,
                                     const std::optional<std::string>& root) {
  // Reads the home folder from the process environment at each call; the overload below does the
  // naming and can be given another home.
  return placeName(path, root, model::HomeFolder(kit::processEnv));
}

// Both prefixes end in a slash, so with home "/home/ann" a path such as "/home/annex/x" does not
// pass for one inside it.
std::string CulpritsStrip::placeName(const std::string& path,
                                     const std::optional<std::string>& root,
                                     const std::string& home) {
  // A folder outside home but inside the scanned root reads best from the
  // root; everything else from home.
  const bool fromRoot =
      !path.starts_with(home + "/") && root && path.starts_with(*root + "/");
  return kit::PlaceName::human(path, fromRoot ? *root : home,
                               kit::AppNames::name);
}

std::pair<std::string, std::optional<std::string>> CulpritsStrip::chipText(
    const kit::Culprit& c, const std::optional<std::string>& root) {
  if (c.kind == "unaccounted") {
    // The kind alone does not tell the two cases apart, so the start of the label decides; a label
    // with any other start gets the indexed name.
    std::string name = c.label.starts_with("outside the compared")
                           ? "outside compared roots"
                           : "outside indexed dirs";
    std::optional<std::string> extra;
    if (c.label.find("local snapshots") != std::string::npos) {
      extra = "snapshots added";
    }
    return {std::move(name), std::move(extra)};
  }
  if (c.kind == "snapshots") return {"local snapshots", std::nullopt};
  if (c.kind == "swap") return {"swap", std::nullopt};
  // Everything that is not one of the kinds above is named as a place, by its label when there is
  // no path.
  std::string name = placeName(c.path ? c.path->display() : c.label, root);
  std::optional<std::string> extra;
  if (IsSet(c.spread)) {
    extra = "spread over " + std::to_string(c.growingChildren.value_or(0));
  }
  return {std::move(name), std::move(extra)};
}

std::string CulpritsStrip::helpText(const kit::Culprit& c) {
  std::string d = kit::Format::signedSize(c.delta, IsSet(c.approx));
  std::string note;
  if (IsSet(c.unsure)) {
    // The sign goes before the size and the note waits until the end, after the spread and
    // appeared remarks, so an unsure folder can carry all three.
    d = "\u2248 " + d;
    note = " (" + std::string(kit::CompareText::approximate) +
           ": a new clone may count twice)";
  }
  std::string text;
  if (c.kind == "dir" && c.path) {
    text = c.path->display() + " " + d;
    if (IsSet(c.spread)) {
      text += ", spread over " + std::to_string(c.growingChildren.value_or(0)) +
              " folders";
    }
    if (IsSet(c.approx)) text += " (appeared: moved in, or below 16 MB before)";
  } else {
    text = c.label + " " + d;
  }
  return text + note;
}

}  // namespace brevane::ui
