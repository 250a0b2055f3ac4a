#include "host_still.h"

#include <QGuiApplication>
#include <cstdio>

namespace brevane::views {
namespace {

// Short: a morph's end is seen within a frame or two.
constexpr int kPollMilliseconds = 20;

void Print(const std::string& line) {
  std::fputs((line + '\n').c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

StillReport::StillReport(QWidget& view, model::AppModel& model)
    : view_(view), model_(model) {
  poll_.setInterval(kPollMilliseconds);
  connect(&poll_, &QTimer::timeout, this, [this] { sayStillOnceResting(); });
}

void StillReport::say(const std::string& line) {
  Print(line);
  // A change that starts a morph starts it before the event loop turns,
  // so the first poll already sees it running.
  poll_.start();
}

void StillReport::sayStillOnceResting() {
  if (model_.transition() || model_.scanMove()) return;
  poll_.stop();
  // The resting picture drawn now and on the server before the line.
  view_.repaint();
  QGuiApplication::sync();
  Print("still");
}

}  // namespace brevane::views
