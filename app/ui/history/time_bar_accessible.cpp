// The time bar as assistive technology sees it: one adjustable element,
// "Compared with" and the compared stop's label.
#include <QAccessibleWidget>

#include "app/ui/history/time_bar.h"
#include "app/ui/style/bar_accessible.h"

namespace brevane::ui {
namespace {

// Keeps no state: each answer is read from the bar when asked for.
class TimeBarAccessible : public QAccessibleWidget {
 public:
  explicit TimeBarAccessible(TimeBar* bar)
      : QAccessibleWidget(bar, QAccessible::Slider) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return bar()->accessibleDescription();
    // The description already serves as the value, so it is left empty here to keep the label from
    // being given twice.
    if (t == QAccessible::Description) return {};
    return QAccessibleWidget::text(t);
  }
  int childCount() const override { return 0; }
  QStringList actionNames() const override {
    return bar()->showsBar() ? BarAccessible::adjustActions() : QStringList();
  }
  void doAction(const QString& action) override {
    // A step of 0 means the action is not an adjustment, and nothing happens.
    if (const int step = BarAccessible::stepOf(action)) bar()->adjust(step);
  }

 private:
  TimeBar* bar() const { return static_cast<TimeBar*>(widget()); }
};

QAccessibleInterface* TimeBarFactory(const QString& className,
                                     QObject* object) {
  // Qt passes the class name with its namespace, so this string must change with the class. The
  // match is also what makes the static_cast below valid.
  if (className != "brevane::ui::TimeBar") return nullptr;
  return new TimeBarAccessible(static_cast<TimeBar*>(object));
}

}  // namespace

void TimeBar::installAccessibility() {
  BarAccessible::install(&TimeBarFactory);
}

}  // namespace brevane::ui
