// Whether the helper accepts a staged copy: the place checks; that DEST is
// an installed copy of this app; then, for a helper whose own bundle is
// signed, that the copy is signed by the key of the app it replaces. A
// development helper (no signed bundle) checks the place and DEST only.
#pragma once

#include <optional>
#include <string>

#include "errors/error.h"
#include "updater/probes.h"

namespace brevane::updater {

// The bundle identifier of this app, which DEST's Info.plist must name.
inline constexpr char kAppBundleId[] = "app.brevane.Brevane";

// Who must have signed a copy: the helper's own team and the running
// app's requirement.
struct Signer {
  std::string team;
  std::string requirement;
};

// The signer of a helper whose own bundle is signed; none for a
// development helper.
Result<std::optional<Signer>> RequiredSigner(const Probes& probes);

// DEST is an installed copy of this app: its Contents/Info.plist names
// kAppBundleId, and it is signed by the signer's key (with a signer) or
// has the identity of the bundle holding the helper (without; a helper
// outside a bundle checks the identifier only). "%s is not an installed
// Brevane app: %v" otherwise.
Status VerifyDestination(const std::string& dest,
                         const std::optional<Signer>& signer,
                         const Probes& probes);

// The copy at staged meets the signer's requirement; with into, the copy
// is also made there from the very bytes verified (see Probes::verifyCopy).
Status VerifyCopy(const std::string& staged, const Signer& signer,
                  const Probes& probes, const std::string& into = {});

// The place checks, the signer and VerifyDestination: what Validate checks
// before it reads the copy. Gives the signer.
Result<std::optional<Signer>> ValidateTarget(const std::string& dest,
                                             const std::string& staged,
                                             const Probes& probes);

// ValidateTarget, then VerifyCopy with a signer.
Status Validate(const std::string& dest, const std::string& staged,
                const Probes& probes);

// The signing checks on the copy at staged: RequiredSigner, then
// VerifyCopy when there is one.
Status VerifyTeam(const std::string& staged, const Probes& probes);

// True when the text has the form of a team: ^[A-Z0-9]{10}$.
bool IsTeam(std::string_view text);

}  // namespace brevane::updater
