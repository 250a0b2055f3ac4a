/*
 * Connects the update controller, the automatic updater and the command-line update to the
 * functions that fetch, stage, check and hand off a release. The two Work builders return sets of
 * callbacks that hold their own copies of the update place, so they stay valid after the builder
 * returns. Installing follows one path: get the signing requirement, stage the archive, then hand
 * the staged copy to the updater. The automatic updater takes these steps as separate callbacks,
 * with staging on its own thread.
 */
#include "app/ui/main/update_work.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/bundle/home_folder.h"
#include "app/settings/user_defaults.h"
#include "app/state/auto_updater.h"
#include "app/ui/main/update_network.h"
#include "app/update/update_feed.h"
#include "app/update/update_rules.h"
#include "app/update/update_signature.h"

namespace brevane::ui {

// Opens the settings at every call, so a feed changed there applies to the next request without a
// restart.
std::string UpdateFeedURL(const kit::UpdatePlace& place) {
  const kit::UserDefaults defaults(
      kit::UserDefaults::defaultFile(kit::EnvOf(place.env)));
  return kit::UpdateFeed::url(place.env,
                              defaults.text(kit::UpdateFeed::defaultsKey));
}

// Runs on the caller's thread and blocks it for the whole download. On success it returns what
// stage returned; a failure at any step ends the sequence with that step's error.
kit::UpdateResult<std::string> StageAndHandOff(const kit::AppcastEntry& entry,
                                               const kit::UpdatePlace& place,
                                               bool relaunch) {
  // Asked first, so nothing is downloaded when there is no requirement to check it against.
  auto requirement = kit::UpdateSignature::ownRequirement();
  if (!requirement) return kit::Refuse(requirement.error());
  auto staged =
      kit::UpdateInstall::stage(entry, UpdateFeedURL(place), place,
                                UpdateNetwork::download, *requirement);
  if (!staged) return staged;
  if (auto handed = kit::UpdateInstall::handOff(*staged, relaunch, place);
      !handed) {
    return kit::Refuse(handed.error());
  }
  return staged;
}

model::UpdateController::Work UpdateWork(kit::UpdatePlace place) {
  model::UpdateController::Work work;
  work.running = kit::RunningApp::of(place.app);
  work.refusal = [place] {
    return kit::UpdatePolicy::refusal(place.env, place.release);
  };
  work.newest = [place, running = work.running](
                    std::function<void(model::UpdateController::Offer)> done) {
    UpdateNetwork::newest(UpdateFeedURL(place), running, std::move(done));
  };
  work.install =
      [place](const kit::AppcastEntry& entry) -> kit::UpdateResult<void> {
    auto done = StageAndHandOff(entry, place, true);
    // The controller needs only success or failure, so the staged value is dropped here.
    if (!done) return kit::Refuse(done.error());
    return {};
  };
  work.quit = [] { QCoreApplication::quit(); };
  work.log = [env = place.env](const std::string& line) {
    kit::UpdateInstall::log(env, line);
  };
  return work;
}

model::AutoUpdater::Work AutoUpdateWork(const kit::UpdatePlace& place) {
  model::AutoUpdater::Work work;
  // A reason to refuse updates is what marks a development run; the text of the reason is not
  // kept.
  work.development =
      kit::UpdatePolicy::refusal(place.env, place.release).has_value();
  work.store = kit::AutoUpdateStore::live(
      place.env, model::HomeFolder(kit::EnvOf(place.env)));
  // The staging place keeps its default when there is no app or no destination can be derived from
  // it.
  if (place.app) {
    if (auto dest = kit::UpdateRules::destination(*place.app)) {
      work.stagingPlace = kit::UpdateRules::stagingURL(*dest);
    }
  }
  work.now = [] { return std::chrono::system_clock::now(); };
  work.background = [] {
    // Every state other than active counts as background, including a visible window without
    // focus.
    return QGuiApplication::applicationState() != Qt::ApplicationActive;
  };
  const kit::RunningApp running = kit::RunningApp::of(place.app);
  work.newest = [place,
                 running](std::function<void(model::AutoUpdater::Offer)> done) {
    UpdateNetwork::newest(UpdateFeedURL(place), running, std::move(done));
  };
  work.stage = [place](const kit::AppcastEntry& entry,
                       std::function<void(model::AutoUpdater::Staged)> done) {
    // Staging blocks its thread for the download and the copy; the answer
    // comes back to the main thread. A quit meanwhile abandons it.
    std::thread([place, entry, done = std::move(done)] {
      auto requirement = kit::UpdateSignature::ownRequirement();
      model::AutoUpdater::Staged staged =
          requirement
              ? kit::UpdateInstall::stage(entry, UpdateFeedURL(place), place,
                                          UpdateNetwork::download, *requirement)
              : model::AutoUpdater::Staged(kit::Refuse(requirement.error()));
      // The queued call runs on the application object's thread, so done does not run on the
      // worker.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [done, staged] { done(staged); },
          Qt::QueuedConnection);
    }).detach();
  };
  work.verify = [](const std::string& path,
                   const kit::AppcastEntry& entry) -> kit::UpdateResult<void> {
    // The requirement is obtained again at each check instead of being kept from staging.
    auto requirement = kit::UpdateSignature::ownRequirement();
    if (!requirement) return kit::Refuse(requirement.error());
    return kit::UpdateInstall::verifyStaged(path, entry, *requirement);
  };
  work.handOff = [place](const std::string& path, bool relaunch) {
    return kit::UpdateInstall::handOff(path, relaunch, place);
  };
  work.handedOff = [] { return kit::UpdateInstall::handedOff(); };
  work.remove = [](const std::string& path) {
    (void)kit::UpdateInstall::removeStaged(path);
  };
  work.quit = [] { QCoreApplication::quit(); };
  work.log = [env = place.env](const std::string& line) {
    kit::UpdateInstall::log(env, line);
  };
  return work;
}

// Does the whole update in the foreground and returns the exit code: 0 when up to date or handed
// off, 1 when refused or failed.
int UpdateNow(int argc, char** argv) {
  const kit::UpdatePlace place = kit::UpdatePlace::current();
  if (auto refusal = kit::UpdatePolicy::refusal(place.env, place.release)) {
    std::fprintf(stderr, "Brevane: %s\n", refusal->c_str());
    return 1;
  }
  // Must exist before the feed request and the download, which run Qt event loops on this thread.
  QCoreApplication app(argc, argv);
  const kit::RunningApp running = kit::RunningApp::of(place.app);
  const std::string feed = UpdateFeedURL(place);
  const auto fail = [&](const kit::UpdateError& error) {
    kit::UpdateInstall::log(place.env,
                            "update-now failed: " + error.description());
    std::fprintf(stderr, "Brevane: %s\n", error.description().c_str());
    return 1;
  };
  auto offer = UpdateNetwork::newestNow(feed, running);
  if (!offer) return fail(offer.error());
  // Two levels: the result above tells whether the feed could be read, and the optional inside it
  // whether there is a release to install.
  if (!*offer) {
    std::printf("Brevane %s (%lld) is up to date (feed %s).\n",
                running.version.c_str(), static_cast<long long>(running.build),
                feed.c_str());
    return 0;
  }
  // Refers into offer, which must stay unchanged until the last use of entry below.
  const kit::AppcastEntry& entry = **offer;
  std::printf("Installing Brevane %s (%lld) over %s (%lld) from %s\n",
              entry.version.c_str(), static_cast<long long>(entry.build),
              running.version.c_str(), static_cast<long long>(running.build),
              feed.c_str());
  // Staging can block for a long time, and output to a pipe is buffered, so the line is pushed out
  // first.
  std::fflush(stdout);
  if (auto done = StageAndHandOff(entry, place, true); !done) {
    return fail(done.error());
  }
  std::printf("Verified, and the updater accepted it; Brevane reopens as %s.\n",
              entry.version.c_str());
  return 0;
}

}  // namespace brevane::ui
