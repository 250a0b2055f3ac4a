// What the permissions review's pages and the banner are built of: texts
// that wrap and are never cut, the state badge (symbol and word), a
// permission row, and the buttons with the keys that act on them.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/chart/tokens.h"
#include "app/privacy/privacy_review.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/glyphs.h"
#include "app/ui/style/surface_box.h"

class QLabel;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class PanelButton;

// The access-lost test: the render's preview when set, else whether the
// remembered answers say the system forgot this build's access.
bool AccessLost(const model::AppModel& model);
// The folders still needing permission and their bytes; none without a
// document.
kit::PrivacyDoc::Still StillNeeded(const model::AppModel& model);

// A symbol alone, in a colour, as large as the widget.
class SymbolView : public QWidget {
 public:
  SymbolView(Glyphs::Symbol symbol, int pixels, QColor colour,
             QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const Glyphs::Symbol symbol_;
  const int pixels_;
  const QColor colour_;
};

// A 1 px line of rule across its parent's width.
QWidget* RuleLine(const kit::Tokens::Palette& t);

// The buttons and texts a rebuilt view shows now: those of its current
// content only (an old one waits to be deleted).
std::vector<PanelButton*> ContentButtons(const QWidget* content);
QStringList ContentTexts(const QWidget* content);

// The one green of a granted permission, fixed in sRGB (the system's).
inline const QColor kGrantedGreen{52, 199, 89};

// The review page's width inside its padding.
inline constexpr int kPageText = 560 - 2 * 24;
// How a text wraps: not at all, onto as many lines as it needs at the
// width the layout gives it, or at a known width, taking exactly the
// height of its lines there (a layout of such texts never cuts one).
inline constexpr int kNoWrap = 0;
inline constexpr int kWrapFree = -1;

// Plain text in a pinned font and colour; wrap is kNoWrap, kWrapFree or
// a width in pixels.
QLabel* PermissionText(const QString& text, int pixels, Fonts::Weight weight,
                       const QColor& colour, int wrap,
                       QWidget* parent = nullptr);

// The symbol and colour of a state's badge.
struct BadgeLook {
  Glyphs::Symbol symbol;
  QColor colour;
};
BadgeLook BadgeLookOf(kit::PrivacyReview::State state,
                      const kit::Tokens::Palette& t);

// The state's symbol and word, 11 px ink2, 4 px apart.
class PermissionBadge : public QWidget {
  Q_OBJECT

 public:
  PermissionBadge(kit::PrivacyReview::State state, kit::Tokens::Palette t,
                  QWidget* parent = nullptr);
  kit::PrivacyReview::State state() const { return state_; }
  QString word() const { return word_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const kit::PrivacyReview::State state_;
  const kit::Tokens::Palette t_;
  const QString word_;
};

// One permission: the title (semibold when strong) with its size, the
// line under it, and the badge at the right; padded 12 by 8.
QWidget* PermissionRow(const QString& title, const QString& line,
                       kit::PrivacyReview::State state, bool strong,
                       std::optional<std::uint64_t> bytes,
                       const kit::Tokens::Palette& t);

// The buttons of a page; the default one is the solid one and takes
// Return, the cancel one takes Escape (both in the whole window, so they
// act inline too).
enum class ButtonRole { plain, defaultAction, cancelAction };
PanelButton* PermissionButton(const QString& title, ButtonRole role,
                              const kit::Tokens::Palette& t, QWidget* host,
                              std::function<void()> action);

}  // namespace brevane::ui
