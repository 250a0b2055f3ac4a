#include "app/offscreen/offscreen_run.h"

#include <QApplication>
#include <QEventLoop>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

#include "app/client/engine.h"
#include "app/format/number_text.h"
#include "app/offscreen/fixture_validate.h"
#include "app/offscreen/offscreen_model.h"
#include "app/offscreen/transition_frames.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/offscreen_render.h"
#include "app/ui/style/theme.h"

namespace brevane::ui::Offscreen {
namespace {

using kit::CommandLineArguments::has;

// A size option's value in points, else the fallback.
double Points(const Args& args, const char* option, const char* absent,
              double fallback) {
  const std::string text = value(args, option).value_or(absent);
  const std::optional<double> n = kit::NumberText::read(text);
  return n && std::isfinite(*n) ? *n : fallback;
}

// Qt's own scaling would change every render's pixels.
void ClearScaleVariables() {
  for (const char* name :
       {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI",
        "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING"}) {
    ::unsetenv(name);
  }
}

constexpr char kNotYet[] = " is not in this build yet";

// A run's standard error holds its own outcome only: Qt's notes on a
// session an off-screen run does not need (no runtime folder, a platform
// without window size hints) are dropped; everything else goes through.
QtMessageHandler g_qtMessages = nullptr;
void QuietAboutTheSession(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
  if (type == QtWarningMsg &&
      (message.startsWith(QLatin1String("QStandardPaths: ")) ||
       message.startsWith(QLatin1String("This plugin does not support")))) {
    return;
  }
  if (g_qtMessages != nullptr) g_qtMessages(type, context, message);
}

}  // namespace

Appearance scheme() { return PinnedAppearance().value_or(Appearance::dark); }

Result<Fixture> live(const std::string& root) {
  kit::Engine engine(model::AppModel::helperURL(), {"serve", "--stdio"});
  std::optional<kit::Engine::Reply> status;
  std::optional<kit::Engine::Reply> tree;
  QEventLoop loop;
  // Replies come on the client's thread; they are kept on this one.
  const auto keep = [&loop](std::optional<kit::Engine::Reply>& slot,
                            const auto& others) {
    return [&loop, &slot, &others](kit::Engine::Reply reply) {
      QMetaObject::invokeMethod(
          &loop,
          [&loop, &slot, &others, reply = std::move(reply)]() mutable {
            slot = std::move(reply);
            if (others()) loop.quit();
          },
          Qt::QueuedConnection);
    };
  };
  const auto both = [&] { return status.has_value() && tree.has_value(); };
  engine.request("status", kit::Json::object(), keep(status, both));
  engine.request("tree",
                 {{"root", root}, {"path", ""}, {"rings", 4}, {"base", "24h"}},
                 keep(tree, both));
  if (!both()) loop.exec();
  engine.stop();
  if (!*status) return Fail(status->error().description());
  if (!*tree) return Fail(tree->error().description());
  if (!(*tree)->node)
    return Fail(kit::EngineError::badResponse().description());
  Fixture fixture;
  fixture.root = root;
  fixture.avail = (*status)->avail.value_or(0);
  fixture.capacity = (*status)->capacity.value_or(0);
  fixture.forecast = (*status)->forecast;
  fixture.culprits = (*status)->culprits;
  fixture.node = std::move(*(*tree)->node);
  return fixture;
}

Status run(const Args& args, const ShellViews& shell) {
  // 1. The data, checked before anything is written.
  const std::optional<std::string> root = value(args, "--root");
  const std::optional<std::string> file = value(args, "--fixture");
  Result<Fixture> fixture =
      root && !file ? live(*root)
                    : Fixture::read(file.value_or("app/Fixtures/tree.json"));
  if (!fixture) return std::unexpected(fixture.error());
  if (Status ok = validate(*fixture); !ok) return ok;

  // 2.
  if (const std::optional<std::string> dir = value(args, "--transition-frames"))
    return transitionFrames(*fixture, args, *dir);
  const std::optional<std::string> out = value(args, "--snapshot");
  const std::optional<std::string> view = value(args, "--view");
  // 3.
  if (out && view == "settings-window") {
    if (Status ok = settingsWindow(*fixture, args, *out, shell); !ok) return ok;
    std::printf("wrote %s\n", out->c_str());
    std::fflush(stdout);
    return {};
  }
  // 4.
  if (out) {
    const bool menubar = view == "menubar";
    const bool forecast = view == "forecast";
    const double width = Points(args, "--width",
                                menubar    ? "760"
                                : forecast ? "680"
                                           : "1600",
                                1600);
    const double height =
        Points(args, "--height", menubar || forecast ? "440" : "1000", 1000);
    if (Status ok = snapshot(*fixture, args, *out, width, height, shell); !ok)
      return ok;
    std::printf("wrote %s\n", out->c_str());
    std::fflush(stdout);
  }
  // 5 to 8: the QA script and the timing runs.
  for (const char* option : {"--qa-script", "--interact", "--measure-strip",
                             "--measure-transition", "--measure"}) {
    if (has(args, option)) return Fail(std::string(option) + kNotYet);
  }
  return {};
}

Status runInApplication(int argc, char** argv, const ShellViews& shell) {
  ClearScaleVariables();
  g_qtMessages = qInstallMessageHandler(&QuietAboutTheSession);
  QApplication app(argc, argv);
  LoadFonts();
  ApplyAppearance(scheme());
  return run(Args(argv, argv + argc), shell);
}

Status snapshot(const Fixture& fixture, const Args& args,
                const std::string& out, double width, double height,
                const ShellViews& shell) {
  std::unique_ptr<model::AppModel> m = model(fixture, args);
  Result<std::unique_ptr<QWidget>> view = content(*m, args, shell);
  if (!view) return std::unexpected(view.error());
  const std::optional<std::string> name = value(args, "--view");
  const bool ideal =
      (name == "forecast" || name == "settings") && !has(args, "--width");
  const std::optional<double> given =
      kit::NumberText::read(value(args, "--scale").value_or("2"));
  const double scale = given && std::isfinite(*given) ? *given : 2;
  const std::optional<QSize> points =
      ideal
          ? std::nullopt
          : std::optional<QSize>(QSize(static_cast<int>(std::lround(width)),
                                       static_cast<int>(std::lround(height))));
  const QImage image = RenderUnshown(
      **view, points, scale,
      ideal ? std::nullopt : std::optional<QColor>(Theme::background()));
  if (image.isNull()) return Fail("snapshot rendering unavailable");
  return WritePNG(out, image);
}

Status settingsWindow(const Fixture& fixture, const Args& args,
                      const std::string& out, const ShellViews& shell) {
  std::unique_ptr<model::AppModel> m = model(fixture, args);
  if (!shell.settingsWindow) return Fail("settings window unavailable");
  std::unique_ptr<QWidget> window = shell.settingsWindow(*m);
  PrepareUnshown(*window, std::nullopt);
  // The window manager draws the title bar: the render is the content,
  // always at twice its size, within the same bounds.
  const QSize size = window->size();
  if (size.width() <= 0 || size.height() <= 0 || 2 * size.width() > 16384 ||
      2 * size.height() > 16384) {
    return Fail("invalid settings render size");
  }
  const QImage image =
      RenderImage(*window, 2, window->palette().color(QPalette::Window));
  if (image.isNull()) return Fail("snapshot rendering unavailable");
  return WritePNG(out, image);
}

}  // namespace brevane::ui::Offscreen
