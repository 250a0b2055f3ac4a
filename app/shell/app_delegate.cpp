#include "app/shell/app_delegate.h"

#include <QGuiApplication>

namespace brevane::ui {

AppDelegate::AppDelegate(model::AutoUpdater& updater,
                         std::shared_ptr<model::Clock> clock,
                         std::function<model::AppModel*()> model,
                         QObject* parent)
    : QObject(parent),
      updater_(updater),
      clock_(std::move(clock)),
      model_(std::move(model)) {
  idleWatch_.setInterval(kIdleCheckEvery);
  connect(&idleWatch_, &QTimer::timeout, this, &AppDelegate::checkIdle);
}

void AppDelegate::attach(QGuiApplication& app) {
  connect(&app, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            setActive(state == Qt::ApplicationActive);
          });
  connect(&app, &QCoreApplication::aboutToQuit, this, &AppDelegate::quitting);
}

void AppDelegate::launched(const std::function<void()>& duties) {
  if (duties) duties();
  updater_.start();
  idleWatch_.start();
  if (model::AppModel* model = model_()) {
    model->run(model->start());
    if (model->agent) model->run(model->agent->refresh());
  }
}

void AppDelegate::setActive(bool active) {
  // Only a resign counts: an app launched in the background and never
  // activated is not away from a user, and the further states after a
  // resign (hidden, suspended) keep the time it began.
  if (active == active_) return;
  active_ = active;
  if (active) {
    inactiveSince_.reset();
  } else {
    inactiveSince_ = clock_->now();
  }
}

void AppDelegate::checkIdle() {
  if (!inactiveSince_) return;
  if (clock_->now() - *inactiveSince_ < kIdleAfter) return;
  const model::AppModel* model = model_();
  updater_.step(model::AutoUpdater::Trigger::idle,
                model != nullptr && model->updateBusy());
}

void AppDelegate::quitting() {
  // aboutToQuit comes once per quit; a second call would stop nothing new.
  if (quit_) return;
  quit_ = true;
  model::AppModel* model = model_();
  updater_.quitting(model != nullptr && model->updateBusy());
  if (model == nullptr) return;
  model->saveWindowState();
  if (model->engine) model->engine->stop();
}

}  // namespace brevane::ui
