// The privacy document of a `status` reply with its Full Disk Access
// settled: a probe that gave no answer never takes away access seen
// before.
#pragma once

#include <optional>

#include "app/client/response.h"
#include "app/records/privacy_doc.h"

namespace brevane::kit {

// None when the reply has no privacy member. Access is known when neither
// the reply's own flag nor the document's says otherwise; then the reply's
// own value wins over the document's. Unknown keeps the previous document's
// value (false without one). Folders and counts are the document's.
std::optional<PrivacyDoc> privacyFrom(
    const Response& reply, const std::optional<PrivacyDoc>& previous);

}  // namespace brevane::kit
