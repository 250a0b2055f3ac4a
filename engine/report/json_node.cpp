/*
 * Turns table rows and directory nodes into ordered JSON, whose keys keep the order in which they
 * are assigned here. rowJSON makes a childless node from one row; ToJSON and to_json then call
 * each other once per child to turn a node and its subtree into a document. NameValue carries
 * names from the unordered json type into the ordered one.
 */
#include "report/json_node.h"

#include "cli/json_parse.h"
#include "cli/names.h"

namespace brevane::report {
namespace {

// The name as encodeName made it (a text, or an object of texts), carried
// over into a record without a round trip through text.
nlohmann::ordered_json NameValue(const nlohmann::json& name) {
  if (name.is_string()) return name.get_ref<const std::string&>();
  if (name.is_object()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, value] : name.items()) out[key] = NameValue(value);
    return out;
  }
  if (name.is_null()) return nullptr;
  // Other kinds of value do go through text; bytes that are not UTF-8 are replaced so that dump
  // does not throw, and a failed parse gives null.
  return cli::ParseOrderedJSON(
             name.dump(-1, ' ', false,
                       nlohmann::json::error_handler_t::replace))
      .value_or(nullptr);
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const jsonNode& node) {
  out = nlohmann::ordered_json::object();
  out["name"] = NameValue(node.name);
  out["kind"] = node.kind;
  out["alloc"] = node.alloc;
  out["logical"] = node.logical;
  out["naive"] = node.naive;
  out["exclusive"] = node.exclusive;
  if (node.files != 0) out["files"] = node.files;
  if (node.dirs != 0) out["dirs"] = node.dirs;
  if (node.items != 0) out["items"] = node.items;
  if (node.shared) out["shared"] = true;
  if (!node.flags.empty()) out["flags"] = node.flags;
  if (!node.children.empty()) {
    // ordered_json keeps its members in a vector, so adding another key to out while kids is in
    // use could leave this reference dangling.
    nlohmann::ordered_json& kids = out["children"];
    kids = nlohmann::ordered_json::array();
    for (const jsonNode& child : node.children) kids.push_back(ToJSON(child));
  }
}

nlohmann::ordered_json ToJSON(const jsonNode& node) {
  nlohmann::ordered_json out;
  to_json(out, node);
  return out;
}

jsonNode rowJSON(const Row& row) {
  jsonNode node;
  node.kind = std::string(row.Kind);
  node.alloc = row.Alloc;
  node.logical = row.Logical;
  node.naive = row.Naive;
  node.exclusive = row.Exclusive;
  node.files = row.Files;
  node.dirs = row.Dirs;
  if (row.Kind == kDir) {
    node.name = cli::encodeName(row.Name);
    // Without the test for 0 the unsigned subtraction would wrap to a huge count; 3 gives 2.
    node.dirs = row.Dirs > 0 ? row.Dirs - 1 : 0;
    node.flags = FlagNames(row.Flags);
  } else if (row.Kind == kFile) {
    node.name = cli::encodeName(row.Name);
    node.shared = (row.Flags & (kFileClone | kFileHardLink)) != 0;
  } else {
    if (row.Kind == kRest) {
      node.name = "smaller objects\u2026";
    } else if (row.Kind == kSelf) {
      node.name = "(this directory)";
    } else {
      node.name = "other files";
    }
    node.items = row.Merged;
  }
  return node;
}

}  // namespace brevane::report
