/*
 * Builds the sentences of the permissions review, banner and panel from the counts, sizes, folders
 * and steps handed in. The functions keep no state and leave the review unchanged, so they can be
 * called in any order. Folder counts share one helper and sizes one formatter, which keeps their
 * wording alike.
 */
#include "app/privacy/privacy_text.h"

#include <algorithm>

#include "app/format/format.h"

namespace brevane::kit::PrivacyText {
namespace {

// "1 folder", "0 folders", "2 folders".
std::string Folders(std::int64_t n) {
  // Only exactly 1 is singular; 0 takes the plural.
  return n == 1 ? "1 folder" : std::to_string(n) + " folders";
}

}  // namespace

bool askable(std::string_view label) {
  // The whole label must match, with its "~/": neither "Desktop" nor "~/Desktop/a" is askable.
  return std::ranges::find(kAskable, label) != kAskable.end();
}

std::optional<std::string> unmeasured(std::uint64_t bytes) {
  if (bytes == 0) return std::nullopt;
  return "(~" + Format::size(bytes) + " unmeasured)";
}

std::string banner(std::int64_t needs, std::uint64_t bytes, bool lost) {
  std::string out =
      lost ? "macOS forgot Brevane's access when it moved to a signed build, "
             "so it can't measure "
           : "Brevane needs more permissions to measure ";
  out += Folders(needs);
  // Nothing is added for 0 bytes. The full stop comes last, so 2 folders and 3'000'000'000 bytes
  // end in "2 folders (~3 GB unmeasured)."
  if (auto size = unmeasured(bytes)) out += " " + *size;
  return out + ".";
}

std::string panel(std::int64_t needs, std::uint64_t bytes) {
  std::string out = "Needs permission for " + Folders(needs);
  if (bytes != 0) out += " \u00B7 ~" + Format::size(bytes) + " unmeasured";
  return out;
}

std::string stepOf(std::size_t index, std::size_t count) {
  return "Step " + std::to_string(index + 1) + " of " + std::to_string(count);
}

std::string stepTitle(const PrivacyReview::Step& step) {
  if (!step.kind.folder) return kFullDiskAccessTitle;
  return "Allow " + step.kind.folder->name();
}

std::string stepBody(const PrivacyReview::Step& step) {
  if (!step.kind.folder) {
    return "Nothing to turn on: Linux asks no one, and Brevane reads every "
           "folder your account may read. This step ticks by itself within "
           "a few seconds.";
  }
  return "Allow shows macOS's own question about " + step.kind.folder->label +
         ". Brevane reads sizes only, never contents.";
}

std::string deniedBody(const PrivacyDoc::Folder& folder) {
  return "macOS remembers that " + folder.label +
         " wasn't allowed, so it won't ask again. Turn on Brevane under Files "
         "and Folders in System Settings, or use Full Disk Access.";
}

std::string state(PrivacyReview::State state) {
  switch (state) {
    case PrivacyReview::State::notYet:
      return "Not yet";
    case PrivacyReview::State::waiting:
      return "Waiting for System Settings\u2026";
    case PrivacyReview::State::granted:
      return "Allowed";
    case PrivacyReview::State::denied:
      return "Not allowed";
    case PrivacyReview::State::skipped:
      return "Skipped";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new state lacks its text.
  return {};
}

std::string summary(const PrivacyReview& review) {
  std::int64_t granted = 0;
  bool fullDiskAccess = false;
  for (const PrivacyReview::Step& step : review.steps) {
    // Denied, skipped, waiting and untouched steps don't count; beside a granted folder they are
    // "the others".
    if (step.state != PrivacyReview::State::granted) continue;
    ++granted;
    fullDiskAccess = fullDiskAccess || step.kind.isFullDiskAccess();
  }
  if (granted == 0) {
    return "Nothing changed. Brevane keeps showing these folders at their "
           "last-known sizes, and asks again only when you choose Review.";
  }
  // Has to come before the folder sentence: the Full Disk Access step was counted too and would
  // read as "1 folder".
  if (fullDiskAccess) {
    return "Folder access is on. Brevane can measure every folder your "
           "account may read.";
  }
  return "Brevane can now measure " + Folders(granted) +
         ". The others stay at their last-known sizes.";
}

}  // namespace brevane::kit::PrivacyText
