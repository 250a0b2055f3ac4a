/*
 * Builds the text in one string that each step appends to. diskText writes the title line and the
 * column heads, then PrintRows goes down the nested children depth first, one line a row, and a
 * hint in the reply comes last. Names pass through nameText on the way, so the title and the rows
 * show undecodable or missing names alike.
 */
#include "serve/disk_text.h"

#include <fmt/format.h>

#include "cli/names.h"
#include "cli/sizes.h"

namespace brevane::serve {
namespace {

using json = nlohmann::json;

std::string Flags(const json& row) {
  auto it = row.find("flags");
  if (it == row.end() || !it->is_array() || it->empty()) return "";
  std::string out = " (";
  for (std::size_t i = 0; i < it->size(); ++i) {
    if (i > 0) out += ", ";
    out += (*it)[i].is_string() ? (*it)[i].get<std::string>() : (*it)[i].dump();
  }
  return out + ")";
}

// Zero stands for a missing size and for a signed number too: nlohmann parses non-negative
// integers as unsigned, but a plain int put in by C++ code is stored signed.
std::uint64_t Alloc(const json& row) {
  auto it = row.find("alloc");
  return it != row.end() && it->is_number_unsigned() ? it->get<std::uint64_t>()
                                                     : 0;
}

void PrintRows(const json& row, int depth, std::string& out) {
  auto children = row.find("children");
  if (children == row.end() || !children->is_array()) return;
  for (const json& kid : *children) {
    if (!kid.is_object()) continue;
    const std::string kind = kid.value("kind", "");
    std::string label = nameText(kid.value("name", json()));
    if (kind == "root" || kind == "joiner") {
      // A top row has no parent line above it, so it shows its full path, as /Users/; deeper rows
      // show the name alone, as jorvin/.
      if (depth == 0) label = nameText(kid.value("path", json()));
      label += "/";
    } else if (kind == "dir") {
      label += "/";
    }
    label += Flags(kid);
    out += fmt::format("{:>12}  {}{}\n", cli::human(Alloc(kid)),
                       std::string(static_cast<std::size_t>(depth) * 2, ' '),
                       label);
    PrintRows(kid, depth + 1, out);
  }
}

}  // namespace

std::string nameText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  // The contains check must come first, since operator[] on a const json needs the key to exist.
  if (v.is_object() && v.contains("b64") && v["b64"].is_string()) {
    if (auto bytes = cli::FromBase64(v["b64"].get<std::string>())) {
      return cli::displayName(*bytes);
    }
  }
  return v.dump();
}

std::string diskText(const json& reply) {
  const json node = reply.value("node", json::object());
  std::string out = "/: " + nameText(node.value("volume_name", json()));
  if (auto cap = node.find("capacity");
      cap != node.end() && cap->is_number_unsigned()) {
    out += ", " + cli::human(cap->get<std::uint64_t>());
  }
  out += "\n";
  out += fmt::format("{:>12}  {}\n", "allocated", "name");
  PrintRows(node, 0, out);
  if (auto hint = reply.find("hint");
      hint != reply.end() && hint->is_string()) {
    out += hint->get<std::string>() + "\n";
  }
  return out;
}

}  // namespace brevane::serve
