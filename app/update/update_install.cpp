/*
 * Takes an update from a feed entry to a running updater helper. stage verifies the entry's
 * signature, asks the helper about the place, downloads and unpacks in a private folder, copies
 * the app beside the installed one and verifies that copy; its result is the path handOff needs.
 * handOff has the helper check the copy again, then starts it detached. Two process-wide flags tie
 * the calls together: one allows a single staging at a time, the other ends both steps once a
 * helper has been started.
 */
#include "app/update/update_install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QUuid>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "app/bundle/build_kind.h"
#include "app/bundle/bundle.h"
#include "app/bundle/env_lookup.h"
#include "app/bundle/update_log.h"
#include "app/records/utf8_repair.h"
#include "app/update/update_feed.h"
#include "app/update/update_hand_off.h"
#include "app/update/update_rules.h"
#include "codesig/bundle_identity.h"
#include "codesig/bundle_verify.h"
#include "files/remove_tree.h"
#include "proc/runner.h"
#include "release/embedded_keys.h"
#include "release/update_verifier.h"

extern char** environ;

namespace brevane::kit {
namespace {

constexpr char kUpdaterName[] = "brevane-updater";
constexpr char kNotSigned[] =
    "the app in the update archive is not the signed version";

std::string Trim(std::string s) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && blank(s[start])) ++start;
  return s.substr(start);
}

std::string LastElement(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// Runs a tool to its end; its combined output, or "<tool> failed: <out>".
UpdateResult<void> RunTool(const std::vector<std::string>& argv) {
  proc::RunSpec spec;
  spec.argv = argv;
  spec.combined = true;
  spec.limit = std::chrono::minutes(30);
  auto run = proc::Run(spec);
  const std::string name = LastElement(argv.front());
  if (!run) {
    return Refuse(
        UpdateError::install(name + " failed: " + run.error().message()));
  }
  if (run->exited && run->code == 0) return {};
  return Refuse(
      UpdateError::install(name + " failed: " + Trim(RepairUTF8(run->out))));
}

UpdateResult<std::string> Destination(const UpdatePlace& place) {
  if (!place.app) return Refuse(UpdateError::mustMove());
  return UpdateRules::destination(*place.app);
}

// The staging place is one fixed name beside the app: one staging at a
// time, and none after a hand-off, whatever path asks.
std::atomic<bool> stagingNow{false};
// Set once the helper has started and not reset, so it holds for the rest of the process.
std::atomic<bool> handedOver{false};

constexpr char kHandedOver[] =
    "an update was already handed to brevane-updater";

// UTC in a fixed form such as 2026-10-01T08:05:00Z, which is 20 characters and fits the buffer
// with its terminator.
std::string Stamp(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

}  // namespace

// Reads an optional sign followed by decimal digits and nothing else: "-13" gives -13, while "",
// "+", "1.3" and " 13" give none.
std::optional<std::int64_t> ParseBuild(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // The magnitude is built as a positive number, so anything above 9223372036854775807 gives
    // none. That includes the lowest 64-bit value, and it means the negation below can't overflow.
    if (__builtin_mul_overflow(value, 10, &value) ||
        __builtin_add_overflow(value, c - '0', &value)) {
      return std::nullopt;
    }
  }
  return negative ? -value : value;
}

// Falls back field by field: without a root or a readable identity the defaults stay, an empty id
// or version leaves its default, and a build that doesn't parse becomes 0.
RunningApp RunningApp::of(const std::optional<std::string>& root) {
  RunningApp app;
  if (!root) return app;
  auto identity = codesig::ReadBundleIdentity(*root);
  if (!identity) return app;
  if (!identity->bundle_id.empty()) app.bundleID = identity->bundle_id;
  if (!identity->version.empty()) app.version = identity->version;
  app.build = ParseBuild(identity->build).value_or(0);
  return app;
}

// Without an app this is a path from the root of the disk, so callers must make sure of the app
// first. stage and handOff do so through Destination.
std::string UpdatePlace::helper() const {
  return app.value_or("") + "/Contents/Helpers/" + kUpdaterName;
}

UpdatePlace UpdatePlace::current() {
  UpdatePlace place;
  const ui::Bundle bundle = ui::Bundle::current();
  place.app = bundle.root;
  place.release = bundle.isRelease();
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // Splits at the first '=', so a value may contain more of them. For a name that occurs twice,
    // emplace keeps the first.
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    place.env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  // A relative or missing TMPDIR leaves tmp at its default, so the working folder never depends on
  // the current directory through this variable.
  if (auto tmp = place.env.find("TMPDIR");
      tmp != place.env.end() && tmp->second.starts_with('/')) {
    place.tmp = tmp->second;
  }
  return place;
}

namespace UpdateInstall {

UpdateResult<void> refuseDevBuild(const UpdatePlace& place) {
  if (auto text = UpdatePolicy::refusal(place.env, place.release)) {
    return Refuse(UpdateError::install(*text));
  }
  return {};
}

void log(const std::map<std::string, std::string>& env,
         std::string_view message, const Clock& clock) {
  // Logging is best effort: without a log file the message is dropped, and the result of the write
  // is ignored, so an update never fails over its log. The line goes out in a single write.
  auto handle = logHandle(EnvOf(env));
  if (!handle) return;
  const std::string line =
      Stamp(clock ? clock() : std::chrono::system_clock::now()) + " " +
      std::string(message) + "\n";
  (void)!::write(handle->get(), line.data(), line.size());
}

UpdateResult<std::string> privateTempDir(const std::string& tmp) {
  const std::string dir = tmp + "/brevane-update-" +
                          QUuid::createUuid()
                              .toString(QUuid::WithoutBraces)
                              .toUpper()
                              .toStdString();
  // mkdir fails if the name exists, so a folder someone else made is never adopted; 0700 keeps
  // other users out. The caller has to remove the folder.
  if (::mkdir(dir.c_str(), 0700) != 0) {
    return Refuse(UpdateError::install("can't make a working folder: " +
                                       std::string(std::strerror(errno))));
  }
  return dir;
}

// Renames the copy within its own folder before deleting it. The staging name is thus freed in one
// step, and a deletion that stops halfway leaves its remains under the aside name. Nothing staged
// counts as success; a failed deletion is an error even though the name is already free.
UpdateResult<void> removeStaged(const std::string& staged) {
  const std::string aside =
      FolderOf(staged) + "/.Brevane.app.old-" +
      QUuid::createUuid().toString(QUuid::Id128).toStdString();
  if (::rename(staged.c_str(), aside.c_str()) != 0) {
    if (errno == ENOENT) return {};
    return Refuse(UpdateError::install("can't clear the staging place: " +
                                       std::string(std::strerror(errno))));
  }
  if (Status gone = files::RemoveTree(aside); !gone) {
    return Refuse(UpdateError::install(gone.error().message()));
  }
  return {};
}

UpdateResult<void> verifyStaged(
    const std::string& app, const AppcastEntry& entry,
    const std::optional<UpdateSignature::Requirement>& requirement) {
  // The bundle's own signature comes first, then the requirement on it, and only then is its
  // identity read and compared.
  if (auto sig = codesig::VerifyBundle(app, {.single_links = true}); !sig) {
    return Refuse(
        UpdateError::install("bundle check failed: " + sig.error().message()));
  }
  if (auto meets = UpdateSignature::check(app, requirement); !meets) {
    return meets;
  }
  auto identity = codesig::ReadBundleIdentity(app);
  // Ties the copy to the entry, so a validly signed app of another version is refused. The build
  // is compared as text: for 13 the bundle must say "13", and "013" fails although ParseBuild
  // would read it as 13.
  if (!identity || identity->bundle_id != entry.bundleID ||
      identity->version != entry.version ||
      identity->build != std::to_string(entry.build)) {
    return Refuse(UpdateError::verification(kNotSigned));
  }
  return {};
}

UpdateResult<std::string> stage(
    const AppcastEntry& entry, const std::string& feedURL,
    const UpdatePlace& place, const Download& download,
    const std::optional<UpdateSignature::Requirement>& requirement,
    const Clock& clock) {
  if (auto dev = refuseDevBuild(place); !dev) return Refuse(dev.error());
  if (handedOver) return Refuse(UpdateError::install(kHandedOver));
  // exchange tests and sets in one step, so of two callers arriving together only one goes on.
  if (stagingNow.exchange(true)) {
    return Refuse(UpdateError::install("another update is being staged"));
  }
  // Clears the flag on every return from here on. It is declared after the test above so that a
  // refused caller can't clear the flag of the staging still running.
  struct Release {
    ~Release() { stagingNow = false; }
  } release;
  auto dest = Destination(place);
  if (!dest) return Refuse(dest.error());
  const std::string helper = place.helper();
  if (::access(helper.c_str(), X_OK) != 0) {
    return Refuse(UpdateError::install("this build has no updater helper"));
  }
  const auto& embedded = EmbeddedKeys::update();
  const auto keys = UpdateVerifier::keys({embedded.begin(), embedded.end()});
  // The entry must be proven before its url, length or hash is used, and before the helper runs or
  // anything is downloaded.
  if (auto signedEntry = UpdateVerifier::verify(entry, keys); !signedEntry) {
    return Refuse(signedEntry.error());
  }
  if (auto asked = UpdateHandOff::precheck(helper, *dest); !asked) {
    return Refuse(asked.error());
  }
  auto tmp = privateTempDir(place.tmp);
  if (!tmp) return Refuse(tmp.error());
  const std::string staged = UpdateRules::stagingURL(*dest);
  bool stagedMade = false;
  // The steps run inside a lambda so that each early return still reaches the clean-up below it.
  auto result = [&]() -> UpdateResult<std::string> {
    auto url = UpdateFeed::resolve(entry, feedURL);
    if (!url) return Refuse(url.error());
    const std::string archive = *tmp + "/update.tar.gz";
    if (auto got = download(*url, archive, entry.length); !got) {
      return Refuse(got.error());
    }
    // The archive is checked against the entry before tar reads it.
    if (auto proof = UpdateVerifier::verifyFile(entry, archive); !proof) {
      return Refuse(proof.error());
    }
    const std::string unpacked = *tmp + "/unpacked";
    if (::mkdir(unpacked.c_str(), 0700) != 0) {
      return Refuse(UpdateError::install("can't make a working folder: " +
                                         std::string(std::strerror(errno))));
    }
    if (auto tar = RunTool({"/usr/bin/tar", "-xzf", archive, "--no-same-owner",
                            "-C", unpacked});
        !tar) {
      return Refuse(tar.error());
    }
    // A copy that cannot be cleared away would take the new one inside it.
    if (auto cleared = removeStaged(staged); !cleared) {
      return Refuse(cleared.error());
    }
    // Set before cp runs, because a copy that fails halfway leaves a partial folder to clear.
    // Until here a failure leaves the staging place to removeStaged.
    stagedMade = true;
    if (auto cp =
            RunTool({"/usr/bin/cp", "-a", unpacked + "/Brevane.app", staged});
        !cp) {
      return Refuse(cp.error());
    }
    // Checks the copy at its final staging place, not the unpacked one, so the result covers what
    // cp wrote and what handOff will pass on.
    if (auto ok = verifyStaged(staged, entry, requirement); !ok) {
      return Refuse(ok.error());
    }
    return staged;
  }();
  (void)files::RemoveTree(*tmp);
  if (!result) {
    // The result of this removal is ignored so that the caller sees the error that stopped the
    // staging.
    if (stagedMade) (void)removeStaged(staged);
    return result;
  }
  log(place.env,
      "staged " + entry.version + " (" + std::to_string(entry.build) + ") at " +
          staged,
      clock);
  return result;
}

UpdateResult<void> handOff(const std::string& staged, bool relaunch,
                           const UpdatePlace& place, const Clock& clock) {
  if (auto dev = refuseDevBuild(place); !dev) return dev;
  if (handedOver) return Refuse(UpdateError::install(kHandedOver));
  auto dest = Destination(place);
  if (!dest) return Refuse(dest.error());
  const std::string helper = place.helper();
  // A helper that ran and refused has already had the staged folder deleted by the check, so a
  // retry has to stage again.
  if (auto accepted = UpdateHandOff::check(helper, *dest, staged); !accepted) {
    log(place.env, LastElement(staged) + ": " + accepted.error().description(),
        clock);
    return accepted;
  }
  // The order is the helper, an optional --no-relaunch, this process's id, the installed app and
  // the staged copy.
  std::vector<std::string> argv = {helper};
  if (!relaunch) argv.push_back("--no-relaunch");
  argv.push_back(std::to_string(::getpid()));
  argv.push_back(*dest);
  argv.push_back(staged);
  // Held in a variable until the function returns, so the descriptor is still open when the helper
  // is started with it as standard error.
  auto logFile = logHandle(EnvOf(place.env));
  auto started = proc::StartDetached({.argv = argv,
                                      .env = std::nullopt,
                                      .out_fd = -1,
                                      .err_fd = logFile ? logFile->get() : -1});
  if (!started) {
    (void)removeStaged(staged);
    return Refuse(UpdateError::install("couldn't start the updater helper: " +
                                       started.error().message()));
  }
  // Set only after a successful start, so a failed one doesn't block another staging and hand-off.
  handedOver = true;
  log(place.env,
      "handed " + LastElement(staged) + " to brevane-updater for " + *dest +
          (relaunch ? "" : " (no relaunch)"),
      clock);
  return {};
}

bool handedOff() { return handedOver; }

}  // namespace UpdateInstall
}  // namespace brevane::kit
