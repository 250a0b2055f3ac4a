// The text form of a disk reply, as `du /` and `top /` print it: the
// drive's name and size, then an indented table of sizes and names.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace brevane::serve {

// The lines of the text form of a disk reply.
std::string diskText(const nlohmann::json& reply);

// A name value for display: a text unchanged, a {"b64": ...} value as the
// decoded name's display form, anything else as compact JSON.
std::string nameText(const nlohmann::json& v);

}  // namespace brevane::serve
