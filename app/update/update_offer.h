// Which release of a feed the running app is offered: the feed's latest
// entry alone, when it is this app, a larger build and fits this system,
// and only once its release signature holds under the embedded keys.
#pragma once

#include <optional>

#include "app/update/update_install.h"
#include "app/update/update_rules.h"
#include "release/appcast.h"
#include "release/update_error.h"

namespace brevane::kit {

// None when nothing newer fits; the verifier's error for an entry that
// would be offered but is not signed by a release key.
UpdateResult<std::optional<AppcastEntry>> OfferedRelease(
    const Appcast& feed, const RunningApp& running, const OSVersion& os);

// The reason a refusal gives: an install or verification error's own
// text, any other error's sentence.
std::string RefusalReason(const UpdateError& error);

}  // namespace brevane::kit
