// For the view tests: while one of these lives, a Qt warning, critical
// message or fatal message fails the running test. A view that makes Qt
// complain (a painter on an unready device, a bad font, a broken
// connection) has a fault the picture alone may not show.
#pragma once

#include <gtest/gtest.h>

#include <QtGlobal>
#include <string>

namespace brevane::ui::testing {

class QtWarningsFail {
 public:
  QtWarningsFail() { previous_ = qInstallMessageHandler(&Handle); }
  ~QtWarningsFail() { qInstallMessageHandler(previous_); }
  QtWarningsFail(const QtWarningsFail&) = delete;
  QtWarningsFail& operator=(const QtWarningsFail&) = delete;

 private:
  static void Handle(QtMsgType type, const QMessageLogContext&,
                     const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt said: " << message.toStdString();
  }
  QtMessageHandler previous_ = nullptr;
};

}  // namespace brevane::ui::testing
