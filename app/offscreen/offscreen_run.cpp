/*
 * Carries out one off-screen run, from the argument list to a written image or a measurement.
 * runInApplication() prepares Qt and calls run(), which takes its fixture from a live engine or a
 * file, validates it and hands it to the jobs that the options name. A job that matches ends the
 * run, except for a snapshot of a view other than the settings window, after which a script or
 * measurement can still follow. snapshot() and settingsWindow() each build a model of their own,
 * render a widget from it and write a PNG. Failures come back to the caller as a Status.
 */
#include "app/offscreen/offscreen_run.h"

#include <QApplication>
#include <QEventLoop>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "app/client/engine.h"
#include "app/format/number_text.h"
#include "app/offscreen/fixture_validate.h"
#include "app/offscreen/measure_run.h"
#include "app/offscreen/measure_strip.h"
#include "app/offscreen/offscreen_model.h"
#include "app/offscreen/option_number.h"
#include "app/offscreen/qa_script.h"
#include "app/offscreen/settings_preview.h"
#include "app/offscreen/transition_frames.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/offscreen_render.h"
#include "app/ui/style/theme.h"

namespace brevane::ui::Offscreen {
namespace {

using kit::CommandLineArguments::has;

// Qt's own scaling would change every render's pixels.
void ClearScaleVariables() {
  for (const char* name :
       {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI",
        "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING"}) {
    ::unsetenv(name);
  }
}

// A step or frame count; any count past an int's range is as good as its
// end.
int Count(long long n) {
  // The clamp is done in long long, before the cast could cut the value: 3,000,000,000 becomes
  // 2,147,483,647, and -5 becomes 0.
  return static_cast<int>(std::clamp<long long>(n, 0, INT_MAX));
}

// A run's standard error holds its own outcome only: Qt's notes on a
// session an off-screen run does not need (no runtime folder, a platform
// without window size hints) are dropped; everything else goes through.
QtMessageHandler g_qtMessages = nullptr;
void QuietAboutTheSession(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
  // Both the type and the start of the text must match, so a critical message with one of these
  // beginnings still goes through.
  if (type == QtWarningMsg &&
      (message.startsWith(QLatin1String("QStandardPaths: ")) ||
       message.startsWith(QLatin1String("This plugin does not support")))) {
    return;
  }
  // The pointer is still null for a message that arrives after the handler is installed but before
  // its predecessor is stored.
  if (g_qtMessages != nullptr) g_qtMessages(type, context, message);
}

}  // namespace

Appearance scheme() { return PinnedAppearance().value_or(Appearance::dark); }

// Sends two requests and waits in a local event loop until both have an answer, so it needs a
// running application object. An error also fills its slot and so ends the wait; the slots are
// looked at for errors afterwards. The callbacks hold references to the loop, the slots and both,
// which is why those are locals that last until after engine.stop().
Result<Fixture> live(const std::string& root) {
  kit::Engine engine(model::AppModel::helperURL(), {"serve", "--stdio"});
  std::optional<kit::Engine::Reply> status;
  std::optional<kit::Engine::Reply> tree;
  QEventLoop loop;
  // Replies come on the client's thread; they are kept on this one.
  const auto keep = [&loop](std::optional<kit::Engine::Reply>& slot,
                            const auto& others) {
    return [&loop, &slot, &others](kit::Engine::Reply reply) {
      // The queued call runs on the loop's thread, so the slots are written and tested on one
      // thread and need no lock. Whichever reply comes second finds both slots filled and quits
      // the loop.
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
  // Asks for the same base as the stop a day back that model() adds when something grew.
  engine.request("tree",
                 {{"root", root}, {"path", ""}, {"rings", 4}, {"base", "24h"}},
                 keep(tree, both));
  if (!both()) loop.exec();
  engine.stop();
  if (!*status) return Fail(status->error().description());
  if (!*tree) return Fail(tree->error().description());
  // A reply can succeed and still carry no node, which counts as a bad response.
  if (!(*tree)->node)
    return Fail(kit::EngineError::badResponse().description());
  Fixture fixture;
  fixture.root = root;
  // A missing size becomes 0 instead of failing the run.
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
  // The engine is used just when --root comes without --fixture. With both, the file wins, and
  // with neither the default file is read.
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
    // The view picks the size texts: 760 by 440 for menubar, 680 by 440 for forecast and 1600 by
    // 1000 for the rest.
    const double width = optionNumber(args, "--width",
                                      menubar    ? "760"
                                      : forecast ? "680"
                                                 : "1600",
                                      1600);
    const double height = optionNumber(
        args, "--height", menubar || forecast ? "440" : "1000", 1000);
    // Success does not return here, so one run can write a snapshot and then go on to a script or
    // a measurement.
    if (Status ok = snapshot(*fixture, args, *out, width, height); !ok)
      return ok;
    std::printf("wrote %s\n", out->c_str());
    std::fflush(stdout);
  }
  // 5.
  if (has(args, "--qa-script") || has(args, "--interact")) {
    Result<std::vector<std::string>> steps = qaSteps(args);
    if (!steps) return std::unexpected(steps.error());
    return interact(*fixture, *steps, args);
  }
  // 6.
  if (has(args, "--measure-strip")) return measureStrip(*fixture, args);
  // 7, 8.
  if (const std::optional<long long> n = kit::NumberText::readWhole(
          value(args, "--measure-transition").value_or("")))
    return measureTransition(*fixture, args, Count(*n));
  // Tried after --measure-transition, so that one wins when both have a number.
  if (const std::optional<long long> n =
          kit::NumberText::readWhole(value(args, "--measure").value_or("")))
    return measure(*fixture, Count(*n));
  // A run that names no job still succeeds once its fixture has passed validation.
  return {};
}

// The order is fixed. The scale variables must go, and the message handler must be in place,
// before QApplication is constructed, because it reads the one and may log through the other.
// Fonts and palette need the application to exist. QApplication takes the options it knows out of
// argc and argv, so run() gets the list that remains.
Status runInApplication(int argc, char** argv, const ShellViews& shell) {
  ClearScaleVariables();
  g_qtMessages = qInstallMessageHandler(&QuietAboutTheSession);
  QApplication app(argc, argv);
  LoadFonts();
  ApplyAppearance(scheme());
  return run(Args(argv, argv + argc), shell);
}

// The model is declared before the view and so outlives the widget built on it.
Status snapshot(const Fixture& fixture, const Args& args,
                const std::string& out, double width, double height) {
  std::unique_ptr<model::AppModel> m = model(fixture, args);
  Result<std::unique_ptr<QWidget>> view = content(*m, args);
  if (!view) return std::unexpected(view.error());
  const std::optional<std::string> name = value(args, "--view");
  // These two views choose their own size and get no background colour. --width turns that off,
  // while --height alone does not, and the height is then unused.
  const bool ideal =
      (name == "forecast" || name == "settings") && !has(args, "--width");
  const std::optional<double> given =
      kit::NumberText::read(value(args, "--scale").value_or("2"));
  // A scale that is unreadable or not finite falls back to 2, the same as when none is given.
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
  if (!shell.settingsWindow || !m->agent) {
    return Fail("settings window unavailable");
  }
  // The same fallback as in model(), so the preview and the model agree on the instant.
  const kit::Time now =
      OffscreenClock::now(args).value_or(OffscreenClock::fixed());
  // Declared between model and window, so on return the window goes first, then the preview, then
  // the model.
  SettingsPreview preview(*m, args, now);
  std::unique_ptr<QWidget> window = shell.settingsWindow(preview.takeView());
  PrepareUnshown(*window, std::nullopt);
  // The window manager draws the title bar: the render is the content,
  // always at twice its size, within the same bounds.
  const QSize size = window->size();
  // The limit applies to the doubled size: 8192 points a side give 16384 and pass, 8193 are
  // refused.
  if (size.width() <= 0 || size.height() <= 0 || 2 * size.width() > 16384 ||
      2 * size.height() > 16384) {
    return Fail("invalid settings render size");
  }
  // Fills with the window's own palette colour, unlike snapshot(), which uses the theme's
  // background.
  const QImage image =
      RenderImage(*window, 2, window->palette().color(QPalette::Window));
  if (image.isNull()) return Fail("snapshot rendering unavailable");
  return WritePNG(out, image);
}

}  // namespace brevane::ui::Offscreen
