// The background-scans section of the Settings window: background
// watching, the interval, the throttle with its description, the battery
// rule, the last and next scans and the history budget. Apart from
// watching and the budget, each value is an engine setting changed with
// `config set` ("scan-every", "throttle", "battery-min").
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/model/config_controller.h"
#include "app/texts/scan_text.h"
#include "app/texts/settings_text.h"
#include "app/ui/settings/general_settings.h"
#include "app/ui/settings/history_budget_row.h"
#include "app/ui/settings/settings_form.h"
#include "app/ui/settings/settings_view.h"
#include "app/ui/settings/switch.h"
#include "app/ui/settings/throttle_picker.h"
#include "app/ui/style/plain_text.h"
#include "app/update/auto_update_store.h"

namespace brevane::ui {
namespace {

// Turning the rule on always stores this threshold.
constexpr std::int64_t kBatteryOn = 30;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Falls back to the standard level both when there are no settings and when throttle() finds no
// level in them, so the picker and its description always have one to show.
kit::Throttle SelectedLevel(const std::optional<kit::AgentSettings>& s) {
  if (s) {
    if (std::optional<kit::Throttle> level = s->throttle()) return *level;
  }
  return kit::Throttles::standard;
}

}  // namespace

std::string SettingsView::hoverText() const {
  // A preview's hover comes first, then the pointer's, then the selected level. hover() and the
  // picker in buildScans() use the same order for the first two, which keeps the highlighted
  // segment and the sentence under it in agreement.
  const std::optional<kit::Throttle> hovered =
      facts_.previewHover ? facts_.previewHover : hoverLevel_;
  const kit::Throttle described =
      hovered.value_or(SelectedLevel(shownSettings()));
  kit::ScanText::Tables tables;
  if (facts_.history) tables = facts_.history->eta;
  return kit::ScanText::hoverModes(tables, described);
}

void SettingsView::hover(std::optional<kit::Throttle> level) {
  // Stored before anything else because hoverText() below reads it. An empty level ends the hover
  // and brings back the description of the selected level.
  hoverLevel_ = level;
  const std::optional<kit::Throttle> shown =
      facts_.previewHover ? facts_.previewHover : hoverLevel_;
  // The two widgets are updated in place, so moving the pointer does not rebuild the form; the
  // checks cover a call while either is missing.
  if (throttle_) throttle_->setHovered(shown);
  if (hoverNote_) hoverNote_->setText(OutsideText(hoverText()));
}

// Builds the section from one reading of the settings, so its controls agree with each other.
// Handlers do not touch the widgets after a change: they pass a config task to start(). Only the
// throttle picker and its note are kept as members, because hover() needs them later; the other
// widgets are reached through their parents or object names.
void SettingsView::buildScans(QVBoxLayout& form) {
  auto* section = new SettingsSection(t_);
  QVBoxLayout& column = section->column();
  column.setSpacing(14);
  model::ConfigController& config = c_.config;
  const std::optional<kit::AgentSettings> s = shownSettings();
  // Empty both without settings and when frequency() gives none; the notes below receive it as it
  // is, while the watch row gets a value in either case.
  const std::optional<kit::ScanFrequency> current =
      s ? s->frequency() : std::nullopt;
  // Without settings, the interval the agent reads itself.
  const kit::ScanFrequency shown =
      current ? *current
              : kit::ScanFrequency::configured(
                    kit::AutoUpdateStore::live(env_).dir());
  const bool editable = config.editable() && s.has_value();
  // Lets the child rows run their tasks through this view. It captures this, so it must not be
  // called after the view is gone.
  const StartTask starter = [this](model::Task<void> task) {
    this->start(std::move(task));
  };

  column.addWidget(new GeneralSettings(c_.agent, shown, clock_, starter, t_));

  // The interval: the engine's choices, and hours set some other way as
  // an entry of their own that cannot be chosen again.
  auto* interval = new QComboBox();
  interval->setObjectName(QStringLiteral("interval"));
  interval->setAccessibleName(QStringLiteral("Background scans"));
  for (kit::ScanEvery every : kit::ScanEveries::allCases) {
    interval->addItem(Q(kit::label(every)),
                      Q(std::string(kit::rawValue(every))));
  }
  if (current && std::holds_alternative<double>(current->value)) {
    interval->addItem(Q(current->label()), Q(current->tag()));
  }
  // Without a current interval the picker rests on "1h"; when that is because there are no
  // settings, it is also disabled.
  const std::string selected = current ? current->tag() : "1h";
  interval->setCurrentIndex(interval->findData(Q(selected)));
  interval->setEnabled(editable);
  connect(interval, &QComboBox::activated, this,
          [this, interval, current](int index) {
            const std::string tag =
                interval->itemData(index).toString().toStdString();
            // activated arrives even when the selected entry is picked again; comparing tags keeps
            // that from sending a change. current is captured by value, since the local is gone by
            // then.
            if (current && tag == current->tag()) return;
            // Only a tag that parses as one of the fixed choices is sent, so an entry for other
            // hours never goes out from here.
            if (!kit::ScanEveryFromRaw(tag)) return;
            start(c_.config.set("scan-every", tag));
          });
  // A row and the notes about it sit close; the rows apart.
  auto* intervalBlock = new QVBoxLayout();
  intervalBlock->setSpacing(3);
  auto* intervalRow = new QHBoxLayout();
  intervalRow->setSpacing(12);
  intervalRow->addWidget(SettingsTitle(QStringLiteral("Background scans"), t_),
                         1);
  intervalRow->addWidget(interval);
  intervalBlock->addLayout(intervalRow);
  kit::ScanText::Typicals typicals;
  if (facts_.history) typicals = facts_.history->typical;
  intervalBlock->addWidget(
      SettingsNote(Q(kit::ScanText::durationsAt(typicals, current)), t_));
  if (std::optional<std::string> modes = kit::ScanText::modesAt(current)) {
    intervalBlock->addWidget(SettingsNote(Q(*modes), t_));
  }
  column.addLayout(intervalBlock);

  // The throttle: every level the picker reports is sent; the picker
  // itself reports only a level other than the selected one.
  auto* throttleBlock = new QVBoxLayout();
  throttleBlock->setSpacing(6);
  auto* throttleRow = new QHBoxLayout();
  throttleRow->setSpacing(12);
  throttleRow->addWidget(SettingsTitle(QStringLiteral("Use up to"), t_), 1);
  // The hover is passed in again because hoverLevel_ outlives the picker: a form rebuilt under the
  // pointer keeps its highlight.
  throttle_ = new ThrottlePicker(
      SelectedLevel(s), facts_.previewHover ? facts_.previewHover : hoverLevel_,
      [this](std::optional<kit::Throttle> level) { hover(level); },
      [this](kit::Throttle level) {
        start(c_.config.set("throttle", std::string(kit::rawValue(level))));
      },
      editable);
  throttle_->setObjectName(QStringLiteral("throttle"));
  throttleRow->addWidget(throttle_, 0, Qt::AlignVCenter);
  throttleBlock->addLayout(throttleRow);
  hoverNote_ = SettingsNote(OutsideText(hoverText()), t_);
  throttleBlock->addWidget(hoverNote_);
  throttleBlock->addWidget(SettingsNote(SettingsWords::kThrottleNote, t_));
  column.addLayout(throttleBlock);

  // The battery rule: on stores 30, off stores "off".
  const std::int64_t threshold =
      s && s->batteryMin ? *s->batteryMin : kBatteryOn;
  const QString words = QStringLiteral("Skip scans on battery below %1 %")
                            .arg(static_cast<qlonglong>(threshold));
  // Empty means the settings are unknown; settings without a threshold mean the rule is off.
  std::optional<bool> batteryOn;
  if (s) batteryOn = s->batteryMin.has_value();
  auto* battery = new Switch(
      batteryOn, config.busy(), words,
      [this](bool on) {
        start(c_.config.set("battery-min",
                            on ? std::to_string(kBatteryOn) : "off"));
      },
      config.editable());
  battery->setObjectName(QStringLiteral("battery"));
  auto* batteryRow = new QHBoxLayout();
  batteryRow->setSpacing(12);
  batteryRow->addWidget(SettingsTitle(words, t_), 1);
  batteryRow->addWidget(battery, 0, Qt::AlignVCenter);
  auto* batteryBlock = new QVBoxLayout();
  batteryBlock->setSpacing(3);
  batteryBlock->addLayout(batteryRow);

  // Both stay empty without a history, while the last scan comes from its own field in facts_.
  std::optional<kit::ScanHistory::Run> latest, full;
  if (facts_.history) {
    latest = facts_.history->latest();
    full = facts_.history->last.full;
  }
  batteryBlock->addWidget(
      SettingsNote(OutsideText(kit::SettingsText::scans(
                       facts_.lastScan, current, latest, full, clock_())),
                   t_));
  column.addLayout(batteryBlock);

  column.addWidget(
      new HistoryBudgetRow(config, facts_.historyUse, starter, t_));
  // The interval, throttle, battery and budget share one controller, so its problem is shown once,
  // below them all. A failed turn of the agent shows in the watch row instead.
  if (config.problem()) {
    column.addWidget(SettingsProblem(OutsideText(*config.problem())));
  }
  // The section was created without a parent; adding it to the form's layout places it, and all
  // that was built into it, under the widget that layout manages.
  form.addWidget(section);
}

}  // namespace brevane::ui
