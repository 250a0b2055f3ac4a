// The Settings form posed from the controllers' previews (and, for what a
// preview cannot pose, from controllers that fail), one table of poses:
// each is drawn dark and light, saved, and checked by its texts, its
// controls and a few pixels.
#include "app/ui/settings/settings_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/entry/test_support.h"
#include "app/format/format.h"
#include "app/model/agent_controller.h"
#include "app/model/auto_update_setting.h"
#include "app/model/config_controller.h"
#include "app/model/login_item_controller.h"
#include "app/texts/scan_text.h"
#include "app/texts/settings_text.h"
#include "app/ui/settings/general_settings.h"
#include "app/ui/settings/settings_form.h"
#include "app/ui/settings/settings_test_rig.h"
#include "app/ui/settings/switch.h"
#include "app/ui/settings/throttle_picker.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using files::testing::WriteText;
using model::LoginItemController;
using testing::kNow;
using testing::kNowSeconds;
using testing::Rig;
using Status = model::AgentController::Status;

QImage Render(SettingsView& view) {
  // The view gets its full height first, so the picture holds every section and no note is cut by
  // the window.
  view.resize(SettingsView::kWidth, view.formHeight());
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  view.render(&image);
  return image;
}

// A missing control and one of another type both end in the exception, which names the control.
// The reference holds only until the form is made again.
Switch& SwitchNamed(SettingsView& view, const char* name) {
  auto* s = qobject_cast<Switch*>(view.control(name));
  if (s == nullptr) throw std::runtime_error(std::string("no switch ") + name);
  return *s;
}

// The same contract as SwitchNamed, for combo boxes.
QComboBox& PickerNamed(SettingsView& view, const char* name) {
  auto* c = qobject_cast<QComboBox*>(view.control(name));
  if (c == nullptr) throw std::runtime_error(std::string("no picker ") + name);
  return *c;
}

QStringList Items(const QComboBox& c) {
  QStringList out;
  for (int i = 0; i < c.count(); ++i) out << c.itemText(i);
  return out;
}

// The colour at a point of a control, in the picture of the form.
QColor At(const QImage& image, SettingsView& view, QWidget& w, QPoint p) {
  // The picture has the view's size at one pixel per logical unit, so a point mapped into the view
  // is also a pixel index.
  return image.pixelColor(w.mapTo(&view, p));
}

// One row of the table. The pose changes the rig before the form is made and may be null for the
// rig as it stands; the check runs after the form has been drawn. With scratchStore false the rig
// leaves BREVANE_HOME unset.
struct Pose {
  const char* name;
  bool scratchStore = true;
  std::function<void(Rig&)> pose;
  std::function<void(Rig&, SettingsView&, const QImage&)> check;
};

// Runs each pose in both appearances on a rig of its own, so nothing a pose stores or replaces can
// reach the next one. The checks read the form through its notes, problems and named controls, and
// go to the pixels only where the drawing itself matters.
TEST(SettingsViewTest, PosesFromPreviews) {
  // Long enough to need more than two lines at the form's width. The permissions pose captures it
  // by reference, so it has to be declared before the table.
  const std::string longNotice =
      "3 protected folders still need your answer before scans can measure "
      "them: Documents, Desktop and Downloads, together about 12 GB, which "
      "the last scan had to leave out of every total it shows";
  const Pose poses[] = {
      {"previews", true, nullptr,
       [](Rig&, SettingsView& v, const QImage& image) {
         // The rig puts the last check three hours before the pinned time. The list's contains()
         // compares whole entries, so the relative time, the separator and the version all have to
         // agree.
         EXPECT_TRUE(v.notes().contains(QString::fromStdString(
             kit::SettingsText::lastChecked(kNow - std::chrono::hours(3),
                                            kNow) +
             " \u00b7 version 1.4 (development build)")));
         EXPECT_TRUE(v.notes().contains(SettingsWords::kUpdatesNote));
         EXPECT_TRUE(v.notes().contains(SettingsWords::kLoginOn));
         EXPECT_TRUE(v.notes().contains(SettingsWords::kThrottleNote));
         EXPECT_FALSE(v.notes().contains(SettingsWords::kReadOnly));
         EXPECT_TRUE(v.problems().isEmpty());
         // The rig's facts carry no review handler, so the permissions section is not built.
         EXPECT_EQ(v.control("review"), nullptr) << "no review offered";
         for (const char* name : {"updates", "login", "watch", "battery"}) {
           EXPECT_EQ(SwitchNamed(v, name).value(), "on") << name;
           EXPECT_TRUE(SwitchNamed(v, name).isEnabled()) << name;
         }
         for (const char* name : {"tray", "interval", "budget"}) {
           EXPECT_TRUE(v.control(name)->isEnabled()) << name;
         }
         // Fresh defaults hold neither tray key, so this is the style used without a stored one,
         // with the icon counted as shown.
         EXPECT_EQ(PickerNamed(v, "tray").currentText(), "Icon only");
         EXPECT_EQ(PickerNamed(v, "interval").currentText(),
                   QString::fromStdString(kit::label(kit::ScanEvery::h1)));
         // The rig's settings have a budget of 0 and an effective budget of 1,000,000,000 bytes,
         // which the picker shows as the default with its size.
         EXPECT_EQ(PickerNamed(v, "budget").currentText(), "Default (1 GB)");
         // Six entries when the budget is among those offered; the budget-elsewhere pose gets a
         // seventh.
         EXPECT_EQ(Items(PickerNamed(v, "budget")).size(), 6);
         EXPECT_EQ(v.throttlePicker()->selected(), kit::Throttle::p50);
         // Skip scans on battery below 30 %.
         EXPECT_EQ(SwitchNamed(v, "battery").accessibleName(),
                   "Skip scans on battery below 30 %");
         Switch& updates = SwitchNamed(v, "updates");
         // A point near the switch's left edge has the highlight colour, so the switch is drawn as
         // on and does not merely report it.
         EXPECT_EQ(At(image, v, updates, {4, 11}),
                   v.palette().color(QPalette::Highlight));
       }},
      {"login-off", true,
       [](Rig& r) {
         r.login->preview = LoginItemController::Status::notRegistered;
       },
       [](Rig&, SettingsView& v, const QImage&) {
         EXPECT_TRUE(v.notes().contains(SettingsWords::kLoginOff));
         EXPECT_EQ(SwitchNamed(v, "login").value(), "off");
       }},
      {"login-waiting", true,
       [](Rig& r) {
         r.login->preview = LoginItemController::Status::requiresApproval;
       },
       [](Rig&, SettingsView& v, const QImage&) {
         EXPECT_TRUE(v.notes().contains(SettingsWords::kLoginWaiting));
         // The switch is on although the login item still waits, so the note alone tells the two
         // states apart.
         EXPECT_EQ(SwitchNamed(v, "login").value(), "on");
         // The search covers the whole view, since no button anywhere should offer to open that
         // place.
         for (QAbstractButton* b : v.findChildren<QAbstractButton*>()) {
           EXPECT_FALSE(b->text().contains("Login Items")) << "nothing to open";
         }
       }},
      {"login-not-found", true,
       [](Rig& r) { r.login->preview = LoginItemController::Status::notFound; },
       [](Rig&, SettingsView& v, const QImage&) {
         EXPECT_TRUE(v.notes().contains(SettingsWords::kLoginNotFound));
         EXPECT_EQ(SwitchNamed(v, "login").value(), "off");
       }},
      {"agent-off", true,
       [](Rig& r) {
         // Only the status is replaced; the rest of the rig's agent preview stays.
         r.agent->preview->status = Status{false, std::nullopt, 0};
       },
       [](Rig&, SettingsView& v, const QImage&) {
         // The background scans' labels live in a GeneralSettings inside the view, and this makes
         // sure it has some.
         EXPECT_TRUE(
             v.findChild<GeneralSettings*>()->findChildren<QLabel*>().size() >
             0);
         EXPECT_EQ(SwitchNamed(v, "watch").value(), "off");
         EXPECT_TRUE(SwitchNamed(v, "watch").isEnabled());
         EXPECT_FALSE(v.notes().contains(GeneralSettings::kNoTool))
             << "a preview stands in for the tool";
       }},
      {"agent-stale", true,
       [](Rig& r) {
         // 7200 seconds puts the time two hours before the pinned now, against the rig's 120
         // seconds, which is enough for the text to call the checks late.
         r.agent->preview->status = Status{true, kNowSeconds - 7200, 3};
       },
       [](Rig&, SettingsView& v, const QImage&) {
         bool stale = false;
         for (QLabel* l :
              v.findChild<GeneralSettings*>()->findChildren<QLabel*>()) {
           // One matching label is enough, wherever it stands in the scans' part.
           stale |= l->text().contains("it checks every 5 min");
         }
         EXPECT_TRUE(stale);
       }},
      {"agent-unknown", true, [](Rig& r) { r.agent->preview.reset(); },
       [](Rig&, SettingsView& v, const QImage&) {
         Switch& watch = SwitchNamed(v, "watch");
         // With neither a preview nor a tool there is no state to show, which is a third value and
         // not the same as off.
         EXPECT_EQ(watch.value(), "unknown");
         EXPECT_FALSE(watch.isEnabled());
         EXPECT_TRUE(v.notes().contains(GeneralSettings::kNoTool));
       }},
      {"agent-held", true,
       [](Rig& r) {
         r.agent->preview->status = Status{false, std::nullopt, 0};
         // A hold on a watch that is off: it cannot be turned on, and the tooltip says when it
         // can. The next pose is the other half, a hold on a watch that is on.
         r.agent->setHeld(true);
       },
       [](Rig&, SettingsView& v, const QImage&) {
         Switch& watch = SwitchNamed(v, "watch");
         EXPECT_FALSE(watch.isEnabled());
         EXPECT_TRUE(watch.toolTip().contains("Available once you"));
       }},
      {"agent-held-on", true, [](Rig& r) { r.agent->setHeld(true); },
       [](Rig&, SettingsView& v, const QImage&) {
         EXPECT_TRUE(SwitchNamed(v, "watch").isEnabled())
             << "watching can be turned off while held";
       }},
      {"read-only", false,
       [](Rig& r) {
         // The three previews go because each would stand in for real settings and keep its
         // controls enabled. The agent keeps its own, so the watch switch is skipped below.
         r.config->preview.reset();
         r.login->preview.reset();
         r.updates->preview.reset();
       },
       [](Rig&, SettingsView& v, const QImage&) {
         EXPECT_TRUE(v.notes().contains(SettingsWords::kReadOnly));
         // Includes the tray picker, which the view enables for a config preview or for a run
         // allowed to write the shared defaults; this pose has neither.
         for (QWidget* c : v.controls()) {
           if (c->objectName() == "watch") continue;  // the agent's own
           EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
         }
         EXPECT_EQ(PickerNamed(v, "interval").currentText(),
                   QString::fromStdString(kit::label(kit::ScanEvery::h1)))
             << "1h without settings";
         EXPECT_EQ(v.throttlePicker()->selected(), kit::Throttle::p50);
         // No settings are loaded, so the switch has no value to show.
         EXPECT_EQ(SwitchNamed(v, "battery").value(), "unknown");
       }},
      {"hours-only", true,
       [](Rig& r) {
         // An empty text leaves only the number of hours to go by.
         r.config->preview->scanEveryText = "";
         r.config->preview->scanEveryHours = 3;
       },
       [](Rig&, SettingsView& v, const QImage&) {
         QComboBox& interval = PickerNamed(v, "interval");
         EXPECT_EQ(interval.count(), 7);
         // With seven entries the last index is 6, so the three hours sit at the end of the list
         // as an entry of their own.
         EXPECT_EQ(interval.currentIndex(), 6);
         EXPECT_EQ(
             interval.currentText(),
             QString::fromStdString(kit::ScanFrequency::hours(3).label()));
       }},
      {"budget-elsewhere", true,
       [](Rig& r) {
         // Three billion bytes is not one of the six budgets offered in the first pose, so the
         // picker gains an entry for it and selects that.
         r.config->preview->historyBudget = 3'000'000'000;
         r.config->preview->historyBudgetEffective = 3'000'000'000;
         r.facts.historyUse = HistoryUse{1'200'000'000, std::nullopt,
                                         kNow - std::chrono::hours(24 * 40)};
       },
       [](Rig&, SettingsView& v, const QImage&) {
         QComboBox& budget = PickerNamed(v, "budget");
         EXPECT_EQ(Items(budget).size(), 7);
         EXPECT_EQ(budget.currentText(),
                   QString::fromStdString(kit::Format::size(3'000'000'000)));
         // The entry's data keeps the exact number of bytes, while its text is the formatted size.
         EXPECT_EQ(budget.currentData().toString(), "3000000000B");
         // The default entry names no size here, unlike in the first pose, because the effective
         // budget is no longer the default one.
         EXPECT_EQ(budget.itemText(0), "Default");
         bool line = false;
         // Only the start of the line is checked; its figures come from the history use set in the
         // pose.
         for (const QString& n : v.notes()) line |= n.startsWith("History: ");
         EXPECT_TRUE(line);
       }},
      {"throttle-hovered", true,
       [](Rig& r) { r.facts.previewHover = kit::Throttle::p10; },
       [](Rig&, SettingsView& v, const QImage&) {
         // The hover comes from the facts, so no pointer has to be moved for the picture.
         EXPECT_EQ(v.throttlePicker()->hovered(), kit::Throttle::p10);
         EXPECT_TRUE(v.notes().contains(QString::fromStdString(
             kit::ScanText::hoverModes(std::nullopt, kit::Throttle::p10))));
       }},
      {"permissions-long", true,
       [&](Rig& r) {
         r.facts.permissions = longNotice;
         // The handler does nothing, but without one there would be no permissions section to hold
         // the notice.
         r.facts.onReviewPermissions = [] {};
       },
       [&](Rig&, SettingsView& v, const QImage&) {
         // Stops this check at once when the button is missing, since the rest is about its row.
         ASSERT_NE(v.control("review"), nullptr);
         for (QLabel* l : v.findChildren<QLabel*>()) {
           if (l->text() != QString::fromStdString(longNotice)) continue;
           // Taller than two lines of its own font means that the text went on to at least a
           // third.
           EXPECT_GT(l->height(), 2 * l->fontMetrics().height())
               << "wrapped, not cut";
           // The label's right edge, mapped into the view, may not pass the form's 520 pixels.
           EXPECT_LE(l->mapTo(&v, QPoint(l->width(), 0)).x(),
                     SettingsView::kWidth);
         }
       }},
      {"permissions-default", true,
       [](Rig& r) { r.facts.onReviewPermissions = [] {}; },
       [](Rig&, SettingsView& v, const QImage&) {
         EXPECT_TRUE(v.notes().contains(SettingsWords::kPermissionsDefault));
       }},
      {"tray-off", true,
       [](Rig& r) {
         (void)r.defaults->setText("menuBarStyle", "free");
         (void)r.defaults->setBoolean("menuBarIconShown", false);
       },
       [](Rig&, SettingsView& v, const QImage&) {
         // The stored style is "free", yet the hidden icon decides what the picker shows.
         EXPECT_EQ(PickerNamed(v, "tray").currentText(), "Off");
         EXPECT_TRUE(v.notes().contains(SettingsWords::kTrayOff));
       }},
  };
  for (const Pose& p : poses) {
    SCOPED_TRACE(p.name);
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
      Rig rig(p.scratchStore);
      // The pose has to come first: the view reads the previews and facts while it is made and
      // takes references to the controllers the rig holds then.
      if (p.pose) p.pose(rig);
      SettingsView& view = rig.View(appearance);
      const QImage image = Render(view);
      const char* look = appearance == Appearance::dark ? "dark" : "light";
      testing::SaveRender(
          image, std::string("settings-") + p.name + "-" + look + ".png");
      // This point lies inside the form's margin of 20 pixels, where no section is drawn, so it
      // shows the plain background of the appearance.
      EXPECT_EQ(image.pixelColor(2, 2), Colour(TokensFor(appearance).bg));
      p.check(rig, view, image);
    }
  }
}

// A controller's failure shows in red under its section.
TEST(SettingsViewTest, FailuresShowInRedUnderTheirSections) {
  Rig rig(true);
  // With a preview in place the real load and write would not be what the form shows, so both are
  // taken away.
  rig.config->preview.reset();
  rig.updates->preview.reset();
  // An engine that refuses to read its settings, and a store that cannot
  // be written (a file where its folder should be).
  const std::string engine = rig.dir.path() + "/refusing-engine";
  // The script writes its message to standard error and exits with 1, which makes the load fail
  // with a text the test can recognise.
  WriteText(
      engine,
      "#!/bin/sh\necho 'brevane: config: the store is locked' >&2\nexit 1\n");
  // The file must be executable to be run as the engine.
  fs::permissions(engine, fs::perms::owner_all);
  // Replaced before the view is made, because the view keeps a reference to the controller it is
  // given.
  rig.config =
      std::make_unique<model::ConfigController>(engine, rig.env, false);
  WriteText(rig.store, "not a folder");
  SettingsView& view = rig.View();
  // The task ends normally even though the engine fails; the failure is kept as the controller's
  // problem, and the form is made again with it.
  ASSERT_TRUE(rig.RunToEnd(rig.config->load()));
  rig.updates->set(false);
  ASSERT_EQ(view.problems().size(), 2)
      << view.problems().join("\n").toStdString();
  // Problems are listed in form order, not in the order they happened: the config failure came
  // first but stands second, below the updates section's. Only the end is compared, so words may
  // precede the engine's message.
  EXPECT_TRUE(
      view.problems()[1].endsWith("brevane: config: the store is locked"))
      << view.problems()[1].toStdString();
  const QImage image = Render(view);
  testing::SaveRender(image, "settings-problems-dark.png");
  for (QLabel* l : view.findChildren<QLabel*>()) {
    if (!l->property("settingsProblem").toBool()) continue;
    // Smoothed glyph edges blend with the background, so the test looks for a single pixel of the
    // exact red and stops at the first.
    bool red = false;
    for (int x = 0; x < l->width() && !red; ++x) {
      for (int y = 0; y < l->height() && !red; ++y) {
        red = At(image, view, *l, {x, y}) == kProblemRed;
      }
    }
    EXPECT_TRUE(red) << l->text().toStdString();
  }
}

}  // namespace
}  // namespace brevane::ui

namespace brevane::ui {
namespace {

// The tray picker writes both stored values: a style turns the icon on,
// Off keeps the style for when it comes back.
TEST(SettingsViewTest, TheTrayPickerWritesTheSharedDefaults) {
  // Starts with the icon off and a style stored, so that the first step has to change both values.
  Rig rig(true);
  (void)rig.defaults->setText("menuBarStyle", "timeToFull");
  (void)rig.defaults->setBoolean("menuBarIconShown", false);
  SettingsView& view = rig.View();
  // The steps build on one another: Off expects "free" because the step before it stored that
  // style.
  const struct {
    const char* tag;
    const char* style;
    bool shown;
    const char* text;
  } steps[] = {
      {"free", "free", true, "Icon + free space"},
      {"off", "free", false, "Off"},
      {"icon", "icon", true, "Icon only"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.tag);
    // Fetched anew in each step, since the writes of the step before made the form again and its
    // picker with it.
    auto& tray = *qobject_cast<QComboBox*>(view.control("tray"));
    const int index = tray.findData(QString(step.tag));
    ASSERT_GE(index, 0);
    tray.setCurrentIndex(index);
    // Setting the index from code does not emit activated, so the signal a user's choice would
    // send is sent by hand.
    emit tray.activated(index);
    EXPECT_EQ(rig.defaults->text("menuBarStyle"), step.style);
    EXPECT_EQ(rig.defaults->boolean("menuBarIconShown"), step.shown);
    // The form follows the defaults it wrote.
    EXPECT_EQ(qobject_cast<QComboBox*>(view.control("tray"))->currentText(),
              step.text);
    EXPECT_EQ(view.notes().contains(SettingsWords::kTrayOff), !step.shown);
  }
}

// Tab walks the controls in form order, the throttle's levels in theirs,
// and the focus stays on its control when the form is made again.
TEST(SettingsViewTest, FocusFollowsFormOrderAndSurvivesARebuild) {
  Rig rig(true);
  // Gives the form its permissions section, so that the review button closes the expected order.
  rig.facts.onReviewPermissions = [] {};
  SettingsView& view = rig.View();
  view.show();
  QApplication::setActiveWindow(&view);
  // Key focus needs an active window; without this wait the Tab presses could go nowhere.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  view.control("updates")->setFocus(Qt::TabFocusReason);
  QStringList order{view.control("updates")->objectName()};
  // Sixteen presses after the starting control give seventeen names. The expected list has
  // thirteen, and only that many are compared, so where the focus goes after the last control is
  // left open.
  for (int i = 0; i < 16; ++i) {
    ASSERT_NE(QApplication::focusWidget(), nullptr) << i;
    // Each press goes to whichever widget has the focus now, so the walk follows the real chain.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr) << i;
    order << QApplication::focusWidget()->objectName();
  }
  // The throttle picker is not a stop itself; its five levels are, each under its own name,
  // between the interval and the battery switch.
  const QStringList expected{"updates",       "tray",        "login",
                             "watch",         "interval",    "throttle-10",
                             "throttle-25",   "throttle-50", "throttle-75",
                             "throttle-none", "battery",     "budget",
                             "review"};
  EXPECT_EQ(order.mid(0, expected.size()), expected)
      << order.join(" ").toStdString();

  view.control("battery")->setFocus(Qt::TabFocusReason);
  view.rebuild();
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "battery");
  // The name alone would also fit the switch of the retired form, so the pointer is compared with
  // the control in the new one.
  EXPECT_EQ(QApplication::focusWidget(), view.control("battery"));
}

}  // namespace
}  // namespace brevane::ui
