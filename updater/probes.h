// The helper's steps that reach outside the file-system checks, held as
// replaceable functions so that tests can stand in for them. Real() gives
// the real ones: the helper's own bundle and the running app are found
// from /proc/self/exe, and signatures are the bundles' signed manifests.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "errors/error.h"

namespace brevane::updater {

struct Probes {
  // True when the process is gone within the limit.
  std::function<bool(int pid, std::chrono::milliseconds limit)> waitExit;
  // The team of the helper's own signed bundle; "" for a development build.
  std::function<Result<std::string>()> ownTeam;
  // The bundle of the running app, which holds the helper.
  std::function<Result<std::string>()> runningApp;
  // The requirement a copy must meet to replace the app at path.
  std::function<Result<std::string>(const std::string& app)> appRequirement;
  // Whether the copy at path, taken as a bundle about to be installed,
  // meets the requirement; the error says why not. With into (a path that
  // must not exist), the bundle is also copied there from the very bytes
  // verified, so that nothing changed after its check can be installed.
  std::function<Status(const std::string& copy, const std::string& req,
                       const std::string& into)>
      verifyCopy;

  static Probes Real();
};

// The bundle holding a helper at <bundle>.app/Contents/Helpers/<name>;
// "%s is not inside an app's Contents/Helpers" otherwise.
Result<std::string> AppOf(const std::string& helper);

}  // namespace brevane::updater
