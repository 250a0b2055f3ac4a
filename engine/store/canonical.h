// The canonical form of a root path: the form in which index roots are
// stored and from which root keys are made. It is absolute and cleaned,
// with symbolic links resolved, except below a privacy-protected folder:
// nothing below one is ever looked at, so that making a path canonical never
// makes the system ask the user for a permission.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace brevane::store {

// The privacy-protected or cloud folder under home that is or holds path
// (both absolute and cleaned), or empty text when there is none.
using ProtectedFolderOf = std::function<std::string(const std::string& home,
                                                    const std::string& path)>;

// Canonical with the user's home folder (empty when unknown) and the
// privacy policy's folder tables.
Result<std::string> Canonical(std::string_view path);

// Canonical with a given home folder and protected-folder lookup.
// 1. The path is made absolute against the working directory and cleaned.
// 2. Strictly inside a protected folder, only that folder's links are
//    resolved and the rest of the path is joined to it unresolved (the
//    cleaned absolute path when the folder cannot be resolved).
// 3. Otherwise every link is resolved; a failure other than "does not
//    exist" is the error.
// 4. A path that does not exist keeps its missing tail under its nearest
//    ancestor that resolves (unchanged when none does).
Result<std::string> Canonical(std::string_view path, const std::string& home,
                              const ProtectedFolderOf& protected_folder_of);

// The path made absolute against the working directory, cleaned.
Result<std::string> AbsolutePath(std::string_view path);

}  // namespace brevane::store
