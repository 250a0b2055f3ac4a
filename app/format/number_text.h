// The plain texts of numbers, rectangles and lists that the app's tools
// print and compare ("1.0", "30.0", "(0.0, 0.0, 30.0, 24.0)", "[1.0, 2.0]",
// ["a", "b"]), and the strict reading of a number given as an option's
// value. A number is written in the shortest decimal form that reads back
// exactly and always with a fractional part, so a whole 30 is "30.0".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevane::kit::NumberText {

// "1.0", "0.1", "8192.0", "-2.5", "1e+16", "inf", "nan".
std::string of(double value);
// "(x, y, width, height)": "(0.0, 0.0, 30.0, 24.0)".
std::string rect(double x, double y, double width, double height);
// "[1.0, 2.0]"; "[]" when empty.
std::string list(const std::vector<double>& values);
// ["a", "b"]: each text in double quotes, with quotes, backslashes and
// control characters escaped.
std::string list(const std::vector<std::string>& texts);

// The number a text holds: an optional "+" and then the whole text read as
// a decimal floating-point number ("2", "0.5", "1e3", "-4"); "nan" and
// "inf" read (and fail a finiteness test); none for anything else, spaces
// and an empty text included.
std::optional<double> read(std::string_view text);
// An optional sign and decimal digits only, within 64 bits: "+5", "-3".
std::optional<long long> readWhole(std::string_view text);

}  // namespace brevane::kit::NumberText
