// The signature of the bundle a program runs from. A program of a bundle
// sits at <name>.app/Contents/MacOS/<program> or
// <name>.app/Contents/Helpers/<program>; outside that layout, or in a
// bundle without a manifest, it is a development build and has no signer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codesig/bundle_verify.h"
#include "errors/error.h"

namespace brevane::codesig {

// The bundle folder holding the program at exe (a resolved path) in
// <bundle>.app/Contents/<folder>; none when it does not sit there.
std::optional<std::string> BundleOfProgramIn(const std::string& exe,
                                             std::string_view folder);

// The same for MacOS or Helpers, the two folders of a bundle's programs.
std::optional<std::string> BundleOf(const std::string& exe);

// The verified signer of the bundle holding exe (a resolved path); none
// for a development build. A manifest that fails to verify, or that does
// not list exe itself, is an error.
Result<std::optional<BundleSignature>> RunningBundleSignature(
    const std::string& exe);

}  // namespace brevane::codesig
