// The mascot swells or slims with the disk: after every status refresh the
// fatness on screen follows the new target on a damped spring, one 1/60 s
// step every 16 ms, instead of jumping.
#include <QPointer>
#include <chrono>
#include <cmath>

#include "app/chart/pig.h"
#include "app/chart/spring.h"
#include "app/model/app_model.h"
#include "app/tasks/awaiters.h"

namespace brevane::model {

namespace {

constexpr auto kPigSpringTick = std::chrono::milliseconds(16);
constexpr double kPigSpringFrame = 1.0 / 60;
// A change this small is invisible at any size the pig is drawn.
constexpr double kPigSpringSlack = 0.0005;

// Steps from start (at rest) to target until the spring settles. The task
// holds the model weakly; a newer spring cancels it between steps.
Task<void> PigSpringRun(AppModel* model, double start, double target) {
  QPointer<AppModel> alive(model);
  const std::shared_ptr<Clock> clock = model->clock();
  kit::Spring spring(start);
  for (;;) {
    spring.step(target, kPigSpringFrame, false);
    if (alive.isNull()) co_return;
    const bool settled = spring.settled(target);
    alive->setShownFatness(settled ? target : spring.value);
    if (settled) co_return;
    co_await sleep(clock, kPigSpringTick);
  }
}

double PigTarget(const AppModel& model) {
  return kit::targetFatness(model.usedFraction(), model.pigWeight());
}

}  // namespace

void AppModel::springPig() {
  const double target = PigTarget(*this);
  const bool jump = !shownFatness_ || reducesMotion();
  // A spring still running aims at the old target: left alone it would
  // carry the pig away from a value set here, or from one that already
  // stands close enough to the new target.
  if (jump || std::abs(*shownFatness_ - target) <= kPigSpringSlack) {
    if (pigSpring) pigSpring->cancel();
    pigSpring.reset();
    if (jump) setShownFatness(target);
    return;
  }
  if (pigSpring) pigSpring->cancel();
  pigSpring = run(PigSpringRun(this, *shownFatness_, target));
}

double AppModel::displayFatness() const {
  return shownFatness_.value_or(PigTarget(*this));
}

}  // namespace brevane::model
