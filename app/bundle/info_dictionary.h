// The app bundle's information dictionary: Contents/Info.plist of the
// bundle the executable sits in (Brevane.app/Contents/MacOS/Brevane, or a
// helper in Contents/Helpers), XML or binary, as JSON. A missing,
// unreadable or malformed file is an absent dictionary, never an error:
// callers treat it as a build without stamps.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "app/records/decode.h"
#include "errors/error.h"

namespace brevane::kit::InfoDictionary {

// The Contents folder of the bundle the executable sits in: its folder's
// parent when that is named Contents; none outside a bundle.
std::optional<std::filesystem::path> bundleContents(
    const std::filesystem::path& executable);
// The running executable's path (/proc/self/exe); none when unreadable.
std::optional<std::filesystem::path> runningExecutable();

// Property-list files larger than this are not read.
inline constexpr std::uintmax_t kMaxBytes = 1 << 20;

// A property list whose root is a dictionary, as a JSON object: booleans,
// integers, reals, strings, arrays and dictionaries keep their types;
// dates, data and values nested deeper than 32 levels become null.
// Errors: "plist: ..." for text that is no property list, "plist: not a
// dictionary" for any other root.
Result<Json> parse(std::string_view bytes);
// The dictionary in a property-list file; none when the file cannot be
// used.
std::optional<Json> at(const std::filesystem::path& file);
// The dictionary of the bundle around executable; none when it sits in no
// bundle (its folder's parent is not named Contents) or the file cannot
// be used.
std::optional<Json> around(const std::filesystem::path& executable);
// around the running executable.
std::optional<Json> running();

}  // namespace brevane::kit::InfoDictionary
