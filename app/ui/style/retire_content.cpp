/*
 * Puts a widget away through the caller's own pointer, so a second call returns at once.
 */
#include "app/ui/style/retire_content.h"

#include <QWidget>

namespace brevane::ui {

void RetireContent(QWidget*& content) {
  if (content == nullptr) return;
  content->hide();
  content->deleteLater();
  content = nullptr;
}

}  // namespace brevane::ui
