/*
 * Stores a name and a running number on a widget as dynamic properties, then walks a widget tree
 * to collect the frames of tagged widgets. The number settles which of two widgets with one name
 * is reported, and is dropped from the result.
 */
#include "app/ui/style/measured.h"

#include <QVariant>
#include <cstdint>
#include <utility>

namespace brevane::ui {
namespace {

constexpr char kNameProperty[] = "brevaneMeasured";
constexpr char kOrderProperty[] = "brevaneMeasuredOrder";

// Numbers the tags, so that of two widgets with one name the newer wins
// whatever their places in the widget tree.
std::uint64_t nextTag = 0;

void CollectFrames(
    const QWidget& root, const QWidget& widget, const QWidget& window,
    std::map<std::string, std::pair<std::uint64_t, QRect>>& out) {
  // The root is exempt from the test. Returning here also leaves out everything below a hidden
  // widget.
  if (&widget != &root && !widget.isVisibleTo(&root)) return;
  const std::string name = measuredName(widget);
  if (!name.empty()) {
    const std::uint64_t order = widget.property(kOrderProperty).toULongLong();
    const QRect frame(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    auto [it, fresh] = out.try_emplace(name, order, frame);
    if (!fresh && it->second.first < order) it->second = {order, frame};
  }
  for (const QObject* child : widget.children()) {
    // Child windows are skipped with all they contain, since they do not lie in this window's
    // layout.
    if (const auto* w = qobject_cast<const QWidget*>(child);
        w != nullptr && !w->isWindow()) {
      CollectFrames(root, *w, window, out);
    }
  }
}

}  // namespace

void measured(QWidget& widget, const std::string& name) {
  widget.setProperty(kNameProperty, QString::fromStdString(name));
  // Tagging again takes a fresh number, so an old widget can become the newest.
  widget.setProperty(kOrderProperty,
                     QVariant::fromValue<qulonglong>(++nextTag));
}

std::string measuredName(const QWidget& widget) {
  return widget.property(kNameProperty).toString().toStdString();
}

MeasuredFrames measureFrames(const QWidget& root) {
  std::map<std::string, std::pair<std::uint64_t, QRect>> tagged;
  CollectFrames(root, root, *root.window(), tagged);
  MeasuredFrames frames;
  for (auto& [name, entry] : tagged) frames.emplace(name, entry.second);
  return frames;
}

}  // namespace brevane::ui
