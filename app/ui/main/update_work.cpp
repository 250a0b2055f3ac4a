#include "app/ui/main/update_work.h"

#include <QCoreApplication>
#include <cstdio>

#include "app/settings/user_defaults.h"
#include "app/ui/main/update_network.h"
#include "app/update/update_feed.h"
#include "app/update/update_signature.h"

namespace brevane::ui {

std::string UpdateFeedURL(const kit::UpdatePlace& place) {
  const kit::UserDefaults defaults(
      kit::UserDefaults::defaultFile(kit::EnvOf(place.env)));
  return kit::UpdateFeed::url(place.env,
                              defaults.text(kit::UpdateFeed::defaultsKey));
}

kit::UpdateResult<std::string> StageAndHandOff(const kit::AppcastEntry& entry,
                                               const kit::UpdatePlace& place,
                                               bool relaunch) {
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
    if (!done) return kit::Refuse(done.error());
    return {};
  };
  work.quit = [] { QCoreApplication::quit(); };
  work.log = [env = place.env](const std::string& line) {
    kit::UpdateInstall::log(env, line);
  };
  return work;
}

int UpdateNow(int argc, char** argv) {
  const kit::UpdatePlace place = kit::UpdatePlace::current();
  if (auto refusal = kit::UpdatePolicy::refusal(place.env, place.release)) {
    std::fprintf(stderr, "Brevane: %s\n", refusal->c_str());
    return 1;
  }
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
  if (!*offer) {
    std::printf("Brevane %s (%lld) is up to date (feed %s).\n",
                running.version.c_str(), static_cast<long long>(running.build),
                feed.c_str());
    return 0;
  }
  const kit::AppcastEntry& entry = **offer;
  std::printf("Installing Brevane %s (%lld) over %s (%lld) from %s\n",
              entry.version.c_str(), static_cast<long long>(entry.build),
              running.version.c_str(), static_cast<long long>(running.build),
              feed.c_str());
  std::fflush(stdout);
  if (auto done = StageAndHandOff(entry, place, true); !done) {
    return fail(done.error());
  }
  std::printf("Verified, and the updater accepted it; Brevane reopens as %s.\n",
              entry.version.c_str());
  return 0;
}

}  // namespace brevane::ui
