/*
 * Picks the release to offer by asking the rules first and verifying the signature second. An
 * entry the rules turn down thus gives an empty result without its signature being looked at,
 * while a fitting entry that fails verification gives an error.
 */
#include "app/update/update_offer.h"

#include "release/embedded_keys.h"
#include "release/update_verifier.h"

namespace brevane::kit {

UpdateResult<std::optional<AppcastEntry>> OfferedRelease(
    const Appcast& feed, const RunningApp& running, const OSVersion& os) {
  if (!feed.latest ||
      !UpdateRules::offer(*feed.latest, running.bundleID, running.build, os)) {
    return std::optional<AppcastEntry>();
  }
  const auto& embedded = EmbeddedKeys::update();
  const auto keys = UpdateVerifier::keys({embedded.begin(), embedded.end()});
  if (auto ok = UpdateVerifier::verify(*feed.latest, keys); !ok) {
    return Refuse(ok.error());
  }
  return feed.latest;
}

std::string RefusalReason(const UpdateError& error) {
  if (error.kind == UpdateError::Kind::install ||
      error.kind == UpdateError::Kind::verification) {
    return error.text;
  }
  return error.description();
}

}  // namespace brevane::kit
