// Test support of the updater: a signed app bundle holding the built
// helper, so that the helper's own signature is real, and runs of it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codesig/bundle_identity.h"
#include "codesig/bundle_sign.h"
#include "codesig/bundle_tree.h"
#include "codesig/test_bundle.h"
#include "proc/runner.h"

namespace brevane::updater::testing {

// A bundle at root with the built helper in Contents/Helpers and, when
// key is given, signed by it. The app program writes "$BREVANE_MARK" with
// its environment's BREVANE_MARK_TEXT, so a reopening can be seen.
inline void MakeAppBundle(const std::string& root, const codesig::KeyPair* key,
                          const std::string& build = "12",
                          mode_t app_mode = 0755) {
  codesig::testing::MakeBundle(root, "1." + build, build);
  codesig::testing::PutFile(
      root + "/Contents/MacOS/Brevane",
      "#!/bin/sh\nprintf '%s' \"$BREVANE_MARK_TEXT\" > \"$BREVANE_MARK\"\n",
      app_mode);
  std::filesystem::copy_file(BREVANE_UPDATER,
                             root + "/Contents/Helpers/brevane-updater",
                             std::filesystem::copy_options::overwrite_existing);
  ::chmod((root + "/Contents/Helpers/brevane-updater").c_str(), 0755);
  if (key != nullptr) {
    auto m = codesig::SignBundle(root, *key);
    if (!m) std::abort();
  }
}

// Writes a signed manifest of the bundle at root as it stands, judging
// nothing (bundle-sign would refuse what a hostile bundle holds). With
// edit, the manifest's text is changed before it is signed.
inline void SignAsIs(const std::string& root, const codesig::KeyPair& key,
                     const std::function<void(std::string&)>& edit = {}) {
  auto identity = codesig::ReadBundleIdentity(root);
  auto tree = codesig::ReadTree(root, true);
  if (!identity || !tree) std::abort();
  std::string text =
      codesig::EncodeManifest({key.Public, identity->bundle_id,
                               identity->version, identity->build, *tree});
  if (edit) edit(text);
  const auto sig = codesig::Sign(key, text);
  codesig::testing::PutFile(root + "/" + codesig::kManifestPath, text);
  codesig::testing::PutFile(root + "/" + codesig::kManifestSigPath,
                            std::string(sig.begin(), sig.end()));
  ::chmod((root + "/" + codesig::kSignatureFolder).c_str(), 0755);
}

struct Run {
  int code = -1;
  std::string out, err;
};

// Runs the helper of the bundle at app with the given arguments.
inline Run RunHelper(const std::string& app,
                     const std::vector<std::string>& args,
                     std::optional<std::vector<std::string>> env = {}) {
  proc::RunSpec spec;
  spec.argv = {app + "/Contents/Helpers/brevane-updater"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.limit = std::chrono::seconds(120);
  spec.env = std::move(env);
  auto r = proc::Run(spec);
  if (!r) return {};
  return {r->exited ? r->code : -1, r->out, r->err};
}

}  // namespace brevane::updater::testing
