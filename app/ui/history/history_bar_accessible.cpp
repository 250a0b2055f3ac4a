// The history bar as assistive technology sees it: two adjustable
// elements, one per handle ("Compared with" and "Showing"), with spoken
// values.
#include <QAccessibleWidget>
#include <vector>

#include "app/ui/history/history_bar_view.h"
#include "app/ui/style/bar_accessible.h"
#include "app/ui/style/plot_text.h"

namespace brevane::ui {
namespace {

// One handle of the history bar: no object of its own, so its parent
// (the bar's interface) makes, registers and deletes it.
class HandleAccessible : public QAccessibleInterface,
                         public QAccessibleActionInterface {
 public:
  HandleAccessible(HistoryBarView* bar, HistoryBarView::Handle handle)
      : bar_(bar), handle_(handle) {}
  bool isValid() const override { return bar_ != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return nullptr; }
  // Looked up through the bar each time, so a handle needs no pointer back to the interface that
  // owns it.
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(bar_);
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    const bool showing = handle_ == HistoryBarView::Handle::showing;
    if (t == QAccessible::Name) return showing ? "Showing" : "Compared with";
    // Read from the bar on every request, so the value follows the history without being stored
    // here.
    if (t == QAccessible::Value) return Q(bar_->spokenValue(handle_));
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return bar_->rect(); }
  QAccessible::Role role() const override { return QAccessible::Slider; }
  QAccessible::State state() const override { return {}; }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // With two base classes the action part has its own address, so the cast must come before the
    // pointer turns into void*; a plain this would point callers at the wrong base.
    return type == QAccessible::ActionInterface
               ? static_cast<QAccessibleActionInterface*>(this)
               : nullptr;
  }
  QStringList actionNames() const override {
    return BarAccessible::adjustActions();
  }
  void doAction(const QString& action) override {
    if (const int step = BarAccessible::stepOf(action))
      bar_->adjust(handle_, step);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  HistoryBarView* bar_;
  HistoryBarView::Handle handle_;
};

// Owns the two handle interfaces through their registered ids and shows them as children while the
// bar has stops.
class HistoryBarAccessible : public QAccessibleWidget {
 public:
  explicit HistoryBarAccessible(HistoryBarView* bar)
      : QAccessibleWidget(bar, QAccessible::Grouping) {
    // This order fixes the child indexes: 0 is the compared handle and 1 the shown one.
    for (auto handle :
         {HistoryBarView::Handle::compare, HistoryBarView::Handle::showing}) {
      auto* child = new HandleAccessible(bar, handle);
      ids_.push_back(QAccessible::registerAccessibleInterface(child));
    }
  }
  ~HistoryBarAccessible() override {
    // The handles hold a plain pointer to the bar, so they must leave Qt's registry together with
    // this interface.
    for (QAccessible::Id id : ids_) QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override {
    // Without a history positions() is empty and the handles are hidden, yet they stay registered
    // and return with the next history.
    return static_cast<HistoryBarView*>(widget())->positions().empty() ? 0 : 2;
  }
  QAccessibleInterface* child(int index) const override {
    // Bounded by childCount() and not by the size of ids_, so child(0) is null while there is no
    // history.
    if (index < 0 || index >= childCount()) return nullptr;
    return QAccessible::accessibleInterface(
        ids_[static_cast<std::size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < childCount(); ++i) {
      if (this->child(i) == child) return i;
    }
    return -1;
  }

 private:
  std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface* HistoryBarFactory(const QString& className,
                                        QObject* object) {
  // Qt offers this factory other classes too, and null passes them on. The name must equal the
  // full class name in the meta-object, and that match is what makes the static_cast below valid.
  if (className != "brevane::ui::HistoryBarView") return nullptr;
  return new HistoryBarAccessible(static_cast<HistoryBarView*>(object));
}

}  // namespace

void HistoryBarView::installAccessibility() {
  BarAccessible::install(&HistoryBarFactory);
}

}  // namespace brevane::ui
