// Lexical path helpers and the user's home folder. Paths are byte strings;
// nothing here touches the disk except HomeDir's user-database lookup.
#pragma once

#include <string>
#include <string_view>

#include "errors/error.h"

namespace brevane::agent {

// The shortest lexically equivalent path: repeated separators, "." and
// ".." (with the element before it) removed; ".." at the start of a rooted
// path dropped. An empty path becomes ".".
std::string CleanPath(std::string_view path);

// Joins the non-empty elements with "/" and cleans the result; all empty
// gives "".
std::string JoinPath(std::string_view a, std::string_view b);

// The user's home folder: $HOME when set and not empty, else the password
// database entry of the real user.
Result<std::string> HomeDir();

// Home forms of configured paths: "~" and "$HOME" become home, "~/rest" and
// "$HOME/rest" become home joined with rest (cleaned); every other text is
// returned unchanged.
std::string ExpandHome(std::string_view path, std::string_view home);

}  // namespace brevane::agent
