/*
 * Builds the watching controls once, in the constructor, from the agent's state at that moment.
 * Nothing here connects to the agent's signals, so the widget goes on showing the state it was
 * built with. A press of the switch becomes a turnOn() or turnOff() task, handed to the caller's
 * starter.
 */
#include "app/ui/settings/general_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <chrono>

#include "app/agent/background_watch.h"
#include "app/model/agent_controller.h"
#include "app/texts/settings_text.h"
#include "app/ui/settings/settings_form.h"
#include "app/ui/settings/switch.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/plain_text.h"

namespace brevane::ui {

GeneralSettings::GeneralSettings(model::AgentController& agent,
                                 kit::ScanFrequency every,
                                 std::function<kit::Time()> clock,
                                 StartTask start, const kit::Tokens::Palette& t,
                                 QWidget* parent)
    : QWidget(parent) {
  using Status = model::AgentController::Status;
  const bool preview = agent.preview.has_value();
  // A preview's status wins over the live one; a preview without a status falls back to the
  // agent's own, which may be absent too.
  const std::optional<Status> shown =
      preview && agent.preview->status ? agent.preview->status : agent.status();
  const double now =
      std::chrono::duration<double>(clock().time_since_epoch()).count();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  texts->addWidget(PlainLabel(QStringLiteral("Watch in the background"),
                              Fonts::sans(13, Fonts::Weight::medium),
                              Colour(t.ink), nullptr));
  texts->addWidget(
      PlainLabel(OutsideText(kit::BackgroundWatch::line(shown, now)),
                 Fonts::sans(12), Colour(t.ink2), nullptr));
  row->addLayout(texts, 1);
  const bool loaded = shown && shown->loaded;
  // An unknown status counts as not loaded, so a held agent is enabled only when it is known to be
  // loaded.
  const bool enabled =
      (agent.canInstall() || preview) && !(agent.held() && !loaded);
  // Stays empty while the status is unknown, which keeps that case apart from off.
  std::optional<bool> on;
  if (shown) on = shown->loaded;
  switch_ = new Switch(
      on, agent.busy(), QStringLiteral("Watch in the background"),
      [&agent, start](bool wanted) {
        // The agent is captured by reference and must outlive the switch; start is a copy, since
        // the constructor's parameter is gone by the first press.
        start(wanted ? agent.turnOn() : agent.turnOff());
      },
      enabled);
  switch_->setObjectName(QStringLiteral("watch"));
  if (agent.held()) switch_->setToolTip(PlainToolTip(kHeldHelp));
  row->addWidget(switch_, 0, Qt::AlignTop);
  column->addLayout(row);

  column->addWidget(
      SettingsNote(QString::fromStdString(kit::WatchText::setting(every)), t));
  if (!agent.canInstall() && !preview) {
    column->addWidget(SettingsNote(kNoTool, t));
  }
  if (agent.problem()) {
    column->addWidget(SettingsProblem(OutsideText(*agent.problem())));
  }
}

}  // namespace brevane::ui
