// Paths compared as the places they name: the engine keys scans and events
// by a root's real path, while the model's root may be a symbolic link or
// hold "..". A path that does not resolve (gone, unreadable) is taken as
// it is.
#pragma once

#include <string>

namespace brevane::model {

// realpath(3) of path, or path unchanged when it does not resolve.
std::string RealPath(const std::string& path);
// The two name one place: equal as text, or once resolved.
bool SamePlace(const std::string& a, const std::string& b);

}  // namespace brevane::model
