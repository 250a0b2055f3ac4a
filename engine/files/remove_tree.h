// Removing a folder with everything in it, as the updater and the app
// remove a staged or old copy of the app. Every step is relative to an
// open folder descriptor and no symbolic link is ever followed: a link
// inside the tree is removed as a link, and a folder swapped for a link
// while the removal runs is not entered, so nothing outside the tree is
// touched.
#pragma once

#include <string>

#include "errors/error.h"

namespace brevane::files {

// Removes path: a folder with its contents, or any other single entry. A
// path that does not exist is success. The first error stops the removal
// ("remove <path>: <reason>").
Status RemoveTree(const std::string& path);

}  // namespace brevane::files
