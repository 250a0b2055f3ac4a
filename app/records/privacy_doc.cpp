/*
 * Fills the privacy document from JSON and works out which folders still need permission. Each
 * folder is decoded by its own overload, which reads the path through FolderPath so that either
 * form of a name ends up as text. The queries go by each folder's state and do not consult the
 * totals sent with the document.
 */
#include "app/records/privacy_doc.h"

#include "app/records/node_name.h"

namespace brevane::kit {
namespace {

// The package's Decode overloads stay found beside this file's own, here
// and in the files compiled after it in the same unity batch.
using kit::Decode;

// A text, or a name in the object form given as its display text.
struct FolderPath {
  std::string text;
};

Status Decode(const Json& value, FolderPath& out) {
  if (value.is_string()) {
    out.text = value.get_ref<const std::string&>();
    return {};
  }
  // Whatever is not a string goes to the name decoder, so a number or null fails with that
  // decoder's error.
  Result<NodeName> name = NodeName::FromJSON(value);
  if (!name) return std::unexpected(name.error());
  out.text = name->display();
  return {};
}

}  // namespace

std::string PrivacyDoc::Folder::name() const {
  // In "~/Library/Mail" the last slash is at 9, so the name starts at 10; a label without a slash
  // is returned whole.
  const std::size_t slash = label.rfind('/');
  return slash == std::string::npos ? label : label.substr(slash + 1);
}

std::vector<PrivacyDoc::Folder> PrivacyDoc::needing() const {
  std::vector<Folder> out;
  for (const Folder& f : folders) {
    if (f.state == "needs_permission") out.push_back(f);
  }
  return out;
}

PrivacyDoc::Still PrivacyDoc::still(const Labels& allowed) const {
  Still out;
  if (fullDiskAccess) return out;
  for (const Folder& f : folders) {
    if (f.state != "needs_permission" || allowed.contains(f.label)) continue;
    ++out.count;
    out.bytes += f.bytes.value_or(0);
  }
  return out;
}

Status Decode(const Json& value, PrivacyDoc& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("folders", out.folders)
      .required("needs_permission", out.needsPermission)
      .required("unmeasured_bytes", out.unmeasuredBytes)
      .strictOr("unmeasured_unknown", out.unmeasuredUnknown)
      .required("full_disk_access", out.fullDiskAccess)
      .strictOr("full_disk_access_known", out.fullDiskAccessKnown)
      .status();
}

Status Decode(const Json& value, PrivacyDoc::Folder& out) {
  if (Status s = ExpectObject(value); !s) return s;
  FolderPath path;
  Status s = Fields(value)
                 .required("path", path)
                 .required("label", out.label)
                 .required("kind", out.kind)
                 .required("state", out.state)
                 .strict("bytes", out.bytes)
                 .strict("measured_at", out.measuredAt)
                 .status();
  // The path is moved even when a field failed, so out may be half filled and is meaningful only
  // if the returned status is good.
  out.path = std::move(path.text);
  return s;
}

}  // namespace brevane::kit
