// Where the helper will put a new copy: the place checks of every form.
// DEST must be a clean absolute path whose folder is reached without any
// symbolic link, NEW must be the fixed staging name beside it, and both
// must be real folders on one file system, so that the swap is a single
// atomic rename of two whole bundles.
#pragma once

#include <string>

#include "errors/error.h"

namespace brevane::updater {

inline constexpr char kStagingName[] = ".Brevane.app.new";

// The folder beside DEST where a signed copy is made again from the bytes
// its check read, and swapped in from: mode 0700, made by the helper for
// each install, removed (with whatever a killed run left) before and after.
inline constexpr char kVerifiedName[] = ".Brevane.app.verified";

// The parent of dest joined with the staging name, cleaned.
std::string StagingPathFor(const std::string& dest);

// Makes the verified folder beside dest afresh and gives the path inside
// it where the copy goes (which does not exist yet).
Result<std::string> MakeVerifiedFolder(const std::string& dest);

// Removes the verified folder beside dest with everything in it; errors
// are ignored.
void RemoveVerifiedFolder(const std::string& dest);

// Steps 1 to 5: the clean path, the staging name, no link on the way to
// the folder, both real folders, one volume.
Status ValidatePlace(const std::string& dest, const std::string& staged);

// Removes staged with everything in it, but only when dest is absolute
// and staged bears the fixed name beside it; errors are ignored.
void RemoveStaged(const std::string& dest, const std::string& staged);

}  // namespace brevane::updater
