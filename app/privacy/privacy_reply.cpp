/*
 * Settles a copy of the reply's privacy document, which can then serve as the previous one for the
 * next call.
 */
#include "app/privacy/privacy_reply.h"

namespace brevane::kit {

std::optional<PrivacyDoc> privacyFrom(
    const Response& reply, const std::optional<PrivacyDoc>& previous) {
  if (!reply.privacy) return std::nullopt;
  PrivacyDoc doc = *reply.privacy;
  // An absent reply flag leaves the document's own to decide.
  const bool known =
      reply.fullDiskAccessKnown.value_or(true) && doc.fullDiskAccessKnown;
  doc.fullDiskAccessKnown = known;
  if (known) {
    doc.fullDiskAccess = reply.fullDiskAccess.value_or(doc.fullDiskAccess);
  } else {
    doc.fullDiskAccess = previous ? previous->fullDiskAccess : false;
  }
  return doc;
}

}  // namespace brevane::kit
