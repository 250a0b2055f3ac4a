// The two notices of folders a scan left unmeasured for lack of
// permission: the main window's banner (until the user reviews or puts it
// off for 7 days) and the menu-bar panel's line (while any folder still
// needs permission). Each decides itself whether it shows anything; on a
// system that guards no folders neither ever does.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/chart/tokens.h"

class QHBoxLayout;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class PanelButton;

// Rebuilt from the model whenever a value it follows changes.
class PermissionsNotice : public QWidget {
  Q_OBJECT

 public:
  // Whether the notice has anything to say.
  virtual bool shows() const = 0;
  std::vector<PanelButton*> buttons() const;
  QStringList texts() const;
  void refresh();

 protected:
  PermissionsNotice(model::AppModel& model, kit::Tokens::Palette t,
                    QWidget* parent);
  virtual void build(QHBoxLayout& row) = 0;

  model::AppModel& model_;
  const kit::Tokens::Palette t_;
  int spacing_ = 0;  // between the row's parts

 private:
  QWidget* content_ = nullptr;
};

class PermissionsBanner : public PermissionsNotice {
  Q_OBJECT

 public:
  PermissionsBanner(model::AppModel& model, kit::Tokens::Palette t,
                    QWidget* parent = nullptr);
  bool shows() const override;

 protected:
  void build(QHBoxLayout& row) override;
  void paintEvent(QPaintEvent* event) override;
};

class PermissionsPanelLine : public PermissionsNotice {
  Q_OBJECT

 public:
  // open: what the line's Review… does after opening the review (the
  // panel shows the main window).
  PermissionsPanelLine(model::AppModel& model, kit::Tokens::Palette t,
                       std::function<void()> open, QWidget* parent = nullptr);
  bool shows() const override;

 protected:
  void build(QHBoxLayout& row) override;

 private:
  std::function<void()> open_;
};

}  // namespace brevane::ui
