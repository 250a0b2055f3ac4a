/*
 * Turns the engine's history budget into a selected picker entry, and a choice back into a
 * "history-budget" setting. Entries carry their tag as item data, so the selection, the test for
 * an unchanged choice and the value sent all go by tag and not by label. The constructor works
 * from one reading of the settings, and current_ keeps the tag shown then; choose() does not
 * update it.
 */
#include "app/ui/settings/history_budget_row.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/format/calendar.h"
#include "app/format/format.h"
#include "app/history/history_text.h"
#include "app/model/config_controller.h"
#include "app/settings/history_budget.h"
#include "app/ui/settings/settings_form.h"
#include "app/ui/style/plain_text.h"

namespace brevane::ui {
namespace {

const std::optional<kit::AgentSettings>& Shown(
    const model::ConfigController& config) {
  return config.preview ? config.preview : config.settings();
}

}  // namespace

std::string HistoryBudgetRow::currentTag(
    const std::optional<kit::AgentSettings>& s) {
  // Missing settings, an absent budget and a stored 0 all mean the default; another value gets its
  // own tag, as 3,000,000,000 gives "3000000000B".
  if (!s || s->historyBudget.value_or(0) == 0) {
    return std::string(kit::HistoryBudget::kDefaultTag);
  }
  return kit::HistoryBudget::tag(*s->historyBudget);
}

std::string HistoryBudgetRow::defaultLabel(
    const std::optional<kit::AgentSettings>& s) {
  // An absent budget is not equal to 0 here, so it gets the plain label even though currentTag()
  // treats both as the default.
  if (s && s->historyBudget == 0u && s->historyBudgetEffective) {
    return "Default (" + kit::Format::size(*s->historyBudgetEffective) + ")";
  }
  return "Default";
}

HistoryBudgetRow::HistoryBudgetRow(model::ConfigController& config,
                                   std::optional<HistoryUse> use,
                                   StartTask start,
                                   const kit::Tokens::Palette& t,
                                   QWidget* parent)
    : QWidget(parent), config_(config), start_(std::move(start)) {
  const std::optional<kit::AgentSettings>& s = Shown(config_);
  current_ = currentTag(s);
  picker_ = new QComboBox();
  picker_->setObjectName(QStringLiteral("budget"));
  picker_->setAccessibleName(QStringLiteral("Keep history up to"));
  const auto add = [&](const std::string& label, std::string_view tag) {
    picker_->addItem(
        PlainTitle(QString::fromStdString(label)),
        QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size())));
  };
  add(defaultLabel(s), kit::HistoryBudget::kDefaultTag);
  for (const kit::HistoryBudget::Choice& c : kit::HistoryBudget::choices) {
    add(std::string(c.label), c.tag);
  }
  // A budget set elsewhere shows as itself rather than as another entry.
  if (current_ != kit::HistoryBudget::kDefaultTag &&
      !kit::HistoryBudget::isChoice(current_)) {
    // s is sure to hold settings here: currentTag() returns something other than the default tag
    // only for a budget that is set and not 0. The entry comes last, after the default and the
    // fixed choices.
    add(kit::Format::size(s->historyBudget.value_or(0)), current_);
  }
  // Setting the index from code does not emit activated, so filling the picker never calls
  // choose().
  picker_->setCurrentIndex(picker_->findData(QString::fromStdString(current_)));
  // Without settings the picker rests on "Default" but is disabled, as the engine's real budget is
  // not known.
  picker_->setEnabled(config_.editable() && s.has_value());
  connect(picker_, &QComboBox::activated, this, &HistoryBudgetRow::choose);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  auto* line = new QHBoxLayout();
  line->setSpacing(12);
  line->addWidget(SettingsTitle(QStringLiteral("Keep history up to"), t), 1);
  line->addWidget(picker_);
  column->addLayout(line);

  // The engine's effective budget, else the one the history reported.
  std::optional<std::uint64_t> budget;
  if (s && s->historyBudgetEffective) {
    budget = s->historyBudgetEffective;
  } else if (use) {
    budget = use->budget;
  }
  const std::optional<std::string> used = kit::HistoryText::settingsLine(
      use ? use->bytes : std::nullopt, budget, use ? use->oldest : std::nullopt,
      kit::Calendar());
  if (used) column->addWidget(SettingsNote(OutsideText(*used), t));
}

void HistoryBudgetRow::choose(int index) {
  const std::string tag = picker_->itemData(index).toString().toStdString();
  // activated also fires when the user picks the entry already selected, so the tags are compared
  // to avoid a needless change. An empty start_ would throw if called.
  if (tag == current_ || !start_) return;
  start_(config_.set("history-budget", tag));
}

}  // namespace brevane::ui
