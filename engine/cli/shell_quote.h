// A path or word as a user can paste it into a POSIX shell (bash, zsh, sh
// for the plain forms): hints such as "run: brevane scan PATH" print every
// path through this one function, so a name with blanks, quotes or
// control characters can neither break the command nor reach the terminal
// raw.
#pragma once

#include <string>
#include <string_view>

namespace brevane::cli {

// Unchanged when it is not empty and every byte is one of
// A-Z a-z 0-9 _ @ % + = : , . / -; in single quotes (a quote inside written
// '\'') when it is printable UTF-8; else in the $'...' form with \n, \t,
// \\, \' and \xNN escapes for control characters and bytes that are not
// valid UTF-8 (and \u escapes for code points that do not print).
std::string ShellQuote(std::string_view text);

}  // namespace brevane::cli
