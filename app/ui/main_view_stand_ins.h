// Empty views with the constructors of the main window's rows that other
// work fills (top bar, growth strip, permissions views, update banner,
// explain panel), so the window can place them now. Each goes when its
// real view arrives.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "kit/tokens.h"
#include "model/explain_sheet.h"

namespace brevane::model {
class AppModel;
struct AgentController;
}  // namespace brevane::model

namespace brevane::ui::stand_in {

class TopBar : public QWidget {
 public:
  TopBar(model::AppModel&, bool, kit::Tokens::Palette,
         QWidget* parent = nullptr)
      : QWidget(parent) {}
};

class CulpritsStrip : public QWidget {
 public:
  CulpritsStrip(model::AppModel&, bool, QWidget* parent = nullptr)
      : QWidget(parent) {}
};

class PermissionsReview : public QWidget {
 public:
  PermissionsReview(model::AppModel&, bool, kit::Tokens::Palette,
                    QWidget* parent = nullptr)
      : QWidget(parent) {}
};

class PermissionsBanner : public QWidget {
 public:
  PermissionsBanner(model::AppModel&, kit::Tokens::Palette,
                    QWidget* parent = nullptr)
      : QWidget(parent) {
    hide();
  }
};

class BackgroundWatchCard : public QWidget {
 public:
  BackgroundWatchCard(std::shared_ptr<model::AgentController>,
                      kit::Tokens::Palette, QWidget* parent = nullptr)
      : QWidget(parent) {
    hide();
  }
};

class UpdateBanner : public QWidget {
 public:
  explicit UpdateBanner(QWidget* parent = nullptr) : QWidget(parent) { hide(); }
};

class ExplainPanel : public QWidget {
 public:
  ExplainPanel(model::ExplainSheet, double, double,
               std::optional<std::function<void()>>, kit::Tokens::Palette,
               QWidget* parent = nullptr)
      : QWidget(parent) {}
};

}  // namespace brevane::ui::stand_in
