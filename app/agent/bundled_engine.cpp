/*
 * Finds the helper program in the bundle and runs it to its end. helper and run both go through
 * Find, which yields either a path or the reason there is none; run turns that reason into a
 * failed outcome, while helper drops it. runHelper does the actual work and checks nothing about
 * the program itself, so its path should come from helper.
 */
#include "app/agent/bundled_engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QStringDecoder>
#include <expected>
#include <string_view>

#include "app/agent/child_run.h"
#include "app/bundle/build_kind.h"

namespace brevane::kit::CLIInstaller {
namespace {

constexpr std::string_view kNoHelper =
    "This build has no bundled brevane helper.";
constexpr std::string_view kTestRun =
    "A test run (BREVANE_TEST_SCOPE or BREVANE_NO_INSTALL set) installs "
    "nothing.";

// The engine inside the bundle, or why none is run.
std::expected<std::string, std::string_view> Find(const ui::Bundle& bundle,
                                                  const EnvLookup& env) {
  // Asked before the build kind, so a test run of a development build gets the test run's reason.
  // Only presence counts, so an empty value is enough.
  if (env("BREVANE_TEST_SCOPE") || env("BREVANE_NO_INSTALL"))
    return std::unexpected(kTestRun);
  if (BuildKind::isDev(env, bundle.isRelease()))
    return std::unexpected(BuildKind::kInstallsNothing);
  const auto path = bundle.helper("brevane");
  if (!path) return std::unexpected(kNoHelper);
  struct stat st {};
  // A folder can pass the X_OK check as well, so the file type is tested separately. stat follows
  // links, so a link to a regular file is accepted.
  if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      ::access(path->c_str(), X_OK) != 0) {
    return std::unexpected(kNoHelper);
  }
  return *path;
}

std::string Trimmed(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end of the bytes an error, instead of keeping it for
  // a later call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);
  if (utf8.hasError()) return {};
  return text.trimmed().toStdString();
}

}  // namespace

std::optional<std::string> helper(const ui::Bundle& bundle,
                                  const EnvLookup& env) {
  std::expected<std::string, std::string_view> found = Find(bundle, env);
  if (!found) return std::nullopt;
  return std::move(*found);
}

RunOutcome run(const std::vector<std::string>& args, const ui::Bundle& bundle,
               const EnvLookup& env) {
  const auto program = Find(bundle, env);
  if (!program) return {false, std::string(program.error())};
  return runHelper(*program, args, env);
}

RunOutcome runHelper(const std::string& program,
                     const std::vector<std::string>& args,
                     const EnvLookup& env) {
  // With HOME=/home/u and no PATH this gives "/home/u/.local/bin:/usr/bin:/bin".
  const std::string path = env("HOME").value_or("") + "/.local/bin:" +
                           env("PATH").value_or("/usr/bin:/bin");
  const ChildRun child = RunChild(program, args, {{"PATH", path}});
  if (!child.started) return {false, child.output};
  return {child.ok, Trimmed(QByteArray::fromStdString(child.output))};
}

}  // namespace brevane::kit::CLIInstaller
