// Verifying a signed bundle. A bundle verifies when all of these hold:
// the manifest's signature is valid under the key the manifest names; the
// manifest parses; its identity lines equal the bundle's Info.plist; and
// the tree on disk (links not followed) equals the manifest exactly: no
// extra, missing or changed entry, every file's size and SHA-256 as listed,
// every link's target as listed, no setuid or setgid bit anywhere.
//
// Modes: the owner's bits and the setuid, setgid and sticky bits must be
// as listed; group and other bits may be fewer than listed (an unpacking
// under a stricter umask), never more.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "codesig/ed25519.h"
#include "codesig/manifest.h"
#include "errors/error.h"

namespace brevane::codesig {

// "not signed": the bundle has no Contents/Signature/manifest (a
// development build). Recognised by identity.
const Error& ErrBundleNotSigned();

// The manifest or its signature cannot be read or parsed: the bundle
// claims to be signed but its signature cannot be judged. Recognised by
// identity; the text says what was wrong.
const Error& ErrManifestUnreadable();

// "signed by another key (team X)": VerifyOptions::signer was given and
// the manifest names another key. Recognised by identity.
const Error& ErrOtherSigner();

struct VerifyOptions {
  // The key the bundle must be signed by. It is compared as soon as the
  // manifest is read, before any entry of the bundle is.
  std::optional<PublicKey> signer;
  // A bundle about to be installed: files with more than one link are
  // refused (TreeOptions::single_links).
  bool single_links = false;
  // When not empty, a path that must not exist: the bundle is copied
  // there as it is verified, from the very bytes hashed (the manifest and
  // its signature as they were verified), in a new folder of mode 0700
  // that takes the bundle's own mode last. The Info.plist checked is the
  // copy's. On any failure the copy is removed.
  std::string copy_to;
  // Called with the path of every file once its bytes are read (tests).
  std::function<void(const std::string& path)> after_file;
};

struct BundleSignature {
  PublicKey key{};
  std::string team;         // TeamOf(key)
  std::string requirement;  // RequirementOf(key)
  Manifest manifest;
};

// The signer of the bundle folder at root, once every check passed. Errors
// name what failed: "manifest signature does not match its key", "extra
// entry %q", "missing entry %q", "changed entry %q", "Info.plist says
// ... but the manifest ...", or the read error. Paths in them are
// shortened (cli::Shorten).
Result<BundleSignature> VerifyBundle(const std::string& root,
                                     const VerifyOptions& options = {});

// True when a tree mode may stand for a listed one (see above).
bool ModeMatches(std::uint32_t listed, std::uint32_t found);

}  // namespace brevane::codesig
