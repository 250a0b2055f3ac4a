// The third proof of an update: the staged app must be signed by the key
// that signed the running app. A requirement is that key in text form,
// "key <base64>"; a development build (no signed bundle) has none, and
// then nothing is checked here (its updates are refused by UpdatePolicy).
#pragma once

#include <optional>
#include <string>

#include "release/update_error.h"

namespace brevane::kit::UpdateSignature {

using Requirement = std::string;

// The requirement of the bundle holding the program at exe (a resolved
// path): none for a development build; "couldn't read this app's own
// signature" when its signed bundle does not verify.
UpdateResult<std::optional<Requirement>> requirementOf(const std::string& exe);

// The same for the running program (/proc/self/exe).
UpdateResult<std::optional<Requirement>> ownRequirement();

// With a requirement, the bundle at app must verify and be signed by that
// key: "the update's signature can't be read" (no or unreadable manifest),
// "the update's signature isn't valid (<what>)" (changed since signing),
// "the update isn't signed by this app's developer" (another key).
UpdateResult<void> check(const std::string& app,
                         const std::optional<Requirement>& requirement);

// The requirement's text; none for an empty one.
std::optional<std::string> text(const Requirement& requirement);

// The requirement when it names a signing key, else none.
std::optional<Requirement> gate(const std::optional<Requirement>& requirement);

}  // namespace brevane::kit::UpdateSignature
