/*
 * Reads and writes the small JSON records. The record decoders first insist on an object, then
 * chain their keys through Fields and return its status; the NameText decoder hands the value to
 * NodeName instead and keeps only the text.
 */
#include "app/records/small_records.h"

namespace brevane::kit {

Status Decode(const Json& value, NameText& out) {
  Result<NodeName> name = NodeName::FromJSON(value);
  if (!name) return std::unexpected(name.error());
  out.text = name->path();
  return {};
}

Json IndexEntry::ToJSON() const {
  return Json{{"root", root.ToJSON()}, {"path", path}, {"created", created}};
}

std::optional<bool> AccessState::granted() const {
  if (state == "granted") return true;
  if (state == "not_granted") return false;
  // Reached for "unknown", an empty state and every other word, so no answer stays distinct from a
  // refusal.
  return std::nullopt;
}

Json NeverScanned::ToJSON() const {
  return Json{{"path", path}, {"label", label}};
}

Status Decode(const Json& value, IndexEntry& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("root", out.root)
      .required("path", out.path)
      .required("created", out.created)
      .status();
}

Status Decode(const Json& value, AccessState& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value).required("state", out.state).status();
}

Status Decode(const Json& value, NeverScanned& out) {
  if (Status s = ExpectObject(value); !s) return s;
  NameText path;
  NameText label;
  Status s =
      Fields(value).required("path", path).required("label", label).status();
  // Runs on failure too, so out counts only when the returned status is good.
  out.path = std::move(path.text);
  out.label = std::move(label.text);
  return s;
}

}  // namespace brevane::kit
