/*
 * Runs the updater helper in one of its checking modes and turns its exit status and output into a
 * result. Both entry points go through Ask, which takes exit 0 as acceptance; after any other
 * ending it deletes the staging folder and returns the helper's text. precheck also supplies a
 * placeholder folder when nothing is staged, and takes it away again.
 */
#include "app/update/update_hand_off.h"

#include <sys/stat.h>

#include <cerrno>

#include "app/records/utf8_repair.h"
#include "app/update/update_rules.h"
#include "files/remove_tree.h"
#include "proc/runner.h"

namespace brevane::kit::UpdateHandOff {
namespace {

std::string Trim(std::string s) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
           c == '\f';
  };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && blank(s[start])) ++start;
  return s.substr(start);
}

// Removes the prefix wherever it occurs, so output of several lines loses it on each. The search
// resumes at the place of the erased text: "brevane-updater: a\nbrevane-updater: b" becomes
// "a\nb".
std::string WithoutPrefix(std::string s) {
  constexpr std::string_view kPrefix = "brevane-updater: ";
  for (auto at = s.find(kPrefix); at != std::string::npos;
       at = s.find(kPrefix, at)) {
    s.erase(at, kPrefix.size());
  }
  return s;
}

UpdateResult<void> Ask(const std::string& helper, const char* form,
                       const std::string& dest, const std::string& staging) {
  proc::RunSpec spec;
  spec.argv = {helper, form, dest, staging};
  // Puts standard error into run->out too, which is where a refusal written there is picked up.
  spec.combined = true;
  // The helper hashes the bundles it checks; even a slow disk is done long
  // before this.
  spec.limit = std::chrono::minutes(10);
  auto run = proc::Run(spec);
  if (!run) {
    return Refuse(UpdateError::install("couldn't start the updater helper: " +
                                       run.error().message()));
  }
  if (run->exited && run->code == 0) return {};
  (void)files::RemoveTree(staging);
  const std::string text = WithoutPrefix(Trim(RepairUTF8(run->out)));
  return Refuse(
      UpdateError::install("the updater refused to install it: " + text));
}

}  // namespace

UpdateResult<void> precheck(const std::string& helper,
                            const std::string& dest) {
  const std::string staging = UpdateRules::stagingURL(dest);
  struct stat st {};
  bool made = false;
  // lstat, so that even a dangling link counts as something already there. Failures other than
  // ENOENT are left for the helper to judge.
  if (::lstat(staging.c_str(), &st) != 0 && errno == ENOENT) {
    if (::mkdir(staging.c_str(), 0700) != 0) {
      return Refuse(UpdateError::install(
          Error::FromErrno(errno, "mkdir " + staging).message()));
    }
    made = true;
  }
  auto result = Ask(helper, "--check-place", dest, staging);
  // Only a folder made here is removed; a copy staged earlier survives an accepted precheck.
  if (made) (void)files::RemoveTree(staging);
  return result;
}

UpdateResult<void> check(const std::string& helper, const std::string& dest,
                         const std::string& staging) {
  return Ask(helper, "--check", dest, staging);
}

}  // namespace brevane::kit::UpdateHandOff
