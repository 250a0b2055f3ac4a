/*
 * Builds the card that offers background watching and keeps it in step with the agent controller.
 * Each of the controller's four signals runs refresh(), which drops the old content, asks shows()
 * whether there is an offer, and has build() make the row afresh or hides the card. The buttons
 * act on the controller and leave the card alone, so a click changes what is shown by way of those
 * same signals.
 */
#include "app/ui/main/background_watch_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/agent/background_watch.h"
#include "app/model/agent_controller.h"
#include "app/texts/settings_text.h"
#include "app/ui/main/permission_parts.h"
#include "app/ui/pig/pig_view.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/retire_content.h"
#include "app/ui/style/surface_box.h"
#include "app/update/auto_update_store.h"

namespace brevane::ui {

BackgroundWatchCard::BackgroundWatchCard(model::AgentController& agent,
                                         kit::Tokens::Palette t,
                                         StartTask start, kit::EnvLookup env,
                                         QWidget* parent)
    : QWidget(parent),
      agent_(agent),
      t_(t),
      start_(std::move(start)),
      env_(std::move(env)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  box_ = new SurfaceBox(t_, this);
  frame->addWidget(box_);
  auto* inside = new QVBoxLayout(box_);
  inside->setContentsMargins(16, 12, 16, 12);
  using A = model::AgentController;
  for (auto signal : {&A::statusChanged, &A::busyChanged, &A::problemChanged,
                      &A::answeredChanged}) {
    connect(&agent_, signal, this, &BackgroundWatchCard::refresh);
  }
  refresh();
}

bool BackgroundWatchCard::shows() const {
  // A preview outranks the real state, so the card can be posed whatever the agent is doing.
  if (agent_.preview) return agent_.preview->card;
  return kit::BackgroundWatch::showCard(agent_.status(), agent_.answered(),
                                        agent_.canInstall());
}

std::vector<PanelButton*> BackgroundWatchCard::buttons() const {
  return ContentButtons(content_);
}

QStringList BackgroundWatchCard::texts() const {
  return ContentTexts(content_);
}

void BackgroundWatchCard::refresh() {
  // This can run inside a click on one of the card's own buttons: "Not now" calls answerOffer(),
  // whose signal leads straight back here. The old content must therefore outlast the call and not
  // be deleted on the spot.
  RetireContent(content_);
  if (!shows()) {
    hide();
    return;
  }
  build();
  // Without a parent, show() would open the card as a window of its own.
  if (parentWidget() != nullptr) show();
}

void BackgroundWatchCard::build() {
  content_ = new QWidget(box_);
  auto* row = new QHBoxLayout(content_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  row->addWidget(new PigView(0.5, 26, Colour(t_.ink)), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(4);
  texts->addWidget(
      PermissionText(QStringLiteral("Watch your disk in the background?"), 13,
                     Fonts::Weight::medium, Colour(t_.ink), kWrapFree));
  // The store is looked up at each build, so a change in it reaches the text at the next refresh.
  texts->addWidget(PermissionText(
      QString::fromStdString(
          kit::WatchText::card(kit::AutoUpdateStore::live(env_).dir())),
      12, Fonts::Weight::regular, Colour(t_.ink2), kWrapFree));
  if (agent_.problem()) {
    texts->addWidget(PermissionText(OutsideText(*agent_.problem()), 11,
                                    Fonts::Weight::regular, Colour(t_.signal),
                                    kWrapFree));
  }
  row->addLayout(texts, 1);
  row->addSpacing(12);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  buttons->addWidget(PermissionButton(QStringLiteral("Not now"),
                                      ButtonRole::plain, t_, this,
                                      [this] { agent_.answerOffer(); }));
  PanelButton* turnOn =
      PermissionButton(agent_.busy() ? QStringLiteral("Turning on\u2026")
                                     : QStringLiteral("Turn on"),
                       ButtonRole::defaultAction, t_, this, [this] {
                         // The click hands the task to start_ to be run; with no start_ given it
                         // does nothing.
                         if (start_) start_(agent_.turnOn());
                       });
  // Prevents a second turn-on while one is under way. The change of busy rebuilds the card, which
  // brings the button and its title back up to date.
  turnOn->setEnabled(!agent_.busy());
  buttons->addWidget(turnOn);
  // Adding the layout moves both buttons from the card to content_, so they are retired with it
  // and buttons() finds them there.
  row->addLayout(buttons);
  row->setAlignment(buttons, Qt::AlignVCenter);
  box_->layout()->addWidget(content_);
}

}  // namespace brevane::ui
