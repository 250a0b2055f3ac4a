/*
 * Finds the app bundle around a program purely from its path, then verifies that bundle and makes
 * sure its manifest lists the program as a regular file. The path steps only cut the string, so
 * the caller must pass a resolved path.
 */
#include "codesig/running_bundle.h"

#include <algorithm>

namespace brevane::codesig {
namespace {

std::string_view Base(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view Parent(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return path.substr(0, slash);
}

}  // namespace

std::optional<std::string> BundleOfProgramIn(const std::string& exe,
                                             std::string_view folder) {
  const std::string_view in = Parent(exe);
  const std::string_view contents = Parent(in);
  const std::string_view bundle = Parent(contents);
  // For /A/X.app/Contents/MacOS/x the three parents end in MacOS, Contents and X.app. A folder
  // named just ".app" has no name and is refused.
  if (Base(in) != folder || Base(contents) != "Contents" ||
      !bundle.ends_with(".app") || Base(bundle) == ".app") {
    return std::nullopt;
  }
  return std::string(bundle);
}

std::optional<std::string> BundleOf(const std::string& exe) {
  if (auto b = BundleOfProgramIn(exe, "MacOS")) return b;
  return BundleOfProgramIn(exe, "Helpers");
}

Result<std::optional<BundleSignature>> RunningBundleSignature(
    const std::string& exe) {
  const auto bundle = BundleOf(exe);
  if (!bundle) return std::optional<BundleSignature>();
  auto sig = VerifyBundle(*bundle);
  if (!sig) {
    // Only this error means a development build; any other must reach the caller, or a damaged
    // bundle would pass for an unsigned one.
    if (sig.error().Is(ErrBundleNotSigned())) {
      return std::optional<BundleSignature>();
    }
    return std::unexpected(sig.error());
  }
  // The extra 1 skips the slash, leaving a path such as Contents/MacOS/x, as entries spell it.
  const std::string rel = exe.substr(bundle->size() + 1);
  const auto& entries = sig->manifest.entries;
  const bool listed =
      std::any_of(entries.begin(), entries.end(), [&rel](const Entry& e) {
        return e.path == rel && e.kind == Entry::Kind::File;
      });
  if (!listed) return Fail("the manifest does not cover " + exe);
  return std::optional<BundleSignature>(std::move(*sig));
}

}  // namespace brevane::codesig
