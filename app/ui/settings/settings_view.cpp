/*
 * Makes one content widget out of section builders and replaces it whole whenever a controller
 * signals a change, a watched default is written or the host sets new facts. The controls write to
 * the controllers or the shared defaults and never patch the form themselves; the change comes
 * back as a signal and a rebuild. Pointers to controls are therefore good only until the next
 * rebuild, and what must outlive one, such as the focus, is carried over by object name. Showing
 * the form starts refreshes, and hiding it ends those still running.
 */
#include "app/ui/settings/settings_view.h"

#include <QApplication>
#include <QComboBox>
#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/bundle/build_kind.h"
#include "app/model/agent_controller.h"
#include "app/model/auto_update_setting.h"
#include "app/model/config_controller.h"
#include "app/model/login_item_controller.h"
#include "app/settings/menu_bar_style.h"
#include "app/settings/settings_writes.h"
#include "app/texts/settings_text.h"
#include "app/ui/settings/settings_form.h"
#include "app/ui/settings/switch.h"
#include "app/ui/settings/throttle_picker.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/focus_ring.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/retire_content.h"

namespace brevane::ui {
namespace {

constexpr char kShownKey[] = "menuBarIconShown";
// The Off entry's item data. It must differ from every style's raw value, because the picker's
// handler looks for a style first and takes what is left as Off.
constexpr char kOffTag[] = "off";

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The names of the form's controls, in form order.
const QStringList& ControlNames() {
  // These must match the object names the builders set: controls() finds widgets by them, and the
  // tab order follows from that.
  static const QStringList names{
      QStringLiteral("updates"),  QStringLiteral("tray"),
      QStringLiteral("login"),    QStringLiteral("watch"),
      QStringLiteral("interval"), QStringLiteral("throttle"),
      QStringLiteral("battery"),  QStringLiteral("budget"),
      QStringLiteral("review")};
  return names;
}

}  // namespace

std::string SettingsView::version(const std::optional<kit::Json>& info,
                                  bool dev) {
  // The question mark stays when the dictionary is missing, is not an object, lacks the key or
  // holds something other than a string there. A numeric 14 in a development build gives "?
  // (development build)".
  std::string v = "?";
  if (info && info->is_object()) {
    const auto it = info->find("CFBundleShortVersionString");
    if (it != info->end() && it->is_string()) v = it->get<std::string>();
  }
  if (dev) v += " (development build)";
  return v;
}

// Members are initialised in the order they are declared, and version_ is computed from env_ and
// release_, so both must stay declared before it. The controllers and defaults are held by
// reference and have to outlive the view.
SettingsView::SettingsView(SettingsControllers controllers,
                           kit::UserDefaults& defaults, kit::EnvLookup env,
                           std::optional<kit::Json> info, Appearance appearance,
                           std::function<kit::Time()> clock, QWidget* parent)
    : QWidget(parent),
      c_(controllers),
      defaults_(defaults),
      env_(std::move(env)),
      release_(kit::BuildKind::isRelease(info)),
      version_(version(info, kit::BuildKind::isDev(env_, release_))),
      t_(TokensFor(appearance)),
      clock_(std::move(clock)) {
  if (!clock_) {
    clock_ = [] {
      return std::chrono::time_point_cast<kit::Time::duration>(
          std::chrono::system_clock::now());
    };
  }
  setObjectName(QStringLiteral("SettingsView"));
  setPalette(PaletteFor(appearance));
  setAutoFillBackground(true);
  setFixedWidth(kWidth);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);

  const auto follow = [this] { rebuild(); };
  connect(&c_.config, &model::ConfigController::changed, this, follow);
  connect(&c_.login, &model::LoginItemController::changed, this, follow);
  connect(&c_.updates, &model::AutoUpdateSetting::changed, this, follow);
  using A = model::AgentController;
  for (auto signal : {&A::statusChanged, &A::busyChanged, &A::problemChanged,
                      &A::heldChanged}) {
    connect(&c_.agent, signal, this, follow);
  }
  // Only the two keys the tray section shows cause a rebuild. The callback holds this, so the
  // destructor has to unregister it.
  observer_ = defaults_.observe([this](const std::string& key) {
    if (key == kShownKey || key == kit::MenuBarStyles::key) rebuild();
  });
  // The first rebuild runs before the focus ring exists, which is why rebuild() tests ring_ for
  // null.
  rebuild();
  ring_ = new FocusRing(*this);
}

SettingsView::~SettingsView() { defaults_.unobserve(observer_); }

void SettingsView::setFacts(SettingsFacts facts) {
  facts_ = std::move(facts);
  rebuild();
}

int SettingsView::formHeight() const {
  // Pending layout changes are settled first, so the height is that of the present content.
  // Wrapping notes make the height depend on the width, hence the question at the fixed width.
  layout()->activate();
  return hasHeightForWidth() ? heightForWidth(kWidth) : sizeHint().height();
}

std::optional<kit::AgentSettings> SettingsView::shownSettings() const {
  // A preview wins over loaded settings; with neither, the result is empty.
  return c_.config.preview ? c_.config.preview : c_.config.settings();
}

void SettingsView::start(model::Task<void> task) {
  changes_.spawn(std::move(task));
}

void SettingsView::refresh() {
  // These two are plain calls, while the next two are tasks held in a scope so that hiding the
  // form can end them.
  c_.login.refresh();
  c_.updates.refresh();
  refreshes_.spawn(c_.config.load());
  refreshes_.spawn(c_.agent.refresh());
}

void SettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, as when a minimised window is restored; only a
  // show made by the program refreshes.
  if (!event->spontaneous()) refresh();
}

void SettingsView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) refreshes_.endAll();
}

void SettingsView::rebuild() {
  // The control with the focus is found again by its name in the new form,
  // its ring shown again when it showed.
  QString focused;
  // Focus outside the old content is left alone, so a rebuild in the background does not pull it
  // into the form. The name has to be read before the content is retired.
  if (QWidget* f = QApplication::focusWidget();
      f && content_ && content_->isAncestorOf(f)) {
    focused = f->objectName();
  }
  const bool ringed = ring_ != nullptr && ring_->target() != nullptr;
  RetireContent(content_);
  // Both point into the content just retired, so they are cleared before anything can follow them.
  throttle_ = nullptr;
  hoverNote_ = nullptr;
  content_ = new QWidget(this);
  auto* form = new QVBoxLayout(content_);
  form->setContentsMargins(20, 20, 20, 20);
  form->setSpacing(12);
  buildUpdates(*form);
  buildTray(*form);
  buildLogin(*form);
  buildScans(*form);
  buildPermissions(*form);
  if (!c_.config.canWrite() && !c_.config.preview) {
    form->addWidget(SettingsNote(SettingsWords::kReadOnly, t_));
  }
  // Room beyond the form's height stays below it: sections keep their own.
  form->addStretch(1);
  layout()->addWidget(content_);
  // Now rather than from the event loop (as a layout would), so the new
  // form is laid out and drawn in the same turn the old one goes.
  content_->show();
  // Form order is the order the controls were made in.
  QWidget* previous = nullptr;
  // Each control is chained to the one before it: updates to tray, tray to login, and so on. Names
  // without a widget are skipped, so the chain closes over a missing section.
  for (QWidget* w : controls()) {
    if (previous) setTabOrder(previous, w);
    previous = w;
  }
  if (!focused.isEmpty()) {
    // The control may not exist in the new form, as with the review button once its handler is
    // gone; the focus is then not restored.
    if (QWidget* again = content_->findChild<QWidget*>(focused)) {
      again->setFocus(ringed ? Qt::OtherFocusReason : Qt::MouseFocusReason);
    }
  }
  // Never squeezed: a window too short for the form scrolls it.
  setMinimumHeight(formHeight());
  // Emitted last, so a listener that asks for the height gets that of the finished form.
  emit rebuilt();
}

void SettingsView::buildUpdates(QVBoxLayout& form) {
  auto* section = new SettingsSection(t_);
  model::AutoUpdateSetting& u = c_.updates;
  // The clock is read at each rebuild, so the text about the last check moves on only when the
  // form is made again.
  const std::string note =
      kit::SettingsText::lastChecked(u.lastCheck(), clock_()) +
      " \u00b7 version " + version_;
  auto* control = new Switch(
      u.enabled(), false, QStringLiteral("Automatic updates"),
      [&u](bool on) { u.set(on); }, u.editable());
  control->setObjectName(QStringLiteral("updates"));
  section->column().addWidget(SettingsRow(QStringLiteral("Automatic updates"),
                                          OutsideText(note), control, t_));
  section->column().addWidget(SettingsNote(SettingsWords::kUpdatesNote, t_));
  if (u.problem()) {
    section->column().addWidget(SettingsProblem(OutsideText(*u.problem())));
  }
  form.addWidget(section);
}

void SettingsView::buildTray(QVBoxLayout& form) {
  auto* section = new SettingsSection(t_);
  // Without a stored value the icon counts as shown.
  const bool shown = defaults_.boolean(kShownKey).value_or(true);
  const kit::MenuBarStyle style =
      kit::MenuBarStyleFromRaw(defaults_.text(kit::MenuBarStyles::key));
  auto* picker = new QComboBox();
  picker->setObjectName(QStringLiteral("tray"));
  picker->setAccessibleName(QStringLiteral("Show in system tray"));
  picker->addItem(QStringLiteral("Off"), QString(kOffTag));
  for (kit::MenuBarStyle s : kit::MenuBarStyles::allCases) {
    picker->addItem(Q(kit::label(s)), Q(kit::rawValue(s)));
  }
  // A hidden icon selects Off whatever style is stored: with "free" stored and the icon hidden,
  // the lookup is for "off".
  picker->setCurrentIndex(
      picker->findData(shown ? Q(kit::rawValue(style)) : QString(kOffTag)));
  picker->setEnabled(c_.config.preview.has_value() ||
                     kit::SettingsWrites::sharedDefaults(env_, release_));
  // Qt emits activated for the user's choice and not for setCurrentIndex, so filling the picker
  // above writes nothing.
  connect(picker, &QComboBox::activated, this, [this, picker](int index) {
    // The tag is copied out before the writes, because a write to either key can run the observer,
    // which rebuilds the form and retires this picker.
    const std::string tag = picker->itemData(index).toString().toStdString();
    for (kit::MenuBarStyle s : kit::MenuBarStyles::allCases) {
      if (tag == kit::rawValue(s)) {
        // The style first: the tray takes both when the icon comes back.
        (void)defaults_.setText(kit::MenuBarStyles::key, tag);
        (void)defaults_.setBoolean(kShownKey, true);
        return;
      }
    }
    // Off keeps the style, so the icon comes back as it was.
    (void)defaults_.setBoolean(kShownKey, false);
  });
  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  row->addWidget(SettingsTitle(QStringLiteral("Show in system tray"), t_), 1);
  row->addWidget(picker);
  section->column().addLayout(row);
  if (!shown)
    section->column().addWidget(SettingsNote(SettingsWords::kTrayOff, t_));
  form.addWidget(section);
}

void SettingsView::buildLogin(QVBoxLayout& form) {
  using Status = model::LoginItemController::Status;
  auto* section = new SettingsSection(t_);
  model::LoginItemController& l = c_.login;
  const Status status = l.status();
  // The off text is the fallback for a status that none of the tests below matches, such as
  // notRegistered.
  const char* note = SettingsWords::kLoginOff;
  if (status == Status::enabled) note = SettingsWords::kLoginOn;
  if (status == Status::requiresApproval) note = SettingsWords::kLoginWaiting;
  if (status == Status::notFound) note = SettingsWords::kLoginNotFound;
  // Waiting for approval shows as on, with the note saying what is still missing.
  const bool on =
      status == Status::enabled || status == Status::requiresApproval;
  auto* control = new Switch(
      on, false, QStringLiteral("Open at login"), [&l](bool v) { l.set(v); },
      l.editable());
  control->setObjectName(QStringLiteral("login"));
  section->column().addWidget(
      SettingsRow(QStringLiteral("Open at login"), note, control, t_));
  if (l.problem()) {
    section->column().addWidget(SettingsProblem(OutsideText(*l.problem())));
  }
  form.addWidget(section);
}

void SettingsView::buildPermissions(QVBoxLayout& form) {
  if (!facts_.onReviewPermissions) return;
  auto* section = new SettingsSection(t_);
  auto* review = new PanelButton(QStringLiteral("Review\u2026"),
                                 PanelButtonStyle{t_, false});
  review->setObjectName(QStringLiteral("review"));
  review->setFocusPolicy(Qt::StrongFocus);
  // The handler is looked up in facts_ at the click rather than copied here, and tested again
  // before the call.
  connect(review, &QAbstractButton::clicked, this, [this] {
    if (facts_.onReviewPermissions) facts_.onReviewPermissions();
  });
  const QString note = facts_.permissions
                           ? OutsideText(*facts_.permissions)
                           : QString(SettingsWords::kPermissionsDefault);
  section->column().addWidget(
      SettingsRow(QStringLiteral("Permissions"), note, review, t_));
  form.addWidget(section);
}

std::vector<QWidget*> SettingsView::controls() const {
  std::vector<QWidget*> out;
  if (!content_) return out;
  // The order comes from the name list, not from the widget tree.
  for (const QString& name : ControlNames()) {
    if (QWidget* w = content_->findChild<QWidget*>(name)) out.push_back(w);
  }
  return out;
}

QWidget* SettingsView::control(const QString& name) const {
  // The search stays inside the current content, so a retired form that still exists cannot answer
  // with its own control of the same name.
  return content_ ? content_->findChild<QWidget*>(name) : nullptr;
}

QStringList SettingsView::notes() const {
  QStringList out;
  if (!content_) return out;
  for (QLabel* l : content_->findChildren<QLabel*>()) {
    // Titles and other labels lack the property, and a missing property reads as false.
    if (l->property("settingsNote").toBool()) out << l->text();
  }
  return out;
}

QStringList SettingsView::problems() const {
  QStringList out;
  if (!content_) return out;
  for (QLabel* l : content_->findChildren<QLabel*>()) {
    // The mark is set by SettingsProblem, so a problem is recognised by that and not by its
    // colour.
    if (l->property("settingsProblem").toBool()) out << l->text();
  }
  return out;
}

}  // namespace brevane::ui
