#include "updater/probes.h"

#include <map>
#include <optional>

#include "codesig/bundle_verify.h"
#include "codesig/running_bundle.h"
#include "codesig/team.h"
#include "proc/spawn.h"
#include "updater/wait_exit.h"

namespace brevane::updater {
namespace {

Result<std::string> OwnPath() {
  auto exe = proc::SelfExe();
  if (!exe) return Fail("cannot find executable path");
  return exe;
}

// The helper's own bundle is verified once per run: every check of an
// install asks for it, and it is the bundle of the program already running.
Result<std::optional<codesig::BundleSignature>> OwnSignature() {
  static const auto own =
      []() -> Result<std::optional<codesig::BundleSignature>> {
    auto exe = OwnPath();
    if (!exe) return std::unexpected(exe.error());
    return codesig::RunningBundleSignature(*exe);
  }();
  return own;
}

}  // namespace

Result<std::string> AppOf(const std::string& helper) {
  auto app = codesig::BundleOfProgramIn(helper, "Helpers");
  if (!app) return Fail(helper + " is not inside an app's Contents/Helpers");
  return *app;
}

Probes Probes::Real() {
  Probes p;
  p.waitExit = WaitExit;
  p.ownTeam = []() -> Result<std::string> {
    auto own = OwnSignature();
    if (!own) return std::unexpected(own.error());
    return *own ? (*own)->team : std::string();
  };
  p.runningApp = []() -> Result<std::string> {
    auto exe = OwnPath();
    if (!exe) return std::unexpected(exe.error());
    return AppOf(*exe);
  };
  p.appRequirement = [](const std::string& app) -> Result<std::string> {
    auto own = OwnSignature();
    auto exe = OwnPath();
    if (own && *own && exe && codesig::BundleOf(*exe) == app) {
      return (*own)->requirement;
    }
    // Another bundle is judged by its key before its tree is read: the
    // helper only ever compares it with its own.
    codesig::VerifyOptions options;
    if (own && *own) options.signer = (*own)->key;
    auto sig = codesig::VerifyBundle(app, options);
    if (!sig) return std::unexpected(sig.error());
    return sig->requirement;
  };
  p.verifyCopy = [](const std::string& copy, const std::string& req,
                    const std::string& into) -> Status {
    const auto key = codesig::KeyOfRequirement(req);
    if (!key) return Fail("the requirement names no key");
    auto sig = codesig::VerifyBundle(
        copy, {.signer = *key, .single_links = true, .copy_to = into});
    if (!sig) return std::unexpected(sig.error());
    return {};
  };
  return p;
}

}  // namespace brevane::updater
