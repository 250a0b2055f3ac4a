// A test-only program: shows one view of the app in a real window so that
// a test can drive it on an X server of its own with xdotool and take
// screenshots. It is no mode of the app. Once the window is active (and,
// with --shot, its picture taken once the view has settled) it prints
// "ready" and the window's X id; it runs until it is ended.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/offscreen_render.h"
#include "host_options.h"
#include "host_views.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto options = brevane::views::ParseHostOptions(args);
  if (!options) {
    std::fprintf(stderr, "view_host: %s\n", options.error().message().c_str());
    return 2;
  }
  QApplication app(argc, argv);
  brevane::ui::LoadFonts();
  brevane::ui::ApplyAppearance(options->light ? brevane::ui::Appearance::light
                                              : brevane::ui::Appearance::dark);
  std::unique_ptr<QWidget> view = brevane::views::MakeHostView(*options);
  if (!view) {
    std::string names;
    for (const std::string& name : brevane::views::HostViewNames()) {
      names += names.empty() ? name : ", " + name;
    }
    std::fprintf(stderr, "view_host: no view named %s (%s)\n",
                 options->view.c_str(), names.c_str());
    return 2;
  }
  view->setMinimumSize(0, 0);
  view->resize(options->width, options->height);
  view->move(0, 0);
  view->show();
  // With no window manager nothing gives the window the keyboard: ask for
  // it, and wait until the server has given it.
  view->activateWindow();
  if (!QTest::qWaitForWindowActive(view.get(), 10000)) {
    std::fprintf(stderr, "view_host: the window never became active\n");
    return 1;
  }
  // A view that fills itself from the engine says when it has: the
  // picture shows it filled, not the moment before.
  const auto settled = [&view] {
    const QVariant flag = view->property("settled");
    return !flag.isValid() || flag.toBool();
  };
  if (options->shot && !QTest::qWaitFor(settled, 120000)) {
    std::fprintf(stderr, "view_host: the view never settled\n");
    return 1;
  }
  if (options->shot) {
    // The window's picture as the off-screen renderer draws it, over the
    // window's own background.
    const QImage shot =
        brevane::ui::RenderImage(*view, view->devicePixelRatioF(),
                                 view->palette().color(QPalette::Window));
    if (brevane::Status ok = brevane::ui::WritePNG(*options->shot, shot); !ok) {
      std::fprintf(stderr, "view_host: %s\n", ok.error().message().c_str());
      return 1;
    }
  }
  std::printf("ready %llu\n", static_cast<unsigned long long>(view->winId()));
  std::fflush(stdout);
  return app.exec();
}
