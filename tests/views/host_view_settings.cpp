// The Settings form over live controllers: the engine this program finds
// (BREVANE_BIN) in the store BREVANE_HOME names, the automatic-update
// switch in that store, the login item and the defaults of this
// environment (a scratch XDG_CONFIG_HOME in tests), no agent tool. After
// each change of the form it reports, in form order, each control
// ("control NAME = VALUE @ X Y", " (disabled)" after VALUE when it is;
// a picker's value is its entry's tag, the throttle's its level's raw
// value), each throttle segment ("segment LEVEL @ X Y"), then each note
// and problem ("note TEXT", "problem TEXT"), and "end".
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "app/bundle/update_log.h"
#include "app/model/agent_controller.h"
#include "app/model/app_model.h"
#include "app/model/auto_update_setting.h"
#include "app/model/config_controller.h"
#include "app/model/login_item_controller.h"
#include "app/settings/user_defaults.h"
#include "app/shell/desktop_entry.h"
#include "app/ui/settings/settings_view.h"
#include "app/ui/settings/switch.h"
#include "app/ui/settings/throttle_picker.h"
#include "host_views.h"

namespace brevane::views {
namespace {

class SettingsHostView : public QWidget {
 public:
  explicit SettingsHostView(const HostOptions& options)
      : defaults_(std::make_shared<kit::UserDefaults>(
            kit::UserDefaults::defaultFile(kit::processEnv))),
        config_(model::AppModel::helperURL(), kit::processEnv, false),
        login_(std::nullopt, ui::DesktopEntryText, kit::processEnv, false),
        updates_(kit::AutoUpdateStore::live(kit::processEnv), kit::processEnv,
                 false),
        agent_(std::nullopt, defaults_, kit::processEnv) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    form_ = new ui::SettingsView(
        {agent_, config_, login_, updates_}, *defaults_, kit::processEnv,
        std::nullopt,
        options.light ? ui::Appearance::light : ui::Appearance::dark);
    // As the Settings window: a form taller than the window scrolls.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(form_);
    scroll->setPalette(form_->palette());
    layout->addWidget(scroll);
    // Reported once the new form is laid out.
    connect(form_, &ui::SettingsView::rebuilt, this,
            [this] { QTimer::singleShot(0, this, [this] { report(); }); });
    QTimer::singleShot(0, this, [this] { report(); });
  }

 private:
  static std::string Value(QWidget& control) {
    if (auto* s = qobject_cast<ui::Switch*>(&control)) {
      return s->value().toStdString();
    }
    if (auto* c = qobject_cast<QComboBox*>(&control)) {
      return c->currentData().toString().toStdString();
    }
    if (auto* t = qobject_cast<ui::ThrottlePicker*>(&control)) {
      return std::string(kit::rawValue(t->selected()));
    }
    if (auto* b = qobject_cast<QAbstractButton*>(&control)) {
      return b->text().toStdString();
    }
    return "?";
  }
  std::string At(QWidget& w) const {
    const QPoint at = w.mapTo(this, w.rect().center());
    return " @ " + std::to_string(at.x()) + " " + std::to_string(at.y());
  }
  void report() {
    // The new form laid out: each layout's request handled, and those the
    // resizes post in turn, so each control stands where it is drawn.
    for (int depth = 0; depth < 16; ++depth) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    std::string out;
    for (QWidget* c : form_->controls()) {
      out += "control " + c->objectName().toStdString() + " = " + Value(*c) +
             (c->isEnabled() ? "" : " (disabled)") + At(*c) + "\n";
    }
    if (ui::ThrottlePicker* picker = form_->throttlePicker()) {
      for (kit::Throttle level : kit::Throttles::allCases) {
        out += "segment " + std::string(kit::rawValue(level)) +
               At(picker->segment(level)) + "\n";
      }
    }
    for (const QString& note : form_->notes()) {
      out += "note " + note.toStdString() + "\n";
    }
    for (const QString& problem : form_->problems()) {
      out += "problem " + problem.toStdString() + "\n";
    }
    if (out == last_) return;
    last_ = out;
    std::fputs((out + "end\n").c_str(), stdout);
    std::fflush(stdout);
  }

  std::shared_ptr<kit::UserDefaults> defaults_;
  model::ConfigController config_;
  model::LoginItemController login_;
  model::AutoUpdateSetting updates_;
  model::AgentController agent_;
  ui::SettingsView* form_ = nullptr;
  std::string last_;
};

const bool settingsRegistered =
    RegisterHostView("settings", [](const HostOptions& options) {
      return std::make_unique<SettingsHostView>(options);
    });

}  // namespace
}  // namespace brevane::views
