/*
 * Builds the interactive app and ties its parts together. RunApp first offers the launch to an app
 * already running; only if that fails does it create the shell, attach the quit duties, show the
 * window and run the launch duties. The windows, the menus, the tray panel and the Settings form
 * work on one shared model. Its signals come back to refresh the tray's facts and the Scan Now
 * entry.
 */
#include "app/shell/app_shell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/bundle/build_kind.h"
#include "app/bundle/info_dictionary.h"
#include "app/shell/cli_installer.h"
#include "app/shell/desktop_entry.h"
#include "app/shell/menu_bar_dump.h"
#include "app/shell/quit_signals.h"
#include "app/shell/settings_host.h"
#include "app/shell/single_instance.h"
#include "app/ui/history/history_commands.h"
#include "app/ui/main/fda_drag_panel.h"
#include "app/ui/main/main_view.h"
#include "app/ui/main/menu_bar_panel.h"
#include "app/ui/main/update_work.h"
#include "app/ui/pig/app_icon.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"

namespace brevane::ui {
namespace {

// A hook of a part of the app that is not in this build yet.
// The app model over the engine the app runs, showing root.
std::unique_ptr<model::AppModel> LiveModel(
    const kit::EnvLookup& env, bool release, std::string root,
    std::shared_ptr<kit::UserDefaults> defaults) {
  model::AppModel::Surroundings given;
  given.env = env;
  given.defaults = std::move(defaults);
  given.release = release;
  // The engine is the helper program, started with arguments that have it serve over its standard
  // input and output.
  auto engine = std::make_shared<model::EngineProcess>(
      model::AppModel::helperURL(),
      std::vector<std::string>{"serve", "--stdio"});
  return std::make_unique<model::AppModel>(
      std::move(engine), std::move(root),
      model::AppModel::Surroundings::complete(std::move(given)));
}

// The folder a launch was asked for ("--root DIR"), made absolute: the
// running app that it hands it to works in another folder.
std::optional<std::string> AskedRoot(const std::vector<std::string>& args,
                                     const kit::EnvLookup& env) {
  // Only the exact argument "--root" counts. Without it the launch asks for no folder, and the
  // result is none.
  if (std::find(args.begin(), args.end(), "--root") == args.end())
    return std::nullopt;
  std::error_code ec;
  // A relative folder is resolved against this process's working folder. The normalising below
  // works on the text alone: "/a/b/../c" becomes "/a/c" without a look at the disk.
  const std::filesystem::path root =
      std::filesystem::absolute(model::AppModel::rootOf(args, env), ec);
  if (ec) return std::nullopt;
  return root.lexically_normal().string();
}

}  // namespace

// The initialisers lean on each other: the model needs env_, bundle_ and defaults_, and the
// delegate takes its clock from the model. Members are built in the order the class declares them,
// so those must stay declared ahead of their users.
AppShell::AppShell(kit::EnvLookup env, Bundle bundle, std::string root,
                   QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      bundle_(std::move(bundle)),
      defaults_(std::make_shared<kit::UserDefaults>(
          kit::UserDefaults::defaultFile(env_))),
      model_(LiveModel(env_, bundle_.isRelease(), root, defaults_)),
      config_(std::make_unique<model::ConfigController>(
          model::AppModel::helperURL(), env_, bundle_.isRelease())),
      login_(std::make_unique<model::LoginItemController>(
          bundle_.root, DesktopEntryText, env_, bundle_.isRelease())),
      updates_(std::make_unique<model::AutoUpdateSetting>(
          kit::AutoUpdateStore::live(env_), env_, bundle_.isRelease())),
      delegate_(std::make_unique<AppDelegate>(
          model::AutoUpdater::shared(), model_->clock(),
          [model = QPointer<model::AppModel>(model_.get())] {
            // The QPointer turns null when the model is destroyed, so the delegate then finds no
            // model instead of a dangling pointer.
            return model.data();
          })),
      reduceMotion_(new ReduceMotion(QDBusConnection::sessionBus(), this)) {
  // Asked at every morph and frame; its changes restart what stood still.
  model_->reduceMotion = [motion = reduceMotion_] { return motion->reduced(); };
  model_->makeFdaPanel = [] { return std::make_unique<ui::FDADragPanel>(); };
  connect(reduceMotion_, &ReduceMotion::changed, model_.get(),
          &model::AppModel::reduceMotionChanged);
  // Before the window: its update banner names the running version.
  model::UpdateController::shared().setWork(
      UpdateWork(kit::UpdatePlace::current()));
  model::AutoUpdater::shared().setWork(
      AutoUpdateWork(kit::UpdatePlace::current()));
  main_.setCentralWidget(new MainView(*model_, true, ViewEnv{}, &main_));
  panel_.setContent(new MenuBarPanel(*model_, false,
                                     {[this] {
                                        panel_.hide();
                                        showMain();
                                      },
                                      [this] {
                                        panel_.hide();
                                        showSettings();
                                      },
                                      [] { QApplication::quit(); }},
                                     kit::Tokens::dark));
  MenuBarActions actions;
  actions.openPanel = [this](QRect icon) { panel_.showBeside(icon); };
  actions.openMain = [this] { showMain(); };
  actions.scanNow = [this] { scanNow(); };
  actions.openSettings = [this] { showSettings(); };
  actions.quit = [] { QApplication::quit(); };
  tray_ = std::make_unique<MenuBarExtra>(
      *defaults_, std::move(actions),
      TrayColoursFor(PinnedAppearance().value_or(Appearance::dark)), env_);
  // A single shot of 0 ms fires once the event loop is reached again. If space, capacity and
  // forecast change in one go, each signal restarts the timer and the tray is refreshed once, with
  // all three new values.
  statusChanged_.setSingleShot(true);
  statusChanged_.setInterval(0);
  connect(&statusChanged_, &QTimer::timeout, this, &AppShell::followStatus);
  for (auto changed :
       {&model::AppModel::availChanged, &model::AppModel::capacityChanged,
        &model::AppModel::forecastChanged}) {
    // start has a form with an interval and one without; the empty qOverload picks the one that
    // keeps the interval of 0.
    connect(model_.get(), changed, &statusChanged_,
            qOverload<>(&QTimer::start));
  }
  // The Settings window's form, over the model and the three controllers.
  settings_.setContent(
      (new SettingsHost(*model_, *config_, *login_, *updates_, *defaults_,
                        bundle_.infoPlist()
                            ? kit::InfoDictionary::at(*bundle_.infoPlist())
                            : std::nullopt,
                        PinnedAppearance().value_or(Appearance::dark),
                        [this] { showMain(); }))
          ->view());
  // The signals tell only of changes, so the tray needs the present values once by hand.
  followStatus();
  buildMenus();
  // Both windows are watched, as closing either may leave the app with no window; eventFilter
  // decides then.
  main_.installEventFilter(this);
  settings_.installEventFilter(this);
}

AppShell::~AppShell() = default;

void AppShell::buildMenus() {
  QMenuBar* bar = main_.menuBar();
  const auto add = [this](QMenu* menu, const QString& text, auto slot,
                          QKeySequence keys = {}) {
    // Passing this as the context ends the connection when the shell is destroyed, so no slot runs
    // on a dead object.
    QAction* a = menu->addAction(text, this, slot);
    if (!keys.isEmpty()) {
      a->setShortcut(keys);
      // The shortcuts work from every window of the app.
      a->setShortcutContext(Qt::ApplicationShortcut);
    }
    return a;
  };
  QMenu* app = bar->addMenu(QStringLiteral("Brevane"));
  // A development build gets no entry for checking updates.
  if (!kit::BuildKind::isDev(env_, bundle_.isRelease())) {
    add(app, QStringLiteral("Check for Updates…"),
        [] { model::UpdateController::shared().check(true); });
  }
  add(app, QStringLiteral("Install Command-Line Tool…"),
      [this] { CLIInstaller::installFromMenu(&main_, bundle_, env_); });
  app->addSeparator();
  add(
      app, QStringLiteral("Settings…"), [this] { showSettings(); },
      QKeySequence(Qt::CTRL | Qt::Key_Comma));
  app->addSeparator();
  add(
      app, QStringLiteral("Quit"), [] { QApplication::quit(); },
      QKeySequence(Qt::CTRL | Qt::Key_Q));

  QMenu* file = bar->addMenu(QStringLiteral("File"));
  scanNow_ = add(
      file, QStringLiteral("Scan Now"), [this] { scanNow(); },
      QKeySequence(Qt::CTRL | Qt::Key_R));
  // Sets the first state of the entry, as the signals below come only with a change. scanNow_ must
  // be assigned by now, because followScanNow uses it unchecked.
  followScanNow();
  for (auto changed :
       {&model::AppModel::scanChanged, &model::AppModel::decidingChanged}) {
    connect(model_.get(), changed, this, &AppShell::followScanNow);
  }

  QMenu* view = bar->addMenu(QStringLiteral("View"));
  new HistoryCommands(*model_, *view);
}

// A disabled action ignores its shortcut too, so Ctrl+R does nothing while a scan runs or the
// model is deciding.
void AppShell::followScanNow() {
  scanNow_->setEnabled(!model_->scan() && !model_->deciding());
}

// Searches the entries directly under each top menu and gives the first whose text matches
// exactly, the "…" included. Entries of deeper submenus are not searched; null means none was
// found.
QAction* AppShell::menuAction(const QString& text) const {
  for (QAction* top : main_.menuBar()->actions()) {
    if (top->menu() == nullptr) continue;
    for (QAction* a : top->menu()->actions())
      if (a->text() == text) return a;
  }
  return nullptr;
}

void AppShell::showMain() {
  main_.show();
  // Clears only the minimised flag, so a maximised window comes back maximised.
  main_.setWindowState(main_.windowState() & ~Qt::WindowMinimized);
  main_.raise();
  main_.activateWindow();
}

void AppShell::scanNow() {
  model_->rescan(std::nullopt, kit::Throttle::none, false);
}

void AppShell::showRoot(std::string root) {
  model_->run(model_->load(std::move(root)));
  showMain();
}

// Connects what later launches ask of this app: to show a folder, or only its window. The folder
// travels as bytes, so a name that is not valid UTF-8 arrives unchanged.
void AppShell::follow(SingleInstance& instance) {
  connect(&instance, &SingleInstance::rootRequested, this,
          [this](const QByteArray& root) { showRoot(root.toStdString()); });
  connect(&instance, &SingleInstance::showRequested, this, &AppShell::showMain);
}

void AppShell::followStatus() {
  tray_->setFacts(
      DiskFacts{model_->avail(), model_->capacity(), model_->forecast()});
}

void AppShell::showSettings() {
  settings_.show();
  settings_.raise();
  settings_.activateWindow();
}

// Both are needed: the icon may be switched off, or the desktop may offer no tray to hold it.
bool AppShell::reachableWithoutWindows() const {
  return tray_->shown() && QSystemTrayIcon::isSystemTrayAvailable();
}

bool AppShell::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) {
    // After the close has happened: with no window left and no tray icon
    // to come back through, nothing could reach the app, so it quits.
    QTimer::singleShot(0, this, [this] {
      // A minimised window still counts as visible, so it keeps the app running. So does a window
      // whose close was refused.
      if (!main_.isVisible() && !settings_.isVisible() &&
          !reachableWithoutWindows()) {
        QApplication::quit();
      }
    });
  }
  // The event is only watched here and goes on to its window, which closes as usual.
  return QObject::eventFilter(watched, event);
}

// Starts the model alone, without the updater, the idle watch and the shell's duties that
// launchDuties brings.
void AppShell::startModel() { model_->run(model_->start()); }

// The delegate runs this function before it starts the updater, the idle watch and the model.
void AppShell::launchDuties() {
  delegate_->launched([this] {
    // A thread still joinable when its object is destroyed ends the program, so it is detached.
    // One that is not joinable has nothing to let go. A quit does not wait for detached work.
    if (std::thread t = CLIInstaller::firstLaunch(*defaults_, bundle_, env_);
        t.joinable()) {
      t.detach();
    }
    login_->firstLaunch(*defaults_);
    if (std::thread t = AgentRefresher::run(bundle_, env_); t.joinable())
      t.detach();
    if (std::optional<std::string> dir = env_("BREVANE_DUMP_MENUBAR")) {
      // Writes the dump six seconds after launch. The folder is copied into the callback, and with
      // this as context nothing is written if the shell is gone by then.
      QTimer::singleShot(6000, this, [this, dir = *dir] {
        MenuBarDump::write(dir, tray_.get(), stdout);
      });
    }
  });
}

int RunApp(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brevane"));
  QApplication::setDesktopFileName(QStringLiteral("app.brevane.Brevane"));
  QApplication::setWindowIcon(AppIcon::windowIcon());
  // Windows close without ending the app while the tray can bring it back;
  // AppShell decides when the last window closes.
  QApplication::setQuitOnLastWindowClosed(false);
  const kit::EnvLookup env = kit::processEnv;
  // The arguments as bytes (QApplication has taken out its own): a folder
  // name need not be text.
  const std::vector<std::string> args(argv, argv + argc);
  SingleInstance instance(env);
  // Comes before the shell is built, so a launch that is handed over starts no engine and opens no
  // window. It ends with 0, as its request was taken.
  if (instance.handOff(AskedRoot(args, env))) return 0;
  // Fonts and appearance are set first because the shell's constructor already builds the views.
  LoadFonts();
  ApplyAppearance(PinnedAppearance().value_or(Appearance::dark));
  // Declared after the application and the instance, so it is destroyed before them; widgets must
  // not outlive the QApplication.
  AppShell shell(env, Bundle::current(), model::AppModel::rootOf(args, env));
  // Every road out of the event loop runs the quit duties; a signal takes
  // the road of Quit.
  shell.delegate().attach(app);
  // Kept as a local so that it lives until the event loop has returned.
  QuitSignals quitSignals;
  shell.follow(instance);
  shell.showMain();
  shell.launchDuties();
  return QApplication::exec();
}

}  // namespace brevane::ui
