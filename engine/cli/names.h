// File names are bytes. These turn them into JSON values and display text
// at the edge: a name that is valid UTF-8 without control characters stays
// a plain string; any other name is kept losslessly as {"b64": ...} in JSON
// and shown in its quoted form in text output.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brevane::cli {

// True when a name can be written as plain text: valid UTF-8 and no byte
// 0x00-0x1F or 0x7F.
bool IsPlainName(std::string_view name);

// The name as a JSON string, or {"b64": standard Base64 of its bytes}.
// Converts to nlohmann::ordered_json for records.
nlohmann::json encodeName(std::string_view name);

// The name unchanged when it is plain, else its quoted form (Quote).
std::string displayName(std::string_view name);

// Standard Base64 (RFC 4648 alphabet, '=' padding).
std::string Base64(std::string_view bytes);

}  // namespace brevane::cli
